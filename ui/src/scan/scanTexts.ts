// Texts of the scan dialog that the key table does not carry.
import type { LanguageCode } from "../i18n/languages";

export interface ScanTexts {
  /** Tooltip of the row's game button. */
  game: string;
  /** Tooltip of the row's application button. */
  app: string;
  /** Mark of a row whose program the library already holds. */
  inLibrary: string;
}

export const SCAN_TEXTS: Record<LanguageCode, ScanTexts> = {
  en: { game: "Game", app: "App", inLibrary: "In library" },
  ru: { game: "Игра", app: "Приложение", inLibrary: "В библиотеке" },
  es: { game: "Juego", app: "Aplicación", inLibrary: "En la biblioteca" },
  pt: { game: "Jogo", app: "Aplicativo", inLibrary: "Na biblioteca" },
  de: { game: "Spiel", app: "App", inLibrary: "In der Bibliothek" },
  fr: { game: "Jeu", app: "Application", inLibrary: "Dans la bibliothèque" },
  pl: { game: "Gra", app: "Aplikacja", inLibrary: "W bibliotece" },
  uk: { game: "Гра", app: "Застосунок", inLibrary: "У бібліотеці" },
};
