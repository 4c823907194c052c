// The accounts manager's middle column: the player's model in 3-D with the head following the
// pointer, and for a signed-in Microsoft account the cape menu and the three skin tools (by name,
// upload, library). Every change goes through the back end; the panel shows the texture it answers.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { dialogs } from "../../bridge";
import { Button, ClearButton, Spinner } from "..";
import { usePopoverDismiss } from "../usePopover";
import { DEFAULT_SKIN, SkinOperationError, applySkinByUsername, resolveSkinTexture, type AvatarIdentity } from "../avatars";
import {
  SkinChangeError,
  capeThumbnail,
  fetchMcSkins,
  fetchMcTextureDataUrl,
  findActiveCape,
  findActiveMcSkin,
  listCapes,
  selectCape,
  selectMcSkin,
  uploadMcSkin,
  type McAuthCape,
  type McAuthSkin,
} from "./skinApi";
import type { SkinPreview } from "./preview";
import { flatSkinPicture, webglAvailable } from "./flatPreview";
import "../../styles/skins.css";

export const SKIN_PANEL_TEXTS = {
  capePickerTitle: "Cape",
  capeNoneLabel: "No cape",
  capeEmptyHint: "You have no capes on this account.",
  capeLoadingLabel: "Loading capes…",
  capeErrorHint: "Failed to load capes.",
  skinByUsernameTitle: "Skin by username",
  skinByUsernamePlaceholder: "Steve",
  skinByUsernameApply: "Apply",
  skinByUsernameReset: "Reset",
  skinByUsernameLoading: "Loading skin…",
  skinByUsernameError: "Failed to load skin.",
  skinByUsernameNotFound: "Player not found.",
  skinUploadTitle: "Upload skin",
  skinUploadPick: "Choose PNG",
  skinUploadApply: "Upload",
  skinUploadLoading: "Uploading skin…",
  skinUploadError: "Failed to upload skin.",
  skinModelStandard: "Standard",
  skinModelSlim: "Slim",
  skinLibraryTitle: "Skin library",
  skinLibraryEmpty: "You have no saved skins on this account.",
  skinLibraryLoading: "Loading skins…",
  skinLibraryError: "Failed to load skins.",
};
export type SkinPanelTexts = typeof SKIN_PANEL_TEXTS;

export type SkinPanelProps = Partial<SkinPanelTexts> & {
  profile: AvatarIdentity;
  username: string;
  /** The cape menu and the skin tools are enabled. */
  showCapePicker: boolean;
  onSettingsClick?: () => void;
  settingsTitle?: string;
  className?: string;
};

type Popover = "cape" | "byName" | "upload" | "library" | null;
type Model = "classic" | "slim";

const fileName = (path: string) => path.split(/[\\/]/).pop() ?? path;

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

export function SkinPanel(props: SkinPanelProps) {
  const T: SkinPanelTexts = { ...SKIN_PANEL_TEXTS };
  for (const k of Object.keys(SKIN_PANEL_TEXTS) as (keyof SkinPanelTexts)[]) if (props[k] !== undefined) T[k] = props[k]!;
  const { profile, username, showCapePicker: tools, onSettingsClick, settingsTitle, className } = props;
  const mcUuid = profile.mc_uuid ?? "";

  const panel = useRef<HTMLElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const tray = useRef<HTMLDivElement>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  const preview = useRef<Promise<SkinPreview | null> | null>(null);

  const [open, setOpen] = useState<Popover>(null);
  const [capes, setCapes] = useState<McAuthCape[]>([]);
  const [capesLoading, setCapesLoading] = useState(false);
  const [capeError, setCapeError] = useState<string | null>(null);
  const [capeBusy, setCapeBusy] = useState(false);
  const [capeTexture, setCapeTexture] = useState<string | null>(null);
  const [library, setLibrary] = useState<McAuthSkin[]>([]);
  const [libraryLoading, setLibraryLoading] = useState(false);
  const [libraryError, setLibraryError] = useState<string | null>(null);
  const [libraryBusy, setLibraryBusy] = useState(false);
  const [model, setModel] = useState<Model>("classic");
  const [file, setFile] = useState<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [byNameBusy, setByNameBusy] = useState(false);
  const [byNameError, setByNameError] = useState<string | null>(null);
  const [shownName, setShownName] = useState<string | null>(null);
  const [override, setOverride] = useState<string | null>(null);

  // Results of a generation that a reset ended are dropped; one request of each kind at a time.
  const generation = useRef(0);
  const inFlight = useRef({ cape: false, library: false, upload: false, byName: false });

  const loadCapes = useCallback(async () => {
    const gen = generation.current;
    setCapesLoading(true);
    setCapeError(null);
    try {
      const list = await listCapes();
      if (gen !== generation.current) return;
      setCapes(list);
      const texture = await fetchMcTextureDataUrl(findActiveCape(list)?.url);
      if (gen === generation.current) setCapeTexture(texture);
    } catch (e) {
      console.debug("[cape] failed to list capes", e);
      if (gen !== generation.current) return;
      setCapeError(T.capeErrorHint);
      setCapes([]);
      setCapeTexture(null);
    } finally {
      if (gen === generation.current) setCapesLoading(false);
    }
  }, [T.capeErrorHint]);

  const loadLibrary = useCallback(async () => {
    const gen = generation.current;
    setLibraryLoading(true);
    setLibraryError(null);
    try {
      const list = await fetchMcSkins();
      if (gen === generation.current) setLibrary(list);
    } catch (e) {
      console.debug("[skin] failed to list skins", e);
      if (gen !== generation.current) return;
      setLibraryError(T.skinLibraryError);
      setLibrary([]);
    } finally {
      if (gen === generation.current) setLibraryLoading(false);
    }
  }, [T.skinLibraryError]);

  // Start and reset: whenever the tools flag or the Minecraft uuid changes.
  useEffect(() => {
    generation.current++;
    inFlight.current = { cape: false, library: false, upload: false, byName: false };
    setOpen(null);
    setCapes([]);
    setCapeError(null);
    setCapeTexture(null);
    setCapeBusy(false);
    setLibrary([]);
    setLibraryError(null);
    setLibraryBusy(false);
    setFile(null);
    setUploading(false);
    setUploadError(null);
    setTyped("");
    setByNameBusy(false);
    setByNameError(null);
    setShownName(null);
    setOverride(null);
    setModel("classic");
    if (tools) {
      void loadCapes();
      void loadLibrary();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tools, mcUuid]);

  // The viewer, made once per panel; without WebGL (none at all, lost, or a viewer that cannot
  // start) the panel shows the skin flat instead, and the viewer's code is never loaded.
  const [flat, setFlat] = useState(false);
  useEffect(() => {
    if (!webglAvailable()) {
      console.debug("[skin] no WebGL: the preview is flat");
      setFlat(true);
      preview.current = Promise.resolve(null);
      return () => {
        preview.current = null;
      };
    }
    let live = true;
    const lost = () => {
      console.debug("[skin] the WebGL context was lost: the preview is flat");
      if (live) setFlat(true);
      void made.then((p) => p?.dispose());
    };
    const made: Promise<SkinPreview | null> = import("./preview").then(
      ({ createSkinPreview }) => (canvas.current && area.current && panel.current ? createSkinPreview(canvas.current, area.current, panel.current, lost) : null),
      (e) => {
        console.debug("[skin] viewer could not be loaded", e);
        return null;
      },
    ).catch((e) => {
      console.debug("[skin] viewer could not start", e);
      if (live) setFlat(true);
      return null;
    });
    preview.current = made;
    return () => {
      live = false;
      preview.current = null;
      void made.then((p) => p?.dispose());
    };
  }, []);

  // The profile's own skin, looked up again only when the identity changes: a reset shows it at
  // once, without a command.
  const [ownSkin, setOwnSkin] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let made: string | null = null;
    setOwnSkin(null);
    void resolveSkinTexture(profile)
      .catch((e) => {
        console.debug("[skin] no skin for the preview", e);
        return DEFAULT_SKIN;
      })
      .then((src) => {
        if (src.startsWith("blob:")) {
          if (!live) return URL.revokeObjectURL(src);
          made = src;
        }
        if (live) setOwnSkin(src);
      });
    return () => {
      live = false;
      // A temporary address made for this texture goes with it.
      if (made) URL.revokeObjectURL(made);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile.nickname, profile.ely_username, profile.ely_uuid, profile.mc_uuid, username]);

  // The skin on the model: the last change's texture, else the profile's own.
  const shownSkin = override ?? ownSkin;
  useEffect(() => {
    if (!shownSkin) return;
    let live = true;
    void preview.current?.then(async (view) => {
      if (!live || !view) return;
      try {
        await view.setSkin(shownSkin);
      } catch (e) {
        console.debug("[skin] preview texture failed, showing the default skin", e);
        if (live) await view.setSkin(DEFAULT_SKIN).catch((e2) => console.debug("[skin] default skin failed", e2));
      }
    });
    return () => {
      live = false;
    };
  }, [shownSkin]);

  // The flat picture, drawn anew for each skin; one that cannot be read shows the default skin.
  const [flatSrc, setFlatSrc] = useState<string | null>(null);
  useEffect(() => {
    if (!flat || !shownSkin) return;
    let live = true;
    void flatSkinPicture(shownSkin)
      .catch((e) => {
        console.debug("[skin] preview texture failed, showing the default skin", e);
        return flatSkinPicture(DEFAULT_SKIN);
      })
      .then(
        (src) => live && setFlatSrc(src),
        (e) => console.debug("[skin] default skin failed", e),
      );
    return () => {
      live = false;
    };
  }, [flat, shownSkin]);

  // The cape on the model.
  useEffect(() => {
    void preview.current?.then((view) => view?.setCape(tools && capeTexture ? capeTexture : null)).catch((e) => console.debug("[cape] preview cape failed", e));
  }, [tools, capeTexture]);

  // Closing: a press or focus outside the tools closes a skin popover, outside the panel the cape menu; Escape too.
  usePopoverDismiss(open === "cape" ? panel : tray, open, () => setOpen(null));

  useEffect(() => {
    if (open === "byName") nameInput.current?.focus();
  }, [open]);

  const toggle = (which: Exclude<Popover, null>) => setOpen((o) => (o === which ? null : which));

  const chooseCape = async (capeId: string | null) => {
    if (inFlight.current.cape) return;
    inFlight.current.cape = true;
    setCapeBusy(true);
    const gen = generation.current;
    try {
      const list = await selectCape(capeId);
      if (gen !== generation.current) return;
      setCapes(list);
      setCapeError(null);
      const texture = await fetchMcTextureDataUrl(findActiveCape(list)?.url);
      if (gen === generation.current) setCapeTexture(texture);
    } catch (e) {
      console.debug("[cape] cape change failed", e);
      if (gen === generation.current) setCapeError(T.capeErrorHint);
    } finally {
      if (gen === generation.current) {
        inFlight.current.cape = false;
        setCapeBusy(false);
      }
    }
  };

  const chooseSkin = async (skinId: string) => {
    if (inFlight.current.library) return;
    inFlight.current.library = true;
    setLibraryBusy(true);
    const gen = generation.current;
    try {
      const texture = await selectMcSkin(skinId);
      if (gen !== generation.current) return;
      setOverride(texture);
      setShownName(null);
      void loadLibrary();
    } catch (e) {
      console.debug("[skin] library choice failed", e);
      if (gen === generation.current) setLibraryError(T.skinLibraryError);
    } finally {
      if (gen === generation.current) {
        inFlight.current.library = false;
        setLibraryBusy(false);
      }
    }
  };

  const pickFile = async () => {
    try {
      const chosen = await dialogs.open({ filters: [{ name: "PNG skin", extensions: ["png"] }], multiple: false, directory: false });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path === "string" && path.trim()) {
        setFile(path);
        setUploadError(null);
      }
    } catch (e) {
      console.debug("[skin] file dialog failed", e);
      setUploadError(T.skinUploadError);
    }
  };

  const upload = async () => {
    if (!file || inFlight.current.upload) return;
    inFlight.current.upload = true;
    setUploading(true);
    setUploadError(null);
    const gen = generation.current;
    try {
      const texture = await uploadMcSkin(file, model);
      if (gen !== generation.current) return;
      setOverride(texture);
      setShownName(null);
      setOpen(null);
      setFile(null);
      void loadLibrary();
    } catch (e) {
      console.debug("[skin] upload failed", e);
      if (gen === generation.current) setUploadError(e instanceof SkinChangeError ? e.message : T.skinUploadError);
    } finally {
      if (gen === generation.current) {
        inFlight.current.upload = false;
        setUploading(false);
      }
    }
  };

  const applyByName = async (e: FormEvent) => {
    e.preventDefault();
    const name = typed.trim();
    if (!name || inFlight.current.byName) return;
    inFlight.current.byName = true;
    setByNameBusy(true);
    setByNameError(null);
    const gen = generation.current;
    try {
      const texture = await applySkinByUsername(name);
      if (gen !== generation.current) return;
      setOverride(texture);
      setShownName(name);
    } catch (err) {
      console.debug("[skin] skin by name failed", err);
      if (gen !== generation.current) return;
      if (err instanceof SkinOperationError) {
        setByNameError(/not found/i.test(err.message) ? T.skinByUsernameNotFound : err.message.trim() || T.skinByUsernameError);
      } else setByNameError(T.skinByUsernameError);
    } finally {
      if (gen === generation.current) {
        inFlight.current.byName = false;
        setByNameBusy(false);
      }
    }
  };

  const resetByName = () => {
    setOverride(null);
    setShownName(null);
    setByNameError(null);
    setTyped("");
  };

  const activeCape = findActiveCape(capes);
  const activeSkin = findActiveMcSkin(library);
  const modelText = (s: McAuthSkin) => (s.variant === "SLIM" ? T.skinModelSlim : T.skinModelStandard);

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

      <div ref={area} className="skin-preview" data-testid="skin-preview" data-skin={shownSkin ? (shownSkin === override ? "override" : "own") : ""}>
        {flat ? (
          flatSrc ? <img className="skin-preview-flat" src={flatSrc} alt="" draggable={false} data-testid="skin-flat" /> : null
        ) : (
          <canvas ref={canvas} className="skin-preview-canvas" />
        )}
      </div>

      {tools ? (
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
                  <button type="button" className="skin-retry" onClick={() => void loadCapes()} title="↻" data-testid="skin-cape-retry">↻</button>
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
      ) : null}

      {tools ? (
        <div ref={tray} className="skin-tools">
          {open === "byName" ? (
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
          ) : null}
          {open === "upload" ? (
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
          ) : null}
          {open === "library" ? (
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
                  <button type="button" className="skin-retry" onClick={() => void loadLibrary()} title="↻" data-testid="skin-library-retry">↻</button>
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
          ) : null}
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
