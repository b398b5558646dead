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

export const TABLES: Record<LanguageCode, TextTable> = { en, ru, es, pt, de, fr, pl, uk };
