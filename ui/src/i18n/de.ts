import type { TextTable } from "./en";
import { en } from "./en";
export const de: TextTable = { ...en };
