import { describe, expect, it } from "vitest";
import { escapeNonAscii } from "../../scripts/asciiOnly";

describe("escapeNonAscii", () => {
  // Each body runs before and after: the escaped text must mean exactly the same.
  const cases: [string, string][] = [
    ["plain ASCII is untouched", 'return "abc" + `x${1}y`;'],
    ["string and template literals", 'return ["Русский", `Перед ${"установкой"}`, "日本語"];'],
    ["a character beyond the BMP", 'return ["play 🎮 now".length, "🎮".codePointAt(0)];'],
    ["an escaped backslash before the character", 'return "\\\\ü";'],
    ["regular expressions, with and without the u flag", 'return [/[а-я]+/.exec("abc где")?.[0], /^🎮$/u.test("🎮")];'],
    ["an identifier", "const größe = 3; return größe * 2;"],
  ];
  it.each(cases)("%s", (_name, body) => {
    const escaped = escapeNonAscii(body);
    expect(escaped).toMatch(/^[\x00-\x7f]*$/);
    expect(new Function(escaped)()).toEqual(new Function(body)());
  });

  it("refuses a character escaped by a backslash, whose meaning the escape would change", () => {
    expect(() => escapeNonAscii('return "\\é";')).toThrow(/escaped non-ASCII character/);
  });
});
