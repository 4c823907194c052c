// The skin panel's tools: the capes, the skin library, the upload and the skin by name, each with
// its own loading, busy and error state, and the popover open. Everything starts again when the
// tools flag or the Minecraft uuid changes.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { dialogs } from "../../bridge";
import { applySkinByUsername } from "../avatars";
import { fetchMcSkins, fetchMcTextureDataUrl, findActiveCape, listCapes, selectCape, selectMcSkin, uploadMcSkin, type McAuthCape, type McAuthSkin } from "./skinApi";
import { byNameErrorText, uploadErrorText, type Model, type Popover, type SkinPanelTexts } from "./skinPanelRules";

export function useSkinTools(tools: boolean, mcUuid: string, T: SkinPanelTexts) {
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
      // Its own popover closes; one the player opened while the file was on its way stays open.
      setOpen((o) => (o === "upload" ? null : o));
      setFile(null);
      void loadLibrary();
    } catch (e) {
      console.debug("[skin] upload failed", e);
      if (gen === generation.current) setUploadError(uploadErrorText(e, T));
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
      setByNameError(byNameErrorText(err, T));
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

  return {
    open, setOpen, capes, capesLoading, capeError, capeBusy, capeTexture, library, libraryLoading, libraryError, libraryBusy,
    model, setModel, file, uploading, uploadError, typed, setTyped, byNameBusy, byNameError, shownName, override,
    loadCapes, loadLibrary, chooseCape, chooseSkin, pickFile, upload, applyByName, resetByName,
  };
}

export type SkinTools = ReturnType<typeof useSkinTools>;
