// The heads of the people a list shows, each identity looked up once and shown as soon as it is
// found, whatever the others still wait for; the lookups start again only when the set of identities
// changes, not on every reload of the list. A head that cannot be found is the person's letter.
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
    const keys = new Set(list.map((s) => s.key));
    // Heads of people who left the list go; those who stay keep theirs while it is looked up again.
    setHeads((held) => {
      const kept = new Map([...held].filter(([key]) => keys.has(key)));
      return kept.size === held.size ? held : kept;
    });
    for (const s of list) {
      nicknameAvatar(s, 64).then(
        (head) => {
          if (!current) return;
          setHeads((held) => {
            if (held.get(s.key) === head) return held;
            const next = new Map(held);
            next.set(s.key, head);
            return next;
          });
        },
        (e) => console.debug("[avatar] head failed", e),
      );
    }
    return () => {
      current = false;
    };
  }, [identities]);
  return heads;
}
