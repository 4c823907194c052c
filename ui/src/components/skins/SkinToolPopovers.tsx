// The skin panel's tool popovers: a skin by a player's name, an uploaded PNG, and the account's
// skin library.
import { useEffect, useState, type RefObject } from "react";
import { Button, ClearButton, Spinner } from "..";
import { fetchMcTextureDataUrl, findActiveMcSkin, type McAuthSkin } from "./skinApi";
import { fileName, skinModelText, type SkinPanelTexts } from "./skinPanelRules";
import type { SkinTools } from "./useSkinTools";

function SkinThumb({ url }: { url: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void fetchMcTextureDataUrl(url).then((s) => live && setSrc(s));
    return () => {
      live = false;
    };
  }, [url]);
  return src ? <img className="skin-library-thumb" src={src} alt="" width={32} height={32} draggable={false} /> : <span className="skin-library-thumb skin-pulse" />;
}

export function SkinByNamePopover({ tools, T, nameInput }: { tools: SkinTools; T: SkinPanelTexts; nameInput: RefObject<HTMLInputElement | null> }) {
  const { shownName, resetByName, applyByName, typed, setTyped, byNameBusy, byNameError } = tools;
  return (
    <div className="glass-popover skin-popover" data-testid="skin-popover-byname">
      <div className="skin-popover-head">
        <span className="ui-section">{T.skinByUsernameTitle}</span>
        {shownName ? <button type="button" className="skin-link" onClick={resetByName} data-testid="skin-byname-reset">{T.skinByUsernameReset}</button> : null}
      </div>
      <form className="skin-form" onSubmit={(e) => void applyByName(e)}>
        <span className="ui-input-wrap skin-input-wrap">
          <input
            ref={nameInput}
            className="glass-control ui-input ui-input-with-clear skin-input"
            value={typed}
            placeholder={T.skinByUsernamePlaceholder}
            spellCheck={false}
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="off"
            onChange={(e) => setTyped(e.target.value)}
            data-testid="skin-byname-input"
          />
          <ClearButton value={typed} onClear={() => setTyped("")} className="ui-input-clear" />
        </span>
        <Button type="submit" size="sm" className="skin-submit" disabled={byNameBusy || !typed.trim()} data-testid="skin-byname-apply">
          {byNameBusy ? "…" : T.skinByUsernameApply}
        </Button>
      </form>
      <div className="ui-caption skin-status" data-testid="skin-byname-status">
        {byNameBusy ? T.skinByUsernameLoading : byNameError ? <span className="skin-error">{byNameError}</span> : shownName}
      </div>
    </div>
  );
}

export function SkinUploadPopover({ tools, T }: { tools: SkinTools; T: SkinPanelTexts }) {
  const { model, setModel, pickFile, file, uploading, upload, uploadError } = tools;
  return (
    <div className="glass-popover skin-popover" data-testid="skin-popover-upload">
      <div className="skin-popover-head"><span className="ui-section">{T.skinUploadTitle}</span></div>
      <div className="skin-models" role="radiogroup">
        {(["classic", "slim"] as const).map((m) => (
          <button key={m} type="button" role="radio" aria-checked={model === m} className={`skin-model ${model === m ? "is-on" : ""}`} onClick={() => setModel(m)} data-model={m}>
            {m === "classic" ? T.skinModelStandard : T.skinModelSlim}
          </button>
        ))}
      </div>
      <button type="button" className="skin-file" onClick={() => void pickFile()} title={file ?? undefined} data-testid="skin-upload-pick">
        {file ? fileName(file) : T.skinUploadPick}
      </button>
      <Button size="sm" className="skin-submit" disabled={uploading || !file} onClick={() => void upload()} data-testid="skin-upload-apply">
        {uploading ? "…" : T.skinUploadApply}
      </Button>
      <div className="ui-caption skin-status" data-testid="skin-upload-status">
        {uploading ? T.skinUploadLoading : uploadError ? <span className="skin-error">{uploadError}</span> : null}
      </div>
    </div>
  );
}

export function SkinLibraryPopover({ tools, T }: { tools: SkinTools; T: SkinPanelTexts }) {
  const { library, libraryLoading, libraryError, libraryBusy, loadLibrary, chooseSkin } = tools;
  const activeSkin = findActiveMcSkin(library);
  const modelText = (skin: McAuthSkin) => skinModelText(skin, T);
  return (
    <div className="glass-popover skin-popover" data-testid="skin-popover-library">
      <div className="skin-popover-head">
        <span className="ui-section">{T.skinLibraryTitle}</span>
        {activeSkin ? <span className="ui-caption">{activeSkin.alias}</span> : null}
      </div>
      {libraryLoading ? (
        <div className="skin-popover-status"><Spinner /> <span className="ui-meta">{T.skinLibraryLoading}</span></div>
      ) : libraryError ? (
        <div className="skin-popover-status">
          <span className="ui-meta skin-error">{libraryError}</span>
          <button type="button" className="skin-retry" onClick={() => void loadLibrary()} title={T.retryLabel} aria-label={T.retryLabel} data-testid="skin-library-retry"><span aria-hidden="true">↻</span></button>
        </div>
      ) : library.length === 0 ? (
        <div className="ui-caption skin-hint">{T.skinLibraryEmpty}</div>
      ) : (
        <ul className="skin-list custom-scrollbar">
          {library.map((s) => (
            <li key={s.id}>
              <button type="button" className={`skin-row ${s.state === "ACTIVE" ? "is-on" : ""}`} title={`${s.alias} (${modelText(s)})`} disabled={libraryBusy} onClick={() => void chooseSkin(s.id)} data-skin-id={s.id}>
                <SkinThumb url={s.url} />
                <span className="skin-row-text">
                  <span className="skin-row-label">{s.alias}</span>
                  <span className="ui-caption">{modelText(s)}</span>
                </span>
                {s.state === "ACTIVE" ? <span className="skin-check">✓</span> : null}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
