// Texts of the page that the key table does not carry, in the same eight languages.
import type { LanguageCode } from "./languages";

export interface ExtraTexts {
  /** Lead-in before the error text. */
  libraryLoadError: string;
  retry: string;
  /** The notice of a library file set aside at this start; {path} is the copy's path. */
  setAsideTitle: string;
  setAsideBody: string;
  /** Added while the settings in use were not read from the user's file. */
  setAsideSettings: string;
  dismiss: string;
}

export const EXTRA_TEXTS: Record<LanguageCode, ExtraTexts> = {
  en: {
    libraryLoadError: "Error loading library: ",
    retry: "Retry",
    setAsideTitle: "The library file could not be read in full",
    setAsideBody: "It was set aside as {path}. Nothing in it was deleted.",
    setAsideSettings: "Settings are back to their defaults, and nothing installs on its own until you save them in Settings.",
    dismiss: "Dismiss",
  },
  ru: {
    libraryLoadError: "Ошибка загрузки библиотеки: ",
    retry: "Повторить",
    setAsideTitle: "Файл библиотеки не удалось прочитать полностью",
    setAsideBody: "Он отложен как {path}. Ничего из него не удалено.",
    setAsideSettings: "Настройки вернулись к значениям по умолчанию, и ничего не устанавливается автоматически, пока вы не сохраните их в настройках.",
    dismiss: "Закрыть",
  },
  es: {
    libraryLoadError: "Error al cargar la biblioteca: ",
    retry: "Reintentar",
    setAsideTitle: "No se pudo leer por completo el archivo de la biblioteca",
    setAsideBody: "Se apartó como {path}. No se eliminó nada de su contenido.",
    setAsideSettings: "Los ajustes volvieron a sus valores predeterminados y nada se instala solo hasta que los guardes en Ajustes.",
    dismiss: "Cerrar",
  },
  pt: {
    libraryLoadError: "Erro ao carregar a biblioteca: ",
    retry: "Tentar novamente",
    setAsideTitle: "Não foi possível ler o arquivo da biblioteca por completo",
    setAsideBody: "Ele foi guardado à parte como {path}. Nada dele foi excluído.",
    setAsideSettings: "As configurações voltaram ao padrão, e nada é instalado automaticamente até você salvá-las em Configurações.",
    dismiss: "Fechar",
  },
  de: {
    libraryLoadError: "Fehler beim Laden der Bibliothek: ",
    retry: "Erneut versuchen",
    setAsideTitle: "Die Bibliotheksdatei konnte nicht vollständig gelesen werden",
    setAsideBody: "Sie wurde als {path} beiseitegelegt. Nichts darin wurde gelöscht.",
    setAsideSettings: "Die Einstellungen stehen wieder auf ihren Standardwerten, und nichts wird automatisch installiert, bis du sie in den Einstellungen speicherst.",
    dismiss: "Schließen",
  },
  fr: {
    libraryLoadError: "Erreur de chargement de la bibliothèque : ",
    retry: "Réessayer",
    setAsideTitle: "Le fichier de la bibliothèque n'a pas pu être lu en entier",
    setAsideBody: "Il a été mis de côté sous le nom {path}. Rien de son contenu n'a été supprimé.",
    setAsideSettings:
      "Les paramètres sont revenus à leurs valeurs par défaut, et rien ne s'installe automatiquement tant que vous ne les avez pas enregistrés dans les Paramètres.",
    dismiss: "Fermer",
  },
  pl: {
    libraryLoadError: "Błąd wczytywania biblioteki: ",
    retry: "Ponów",
    setAsideTitle: "Nie udało się w całości odczytać pliku biblioteki",
    setAsideBody: "Odłożono go jako {path}. Nic z niego nie zostało usunięte.",
    setAsideSettings: "Ustawienia wróciły do domyślnych i nic nie zainstaluje się samo, dopóki nie zapiszesz ich w Ustawieniach.",
    dismiss: "Zamknij",
  },
  uk: {
    libraryLoadError: "Помилка завантаження бібліотеки: ",
    retry: "Повторити",
    setAsideTitle: "Файл бібліотеки не вдалося прочитати повністю",
    setAsideBody: "Його відкладено як {path}. Нічого з нього не видалено.",
    setAsideSettings: "Налаштування повернулися до типових, і нічого не встановлюється автоматично, доки ви не збережете їх у налаштуваннях.",
    dismiss: "Закрити",
  },
};
