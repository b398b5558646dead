import type { TextTable } from "./en";
import { en } from "./en";
export const pt: TextTable = { ...en };
