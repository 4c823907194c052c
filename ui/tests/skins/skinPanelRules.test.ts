// The skin panel's rules: the texts a caller overrides, the popover a tool button toggles, the error
// text each failure shows, and whose skin the model wears.
import { describe, expect, it } from "vitest";
import { SkinOperationError } from "../../src/components/avatars";
import { SkinChangeError } from "../../src/components/skins/skinApi";
import { SKIN_PANEL_TEXTS, byNameErrorText, fileName, panelTexts, shownSkinSource, togglePopover, uploadErrorText } from "../../src/components/skins/skinPanelRules";

const T = SKIN_PANEL_TEXTS;

describe("skin panel rules", () => {
  it("takes each text the caller gave and keeps the defaults for the rest", () => {
    const texts = panelTexts({ capePickerTitle: "Плащ", capeNoneLabel: undefined, skinUploadTitle: "" });
    expect(texts.capePickerTitle).toBe("Плащ");
    expect(texts.capeNoneLabel).toBe(T.capeNoneLabel);
    expect(texts.skinUploadTitle).toBe("");
    expect(SKIN_PANEL_TEXTS.capePickerTitle).toBe("Cape");
  });

  it.each([
    [null, "cape", "cape"],
    ["cape", "cape", null],
    ["upload", "library", "library"],
    ["byName", "byName", null],
  ] as const)("with %j open, the %s button leaves %j open", (open, which, after) => {
    expect(togglePopover(open, which)).toBe(after);
  });

  it.each([
    [new SkinOperationError("Player not found"), T.skinByUsernameNotFound],
    [new SkinOperationError("player NOT FOUND on the services"), T.skinByUsernameNotFound],
    [new SkinOperationError("  Too many requests  "), "Too many requests"],
    [new SkinOperationError("   "), T.skinByUsernameError],
    [new Error("Player not found"), T.skinByUsernameError],
    ["offline", T.skinByUsernameError],
  ])("a skin by name failing with %o shows %j", (err, text) => {
    expect(byNameErrorText(err, T)).toBe(text);
  });

  it.each([
    [new SkinChangeError("Failed to upload skin"), "Failed to upload skin"],
    [new Error("the file is not a 64x64 PNG"), T.skinUploadError],
    [null, T.skinUploadError],
  ])("an upload failing with %o shows %j", (err, text) => {
    expect(uploadErrorText(err, T)).toBe(text);
  });

  it.each([
    [null, null, ""],
    ["data:own", null, "own"],
    ["data:new", "data:new", "override"],
    ["data:own", "data:new", "own"],
  ])("the model wearing %j with the change %j is %j", (shown, override, source) => {
    expect(shownSkinSource(shown, override)).toBe(source);
  });

  it.each([
    ["C:\\Users\\me\\skins\\steve.png", "steve.png"],
    ["/home/me/skins/alex.png", "alex.png"],
    ["plain.png", "plain.png"],
  ])("the picked file %j is shown as %j", (path, name) => {
    expect(fileName(path)).toBe(name);
  });
});
