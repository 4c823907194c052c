// A loader's version list for the rooms forms.
import { useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { versionOptionsOf, type VersionOption } from "./roomsRules";

export async function loadVersionOptions(loader: string): Promise<VersionOption[]> {
  if (loader === "forge") return versionOptionsOf(loader, await invoke("fetch_forge_versions"));
  if (loader === "neoforge") return versionOptionsOf(loader, await invoke("fetch_neoforge_versions"));
  return versionOptionsOf(loader, await invoke("fetch_versions_for_loader", { loader, showSnapshots: false, showAlpha: false }));
}

/** A loader's version list for a form: reloaded when the loader changes while `active`. */
export function useVersionList(loader: string, active: boolean, onFail: (e: unknown) => void) {
  const [options, setOptions] = useState<VersionOption[]>([]);
  const [loading, setLoading] = useState(false);
  const fail = useRef(onFail);
  fail.current = onFail;
  useEffect(() => {
    if (!active) return;
    let current = true;
    setLoading(true);
    loadVersionOptions(loader)
      .then(
        (list) => current && setOptions(list),
        (e) => {
          if (!current) return;
          setOptions([]);
          fail.current(e);
        },
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [loader, active]);
  return { options, loading };
}
