// The dialog that creates or edits a group: name, colour and the profiles in it.
import { useEffect, useRef, useState } from "react";
import type { ProfileSummary } from "../../bridge/generated";
import { Modal, TextInput } from "../../components";
import { useLanguage } from "../../state/contexts";
import { GROUP_COLORS, type GroupColor, type GroupDraft, type ProfileGroup } from "./logic";
import { ProfileAvatar } from "./ProfileAvatar";

export function GroupDialog({ editing, profiles, onCancel, onSave }: {
  editing: ProfileGroup | null;
  profiles: ProfileSummary[];
  onCancel(): void;
  onSave(draft: GroupDraft): void;
}) {
  const { t } = useLanguage();
  const [name, setName] = useState(editing?.name ?? "");
  const [color, setColor] = useState<GroupColor>(editing?.color ?? "purple");
  const [chosen, setChosen] = useState<string[]>(editing?.profileIds ?? []);
  const [pickerOpen, setPickerOpen] = useState(false);
  const picker = useRef<HTMLDivElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => nameField.current?.focus(), []);
  useEffect(() => {
    if (!pickerOpen) return;
    const onDown = (e: PointerEvent) => {
      if (!picker.current?.contains(e.target as Node)) setPickerOpen(false);
    };
    document.addEventListener("pointerdown", onDown);
    return () => document.removeEventListener("pointerdown", onDown);
  }, [pickerOpen]);

  const toggle = (id: string) => setChosen((c) => (c.includes(id) ? c.filter((x) => x !== id) : [...c, id]));
  return (
    <Modal
      open
      title={editing ? t("modpacks.groups.editTitle") : t("modpacks.groups.createTitle")}
      onClose={onCancel}
      closeLabel={t("modpacks.groups.cancel")}
      footer={
        <>
          <button type="button" className="ui-button ui-button-secondary ui-button-md interactive-press" onClick={onCancel}>
            {t("modpacks.groups.cancel")}
          </button>
          <button type="button" className="ui-button ui-button-primary ui-button-md accent-bg interactive-press" onClick={() => onSave({ name, color, profileIds: chosen })}>
            {editing ? t("modpacks.groups.save") : t("modpacks.groups.create")}
          </button>
        </>
      }
    >
      <div className="mp-form">
        <label className="mp-field">
          <span className="ui-meta">{t("modpacks.groups.nameLabel")}</span>
          <TextInput ref={nameField} value={name} placeholder={t("modpacks.groups.namePlaceholder")} onChange={(e) => setName(e.target.value)} />
        </label>
        <div className="mp-field">
          <span className="ui-meta">{t("modpacks.groups.colorLabel")}</span>
          <div className="mp-colors" role="group">
            {GROUP_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                className={`mp-color mp-group-${c} ${color === c ? "is-on" : ""}`}
                aria-pressed={color === c}
                aria-label={t(`modpacks.groups.color.${c}`)}
                title={t(`modpacks.groups.color.${c}`)}
                onClick={() => setColor(c)}
              >
                <span className="mp-group-dot" />
              </button>
            ))}
          </div>
        </div>
        <div className="mp-field mp-dropdown-wrap" ref={picker}>
          <span className="ui-meta">{t("modpacks.groups.profilesLabel")}</span>
          <button type="button" className="glass-control mp-dropdown" onClick={() => setPickerOpen((o) => !o)}>
            {chosen.length ? t("modpacks.groups.profilesSelected", { count: chosen.length }) : t("modpacks.groups.profilesPlaceholder")}
          </button>
          {pickerOpen ? (
            <div className="glass-popover mp-dropdown-list custom-scrollbar">
              {profiles.length === 0 ? <div className="ui-meta mp-dropdown-empty">{t("modpacks.list.empty")}</div> : null}
              {profiles.map((p) => (
                <label key={p.id} className="mp-pick-row">
                  <input type="checkbox" className="accent-checkbox" checked={chosen.includes(p.id)} onChange={() => toggle(p.id)} />
                  <ProfileAvatar profile={p} className="mp-avatar mp-avatar-sm" />
                  <span className="ui-body">{p.name}</span>
                </label>
              ))}
            </div>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}
