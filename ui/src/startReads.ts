// Imported first by main.tsx, so that this runs before the rest of the page's modules are evaluated.
import { sendStartupReads } from "./native/startupReads";

sendStartupReads(window.location.search);
