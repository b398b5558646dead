import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { TABLES } from "../../src/i18n/tables";
import { en } from "../../src/i18n/en";
import { LANGUAGES } from "../../src/i18n/languages";
import { LEAD_IN_KEYS, storedLanguage, tableFor, withName } from "../../src/i18n/text";
import { LanguageProvider, useLanguage } from "../../src/i18n/LanguageContext";

const codes = LANGUAGES.map((l) => l.code);
const englishKeys = Object.keys(en).sort();

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("text tables", () => {
  test("the eight languages in picker order, each with a table", () => {
    expect(codes).toEqual(["en", "ru", "es", "pt", "de", "fr", "pl", "uk"]);
    expect(Object.keys(TABLES).sort()).toEqual([...codes].sort());
    expect(englishKeys).toHaveLength(264);
  });

  test.each(codes)("%s has exactly the English keys, none empty", (code) => {
    const table = TABLES[code] as Record<string, string>;
    expect(Object.keys(table).sort()).toEqual(englishKeys);
    for (const key of englishKeys) expect(table[key].trim(), key).not.toBe("");
  });

  test.each(codes.filter((c) => c !== "en"))("%s keeps {name} exactly where English has it, and has no other placeholder", (code) => {
    const table = TABLES[code] as Record<string, string>;
    for (const key of englishKeys) {
      const inEnglish = (en as Record<string, string>)[key].includes("{name}");
      expect(table[key].includes("{name}"), key).toBe(inEnglish);
      expect(table[key].replace("{name}", ""), key).not.toMatch(/\{[^}]*\}/);
    }
  });

  test.each(codes)('%s: lead-ins end with ": " and no other text does', (code) => {
    const table = TABLES[code] as Record<string, string>;
    for (const key of englishKeys) {
      expect(table[key].endsWith(": "), key).toBe((LEAD_IN_KEYS as readonly string[]).includes(key));
    }
  });

  test.each(codes)("%s keeps the literal folder names the guide links are cut at", (code) => {
    const t = TABLES[code];
    expect(t.guideStep3).toContain("custom/apps/");
    expect(t.guideStep3).toContain("custom/games/");
    expect(t.guideStep3.indexOf("custom/")).toBeGreaterThan(0);
    expect(t.guidePriority2Desc).toContain("custom/");
  });

  test.each(codes.filter((c) => c !== "en"))("%s keeps names, formats and literals verbatim", (code) => {
    const literal = /\.exe|\.vdbox|PowerShell|MP3|WAV|OGG|M4A|\(APP\)|\(GAME\)|CDN|custom\/[a-z/]*|myapp\.png|-debug -console|Vendelo|←|\+/g;
    const table = TABLES[code] as Record<string, string>;
    for (const key of englishKeys) {
      for (const token of (en as Record<string, string>)[key].match(literal) ?? []) {
        expect(table[key], `${key} keeps ${token}`).toContain(token);
      }
    }
  });

  test("translations are translations: most texts differ from English", () => {
    for (const code of codes.filter((c) => c !== "en")) {
      const table = TABLES[code] as Record<string, string>;
      const same = englishKeys.filter((k) => table[k] === (en as Record<string, string>)[k]);
      expect(same.length, `${code}: ${same.join(", ")}`).toBeLessThan(40);
    }
  });

  test("the sample texts given for uninstallTitle", () => {
    expect(TABLES.en.uninstallTitle).toBe("Uninstall {name}?");
    expect(TABLES.ru.uninstallTitle).toBe("Удалить {name}?");
    expect(TABLES.de.uninstallTitle).toBe("{name} deinstallieren?");
  });

  test("a code without a table falls back to English as a whole", () => {
    expect(tableFor("pt-BR")).toBe(TABLES.en);
    expect(tableFor("de")).toBe(TABLES.de);
  });
});

describe("placeholder", () => {
  test.each([
    ["Dota", "Uninstall Dota?"],
    ["A$&{name}", "Uninstall A$&{name}?"],
    ["$'x$`", "Uninstall $'x$`?"],
  ])("%s is put in literally, first placeholder only", (name, expected) => {
    expect(withName(en.uninstallTitle, name)).toBe(expected);
  });
  test("only the first {name} is replaced", () => {
    expect(withName("{name} and {name}", "X")).toBe("X and {name}");
  });
});

describe("start-up language", () => {
  test.each([
    [null, "en"],
    ["de", "de"],
    ["uk", "uk"],
    ["pt-BR", "en"],
    ["EN", "en"],
    ["", "en"],
  ])("stored %j gives %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("vendelo_language", stored);
    expect(storedLanguage()).toBe(expected);
  });

  test("a storage that throws gives English", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(storedLanguage()).toBe("en");
  });
});

function Probe() {
  const { t, language, setLanguage } = useLanguage();
  return (
    <button type="button" onClick={() => setLanguage("de")}>
      {language}:{t.library}
    </button>
  );
}

describe("LanguageProvider", () => {
  test("setLanguage re-renders at once and stores the code", () => {
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByRole("button").textContent).toBe("en:Library");
    act(() => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("de:Bibliothek");
    expect(localStorage.getItem("vendelo_language")).toBe("de");
  });

  test("a failing write is ignored", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    act(() => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("de:Bibliothek");
  });

  test("the hook outside a provider fails with the exact text", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow("useLanguage must be used within a LanguageProvider");
  });
});
