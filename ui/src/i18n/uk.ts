import type { TextTable } from "./en";
import { en } from "./en";
export const uk: TextTable = { ...en };
