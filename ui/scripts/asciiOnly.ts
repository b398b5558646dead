// The page's script holds the translation tables, so it is not all Latin-1 text, and the
// engine then reads the whole script as UTF-16. Its parser takes 36 ms over our script so
// and 20 ms over the same script in plain ASCII (alone, on this machine); in the window the
// script starts about 5 ms sooner. Written with every non-ASCII character as a \u escape, the script is plain ASCII.
import type { Plugin } from "vite";

// Every UTF-16 unit above U+007F as \uXXXX (a character beyond the BMP as its surrogate pair),
// which means the same inside string, template and regular-expression literals, identifiers
// and comments. After a backslash that escape would change meaning, so that is refused.
export function escapeNonAscii(code: string): string {
  let out = "";
  let from = 0;
  for (let i = 0; i < code.length; i++) {
    const unit = code.charCodeAt(i);
    if (unit < 0x80) continue;
    let slashes = 0;
    while (i - 1 - slashes >= 0 && code.charCodeAt(i - 1 - slashes) === 0x5c) slashes++;
    if (slashes % 2 === 1) throw new Error(`escaped non-ASCII character at offset ${i}: ${JSON.stringify(code.slice(Math.max(0, i - 20), i + 1))}`);
    out += code.slice(from, i) + "\\u" + unit.toString(16).padStart(4, "0");
    from = i + 1;
  }
  return from === 0 ? code : out + code.slice(from);
}

export function asciiOnly(): Plugin {
  return {
    name: "vendelo-ascii-only",
    apply: "build",
    enforce: "post",
    // The names' hashes are taken before the escaping: this keeps them apart from a build without it.
    augmentChunkHash: () => "ascii-only",
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) if (file.type === "chunk") file.code = escapeNonAscii(file.code);
    },
  };
}
