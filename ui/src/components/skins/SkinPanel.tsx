// The accounts manager's middle column: the player's model in 3-D with the head following the
// pointer, and for a signed-in Microsoft account the cape menu and the three skin tools (by name,
// upload, library). Every change goes through the back end; the panel shows the texture it answers.
import { useEffect, useRef } from "react";
import { usePopoverDismiss } from "../usePopover";
import { findActiveMcSkin } from "./skinApi";
import { panelTexts, shownSkinSource, togglePopover, type Popover, type SkinPanelProps, type SkinPanelTexts } from "./skinPanelRules";
import { useSkinTools } from "./useSkinTools";
import { useSkinPreview } from "./useSkinPreview";
import { SkinCapeCorner } from "./SkinCapeCorner";
import { SkinByNamePopover, SkinLibraryPopover, SkinUploadPopover } from "./SkinToolPopovers";
import "../../styles/skins.css";

export { SKIN_PANEL_TEXTS, type SkinPanelProps, type SkinPanelTexts } from "./skinPanelRules";

export function SkinPanel(props: SkinPanelProps) {
  const T: SkinPanelTexts = panelTexts(props);
  const { profile, username, showCapePicker: tools, onSettingsClick, settingsTitle, className } = props;
  const mcUuid = profile.mc_uuid ?? "";

  const panel = useRef<HTMLElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const tray = useRef<HTMLDivElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);

  const skinTools = useSkinTools(tools, mcUuid, T);
  const { open, setOpen, override, shownName, library } = skinTools;
  const { flat, flatSrc, shownSkin } = useSkinPreview({ panel, area, canvas }, profile, username, override, tools, skinTools.capeTexture);

  // Closing: a press or focus outside the tools closes a skin popover, outside the panel the cape menu; Escape too.
  usePopoverDismiss(open === "cape" ? panel : tray, open, () => setOpen(null));

  useEffect(() => {
    if (open === "byName") nameInput.current?.focus();
  }, [open]);

  const toggle = (which: Exclude<Popover, null>) => setOpen((o) => togglePopover(o, which));

  const activeSkin = findActiveMcSkin(library);

  return (
    <section
      ref={panel}
      className={className ?? "glass-panel skin-panel"}
      data-testid="skin-panel"
      data-tools-enabled={tools}
    >
      {onSettingsClick ? (
        <button type="button" className="skin-panel-settings interactive-press" title={settingsTitle} aria-label={settingsTitle} onClick={onSettingsClick} data-testid="skin-settings">
          <img src="/launcher-assets/settings.png" alt="" width={16} height={16} draggable={false} />
        </button>
      ) : null}

      <div ref={area} className="skin-preview" data-testid="skin-preview" data-skin={shownSkinSource(shownSkin, override)}>
        {flat ? (
          flatSrc ? <img className="skin-preview-flat" src={flatSrc} alt="" draggable={false} data-testid="skin-flat" /> : null
        ) : (
          <canvas ref={canvas} className="skin-preview-canvas" />
        )}
      </div>

      {tools ? <SkinCapeCorner tools={skinTools} T={T} /> : null}

      {tools ? (
        <div ref={tray} className="skin-tools">
          {open === "byName" ? <SkinByNamePopover tools={skinTools} T={T} nameInput={nameInput} /> : null}
          {open === "upload" ? <SkinUploadPopover tools={skinTools} T={T} /> : null}
          {open === "library" ? <SkinLibraryPopover tools={skinTools} T={T} /> : null}
          <div className="skin-tool-buttons">
            <button type="button" className={`glass-chip skin-tool ${open === "byName" ? "is-open" : ""}`} aria-expanded={open === "byName"} title={T.skinByUsernameTitle} onClick={() => toggle("byName")} data-testid="skin-tool-byname">
              {T.skinByUsernameTitle}
              {shownName ? <span className="skin-dot" aria-hidden="true" /> : null}
            </button>
            <button type="button" className={`glass-chip skin-tool ${open === "upload" ? "is-open" : ""}`} aria-expanded={open === "upload"} title={T.skinUploadTitle} onClick={() => toggle("upload")} data-testid="skin-tool-upload">
              {T.skinUploadTitle}
            </button>
            <button type="button" className={`glass-chip skin-tool ${open === "library" ? "is-open" : ""}`} aria-expanded={open === "library"} title={T.skinLibraryTitle} onClick={() => toggle("library")} data-testid="skin-tool-library">
              {T.skinLibraryTitle}
              {activeSkin ? <span className="skin-dot" aria-hidden="true" /> : null}
            </button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
