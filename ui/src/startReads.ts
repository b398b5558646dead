// Imported first by main.tsx, so that this runs before the rest of the page's modules are evaluated.
import { readParams } from "./frame/urlParams";
import { sendStartupReads } from "./native/startupReads";

if (readParams(window.location.search).view !== "installer") sendStartupReads();
