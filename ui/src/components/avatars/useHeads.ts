// The heads of the people a list shows, looked up together, each identity once; the map (keyed by
// `avatarIdentityKey`) is made again only when the set of identities changes, not on every reload
// of the list. A head that cannot be found is the person's letter.
import { useEffect, useRef, useState } from "react";
import { nicknameAvatar } from "./resolve";

export interface HeadSubject {
  key: string;
  nickname: string;
  ely_username: string | null;
  mc_uuid: string | null;
}

export function useHeads(subjects: readonly HeadSubject[]): ReadonlyMap<string, string> {
  const [heads, setHeads] = useState<ReadonlyMap<string, string>>(new Map());
  const latest = useRef(subjects);
  latest.current = subjects;
  const identities = subjects.map((s) => s.key).join("\n");
  useEffect(() => {
    let current = true;
    const list = latest.current;
    if (list.length === 0) {
      setHeads((held) => (held.size ? new Map() : held));
      return;
    }
    Promise.all(list.map(async (s) => [s.key, await nicknameAvatar(s, 64)] as const)).then(
      (entries) => current && setHeads(new Map(entries)),
      (e) => console.debug("[avatar] heads failed", e),
    );
    return () => {
      current = false;
    };
  }, [identities]);
  return heads;
}
