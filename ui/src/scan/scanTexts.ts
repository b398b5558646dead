// Texts of the scan dialog that the key table does not carry.
import type { LanguageCode } from "../i18n/languages";

export interface ScanTexts {
  /** Tooltip of the row's game button. */
  game: string;
  /** Tooltip of the row's application button. */
  app: string;
}

export const SCAN_TEXTS: Record<LanguageCode, ScanTexts> = {
  en: { game: "Game", app: "App" },
  ru: { game: "Игра", app: "Приложение" },
  es: { game: "Juego", app: "Aplicación" },
  pt: { game: "Jogo", app: "Aplicativo" },
  de: { game: "Spiel", app: "App" },
  fr: { game: "Jeu", app: "Application" },
  pl: { game: "Gra", app: "Aplikacja" },
  uk: { game: "Гра", app: "Застосунок" },
};
