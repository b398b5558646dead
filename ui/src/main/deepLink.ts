// What a vendelo: link asks for. Uninstall wins over install when a link names both.

export type DeepLinkRequest = { kind: "uninstall"; id: string } | { kind: "install"; id: string };

function decoded(raw: string): string | null {
  try {
    return decodeURIComponent(raw);
  } catch {
    return null;
  }
}

/** The request of one link, or null for anything else (also an id that is not valid percent-encoding). */
export function parseDeepLink(url: string): DeepLinkRequest | null {
  const uninstall = /uninstall\/([^/?#]+)/.exec(url);
  if (uninstall) {
    const id = decoded(uninstall[1]);
    return id === null ? null : { kind: "uninstall", id };
  }
  const install = /\/install\/([^/?#]+)/.exec(url);
  if (install) {
    const id = decoded(install[1]);
    return id === null ? null : { kind: "install", id };
  }
  return null;
}
