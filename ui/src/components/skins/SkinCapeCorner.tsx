// The cape corner of the skin panel: the cape button and its menu of the account's capes.
import { useEffect, useState } from "react";
import { Spinner } from "..";
import { capeThumbnail, findActiveCape } from "./skinApi";
import { togglePopover, type SkinPanelTexts } from "./skinPanelRules";
import type { SkinTools } from "./useSkinTools";

function CapeThumb({ url }: { url: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    capeThumbnail(url).then(
      (s) => live && setSrc(s),
      (e) => console.debug("[cape] thumbnail failed", e),
    );
    return () => {
      live = false;
    };
  }, [url]);
  return src ? <img className="skin-cape-thumb" src={src} alt="" width={28} height={16} draggable={false} /> : <span className="skin-cape-thumb skin-pulse" />;
}

export function SkinCapeCorner({ tools, T }: { tools: SkinTools; T: SkinPanelTexts }) {
  const { open, setOpen, capes, capesLoading, capeError, capeBusy, loadCapes, chooseCape } = tools;
  const activeCape = findActiveCape(capes);
  const toggle = (which: "cape") => setOpen((o) => togglePopover(o, which));
  return (
    <div className="skin-cape-corner">
      <button type="button" className={`glass-chip skin-cape-button ${open === "cape" ? "is-open" : ""}`} aria-expanded={open === "cape"} onClick={() => toggle("cape")} data-testid="skin-cape-button">
        {T.capePickerTitle}
        {activeCape ? <span className="skin-dot skin-dot-green" aria-hidden="true" /> : null}
      </button>
      {open === "cape" ? (
        <div className="glass-popover skin-popover skin-cape-menu" role="menu" data-testid="skin-cape-menu">
          <div className="skin-popover-head">
            <span className="ui-section">{T.capePickerTitle}</span>
            <span className="ui-caption">{activeCape?.alias ?? T.capeNoneLabel}</span>
          </div>
          {capesLoading ? (
            <div className="skin-popover-status"><Spinner /> <span className="ui-meta">{T.capeLoadingLabel}</span></div>
          ) : capeError ? (
            <div className="skin-popover-status">
              <span className="ui-meta skin-error">{capeError}</span>
              <button type="button" className="skin-retry" onClick={() => void loadCapes()} title={T.retryLabel} aria-label={T.retryLabel} data-testid="skin-cape-retry"><span aria-hidden="true">↻</span></button>
            </div>
          ) : (
            <>
              <ul className="skin-list custom-scrollbar">
                <li>
                  <button type="button" role="menuitemradio" aria-checked={!activeCape} className={`skin-row ${!activeCape ? "is-on" : ""}`} disabled={capeBusy} onClick={() => void chooseCape(null)} data-testid="skin-cape-none">
                    <span className="skin-cape-thumb skin-cape-none" />
                    <span className="skin-row-label">{T.capeNoneLabel}</span>
                    {!activeCape ? <span className="skin-check">✓</span> : null}
                  </button>
                </li>
                {capes.map((c) => (
                  <li key={c.id}>
                    <button type="button" role="menuitemradio" aria-checked={c.state === "ACTIVE"} className={`skin-row ${c.state === "ACTIVE" ? "is-on" : ""}`} disabled={capeBusy} onClick={() => void chooseCape(c.id)} data-cape-id={c.id}>
                      <CapeThumb url={c.url} />
                      <span className="skin-row-label">{c.alias}</span>
                      {c.state === "ACTIVE" ? <span className="skin-check">✓</span> : null}
                    </button>
                  </li>
                ))}
              </ul>
              {capeBusy ? <div className="ui-meta skin-busy">…</div> : null}
              {capes.length === 0 ? <div className="ui-caption skin-hint">{T.capeEmptyHint}</div> : null}
            </>
          )}
        </div>
      ) : null}
    </div>
  );
}
