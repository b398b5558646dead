// The installer's right-hand picture: the user's own art, then the shared art, then the cover.
import { useEffect, useState } from "react";
import { invoke } from "../native";
import { iconCandidates, objectCandidates } from "../library/art";
import { ArtImage } from "../library/card/ArtImage";
import type { Manifest } from "./manifest";
import type { InstallerTheme } from "./installerTheme";

export function pictureCandidates(m: Pick<Manifest, "id" | "name" | "type">, found: string | null, cover: string): string[] {
  const record = { id: m.id, name: m.name, type: m.type };
  return [...(found ? [found] : []), ...(m.type === "GAME" ? objectCandidates(record) : iconCandidates(record)), ...(cover ? [cover] : [])];
}

export function PicturePanel({ manifest, cover, theme }: { manifest: Manifest; cover: string; theme: InstallerTheme }) {
  const [found, setFound] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setFound(null);
    invoke("find_custom_asset", { id: manifest.id, kind: manifest.type === "GAME" ? "object" : "icon" }).then(
      (p) => live && setFound(typeof p === "string" && p !== "" ? p : null),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [manifest.id, manifest.type]);

  const background = theme.pictureGradient ? `linear-gradient(to bottom right, ${manifest.gradient[1]}, ${manifest.gradient[0]})` : undefined;
  return (
    <div data-testid="picture-panel" className="relative h-full w-[380px] shrink-0 overflow-hidden" style={{ background }}>
      <div className={"absolute inset-0 " + theme.overlay} />
      <ArtImage candidates={pictureCandidates(manifest, found, cover)} alt="" className="absolute inset-0 h-full w-full object-cover" />
    </div>
  );
}
