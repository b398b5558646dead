// Texts of the page that the key table does not carry, in the same eight languages.
import type { LanguageCode } from "./languages";

export interface ExtraTexts {
  /** Lead-in before the error text. */
  libraryLoadError: string;
  retry: string;
}

export const EXTRA_TEXTS: Record<LanguageCode, ExtraTexts> = {
  en: { libraryLoadError: "Error loading library: ", retry: "Retry" },
  ru: { libraryLoadError: "Ошибка загрузки библиотеки: ", retry: "Повторить" },
  es: { libraryLoadError: "Error al cargar la biblioteca: ", retry: "Reintentar" },
  pt: { libraryLoadError: "Erro ao carregar a biblioteca: ", retry: "Tentar novamente" },
  de: { libraryLoadError: "Fehler beim Laden der Bibliothek: ", retry: "Erneut versuchen" },
  fr: { libraryLoadError: "Erreur de chargement de la bibliothèque : ", retry: "Réessayer" },
  pl: { libraryLoadError: "Błąd wczytywania biblioteki: ", retry: "Ponów" },
  uk: { libraryLoadError: "Помилка завантаження бібліотеки: ", retry: "Повторити" },
};
