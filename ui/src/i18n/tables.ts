import type { LanguageCode } from "./languages";
import type { TextTable } from "./en";
import { en } from "./en";
import { ru } from "./ru";
import { es } from "./es";
import { pt } from "./pt";
import { de } from "./de";
import { fr } from "./fr";
import { pl } from "./pl";
import { uk } from "./uk";

// English is the fallback and is built at start; another language's table is built the
// first time it is read, so a start pays for one or two tables, not eight.
const builders: Record<Exclude<LanguageCode, "en">, () => TextTable> = { ru, es, pt, de, fr, pl, uk };
const built: Partial<Record<LanguageCode, TextTable>> = { en };

export const TABLES = {} as Readonly<Record<LanguageCode, TextTable>>;
for (const code of ["en", ...Object.keys(builders)] as LanguageCode[]) {
  Object.defineProperty(TABLES, code, {
    enumerable: true,
    get: () => (built[code] ??= builders[code as Exclude<LanguageCode, "en">]()),
  });
}
