import { describe, expect, test } from "vitest";
import { filesReplacedBySave, recordToSave, valuesFromItem, type EditorValues } from "../../src/library/editor/editSession";
import { acceptsColorEdit, dragPlacement, emptySlotText, previewBox, previewFactor, wheelPlacement } from "../../src/library/editor/placement";
import type { Item } from "../../src/library/item";
import { commandLine, commandPieces, profileLaunchSettings, splitArgs } from "../../src/library/profiles/profileLaunch";

describe("art placement", () => {
  test.each([
    ["logo", 220 / 132, { width: 220, height: 73 }],
    ["object", 200 / 216, { width: 156, height: 200 }],
    ["icon", 220 / 130, { width: 220, height: 196 }],
  ] as const)("%s preview", (slot, factor, box) => {
    expect(previewFactor(slot)).toBeCloseTo(factor, 12);
    expect(previewBox(slot)).toEqual(box);
  });

  test("one wheel step of 100 scales by 0.9, of -100 by 1.1; the scale stays within 0.25 .. 4", () => {
    expect(wheelPlacement({ scale: 1, x: 3, y: 4 }, 100)).toEqual({ scale: 0.9, x: 3, y: 4 });
    expect(wheelPlacement({ scale: 1, x: 0, y: 0 }, -100).scale).toBeCloseTo(1.1, 12);
    let p = { scale: 1, x: 0, y: 0 };
    for (let i = 0; i < 30; i++) p = wheelPlacement(p, 100);
    expect(p.scale).toBe(0.25);
    for (let i = 0; i < 40; i++) p = wheelPlacement(p, -100);
    expect(p.scale).toBe(4);
  });

  test("dragging 25 preview pixels moves the object 27 card pixels and the logo 15", () => {
    const start = { pointerX: 100, pointerY: 100, x: 2, y: -1 };
    expect(dragPlacement(start, 125, 100, previewFactor("object"), 1.5)).toEqual({ scale: 1.5, x: 29, y: -1 });
    expect(dragPlacement(start, 100, 125, previewFactor("logo"), 1).y).toBeCloseTo(14, 12);
  });

  test.each([
    ["#", true],
    ["#abcDEF", true],
    ["#12", true],
    ["", false],
    ["#12G", false],
    ["#1234567", false],
    ["123456", false],
  ])("colour edit %j accepted: %s", (text, ok) => {
    expect(acceptsColorEdit(text)).toBe(ok);
  });

  test("empty slot texts: the logo text with the slot's label, or the slot's own text when the word is missing", () => {
    expect(emptySlotText("No Logo", "Logo", "No Logo", "logo")).toBe("No Logo");
    expect(emptySlotText("No Logo", "Object/Character", "No Object", "object")).toBe("No Object/Character");
    expect(emptySlotText("No Logo", "Icon $&", "No Icon", "icon")).toBe("No Icon $&");
    expect(emptySlotText("Нет логотипа", "Объект", "Нет объекта", "object")).toBe("Нет объекта");
  });
});

describe("saving an edited item", () => {
  const opened: Item = {
    id: "g1",
    name: "Star Rally",
    type: "GAME",
    gradient: ["#112233", "#445566"],
    installPath: "/games/star",
    addedAt: 5,
    version: "1.0",
    logoPath: "/c/games/g1_logo_1.png",
    logoTransform: { scale: 2, x: 1, y: 1 },
    objectPath: "/c/games/g1_object_1.png",
  };
  const edit = (change: (v: EditorValues) => void): EditorValues => {
    const v = valuesFromItem(opened);
    change(v);
    return v;
  };

  test("unchanged fields keep what another writer stored meanwhile", () => {
    const current = { ...opened, version: "2.0", installPath: "/games/star2", name: "Star Rally Deluxe" };
    const saved = recordToSave(
      current,
      opened,
      edit((v) => (v.gradient = ["#abcdef", "#445566"])),
    );
    expect(saved).toEqual({ ...current, gradient: ["#abcdef", "#445566"] });
  });

  test("edited fields replace the current ones; an absent path or placement is left out", () => {
    const v = edit((v) => {
      v.name = "  New Name ";
      v.type = "APP";
      v.paths.logo = undefined;
      v.placements.logo = undefined;
      v.paths.icon = "/c/apps/g1_icon_2.png";
      v.placements.icon = { scale: 1, x: 0, y: 0 };
    });
    const saved = recordToSave(opened, opened, v);
    expect(saved.name).toBe("New Name");
    expect(saved.type).toBe("APP");
    expect("logoPath" in saved).toBe(false);
    expect("logoTransform" in saved).toBe(false);
    expect(saved.iconPath).toBe("/c/apps/g1_icon_2.png");
    expect(saved.iconTransform).toEqual({ scale: 1, x: 0, y: 0 });
    // A slot the new type hides keeps its art.
    expect(saved.objectPath).toBe("/c/games/g1_object_1.png");
  });

  test("a colour still being typed keeps the stored colour; a blank name keeps the stored name", () => {
    const saved = recordToSave(
      opened,
      opened,
      edit((v) => ((v.gradient = ["#12", "#ffffff"]), (v.name = "   "))),
    );
    expect(saved.gradient).toEqual(["#112233", "#ffffff"]);
    expect(saved.name).toBe("Star Rally");
  });

  test("after a save: replaced and cleared art and unused copies go, art still named stays", () => {
    const uploaded = ["/c/games/g1_logo_2.png", "/c/games/g1_logo_3.png"];
    const saved = recordToSave(
      opened,
      opened,
      edit((v) => {
        v.paths.logo = "/c/games/g1_logo_3.png";
        v.paths.object = undefined;
      }),
    );
    expect(filesReplacedBySave(opened, saved, uploaded).sort()).toEqual(["/c/games/g1_logo_1.png", "/c/games/g1_logo_2.png", "/c/games/g1_object_1.png"]);
    expect(filesReplacedBySave(opened, opened, [])).toEqual([]);
  });
});

describe("launch profiles", () => {
  test.each([
    ["  -a   -b ", ["-a", "-b"]],
    ['"a b"', ['"a', 'b"']],
    ["   ", []],
    ["", []],
    ["-x\t-y\n-z", ["-x", "-y", "-z"]],
  ])("arguments %j", (text, expected) => {
    expect(splitArgs(text)).toEqual(expected);
  });

  test("the command line shows the trimmed arguments after the path, or the path alone", () => {
    expect(commandLine("/g/run", "  -debug  -x ")).toBe("/g/run -debug  -x");
    expect(commandLine("/g/run", "   ")).toBe("/g/run");
  });

  // Each piece ends where a line may: after a path separator or a run of white space.
  test.each([
    ["/home/u/star rally.sh -debug", ["/", "home/", "u/", "star ", "rally.sh ", "-debug"]],
    ["C:\\Games\\Rally\\rally.exe", ["C:\\", "Games\\", "Rally\\", "rally.exe"]],
    ["a//b  -x", ["a/", "/", "b  ", "-x"]],
    ["run", ["run"]],
    ["/opt/run/", ["/", "opt/", "run/"]],
    ["", []],
  ])("the preview of %j breaks after separators only", (line, pieces) => {
    expect(commandPieces(line)).toEqual(pieces);
    expect(commandPieces(line).join("")).toBe(line);
  });

  test("an empty working folder is absent; blanks are a folder as typed", () => {
    expect(profileLaunchSettings({ args: "-a", workingDir: "" })).toEqual({ args: ["-a"] });
    expect(profileLaunchSettings({ args: "", workingDir: " " })).toEqual({ args: [], workingDir: " " });
  });
});
