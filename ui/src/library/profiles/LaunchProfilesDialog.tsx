// Launch profiles of one item: named argument sets and working folders, kept in the page's storage.
import { Fragment, useEffect, useRef, useState } from "react";
import { Layers, Pencil, Play, Plus, Trash2 } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { deleteProfile, loadProfiles, newProfile, saveProfile, type LaunchProfile } from "../../prefs/profiles";
import { Dialog, DialogHeader } from "../../ui/Dialog";
import type { Item } from "../item";
import { launchItem } from "../launch";
import { commandLine, commandPieces, profileLaunchSettings } from "./profileLaunch";

/** How long a first click on a trash keeps the deletion armed. */
export const ARM_MS = 2000;

interface DialogProps {
  item: Item | null;
  open: boolean;
  onClose: () => void;
  onLaunched: () => void;
}

export function LaunchProfilesDialog({ item, open, onClose, onLaunched }: DialogProps) {
  const { t } = useLanguage();
  const [profiles, setProfiles] = useState<LaunchProfile[]>([]);
  const [editing, setEditing] = useState<LaunchProfile | null>(null);
  const [armed, setArmed] = useState<string | null>(null);
  const [openedFor, setOpenedFor] = useState<string | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const openKey = open && item ? item.id : null;
  if (openKey !== openedFor) {
    setOpenedFor(openKey);
    if (openKey !== null) {
      setProfiles(loadProfiles(openKey));
      setEditing(null);
      setArmed(null);
    }
  }

  useEffect(
    () => () => {
      for (const timer of timers.current) clearTimeout(timer);
    },
    [],
  );

  const reload = () => item && setProfiles(loadProfiles(item.id));

  // Escape first leaves an edit, then closes; it is handled here, ahead of the dialog's own.
  useEffect(() => {
    if (!open || !editing) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopImmediatePropagation();
        setEditing(null);
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [open, editing]);

  const onDelete = (profile: LaunchProfile) => {
    if (!item) return;
    if (armed === profile.id) {
      deleteProfile(item.id, profile.id);
      setArmed(null);
      reload();
      return;
    }
    setArmed(profile.id);
    // Whatever is armed when this runs is disarmed, also another profile armed meanwhile.
    timers.current.push(setTimeout(() => setArmed(null), ARM_MS));
  };

  const onLaunch = (profile: LaunchProfile) => {
    if (!item) return;
    launchItem(item, profileLaunchSettings(profile)).then(onLaunched, (e) => console.error("Launch failed:", e));
  };

  const onSave = () => {
    if (!editing || editing.name.trim() === "") return;
    saveProfile({ ...editing, name: editing.name.trim() });
    setEditing(null);
    reload();
  };

  return (
    <Dialog open={open && item !== null} onClose={onClose} width={520} label={t.launchProfiles}>
      {item && (
        <div data-testid="launch-profiles" className="flex max-h-[80vh] flex-col">
          <DialogHeader icon={<Layers size={20} />} title={t.launchProfiles} subtitle={item.name} onClose={onClose} closeLabel={t.packClose} />
          <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto p-5">
            {profiles.length === 0 && !editing && (
              <div data-testid="profiles-empty" className="py-6 text-center">
                <div className="text-sm text-text">{t.noLaunchProfiles}</div>
                <div className="text-xs text-text-secondary">{t.launchProfilesHint}</div>
              </div>
            )}
            {profiles.map((p) => (
              <ProfileRow
                key={p.id}
                profile={p}
                armed={armed === p.id}
                installPath={item.installPath}
                onEdit={() => setEditing({ ...p })}
                onDelete={() => onDelete(p)}
                onLaunch={() => onLaunch(p)}
              />
            ))}
            {editing && <ProfileEditor profile={editing} installPath={item.installPath} onChange={setEditing} onSave={onSave} onCancel={() => setEditing(null)} />}
          </div>
          <div className="flex items-center gap-2 border-t border-border px-5 py-3">
            {!editing && (
              <button
                type="button"
                data-testid="profile-add"
                onClick={() => setEditing(newProfile(item.id))}
                className="flex items-center gap-1.5 rounded-[10px] bg-primary/15 px-3 py-2 text-sm text-primary hover:bg-primary/25"
              >
                <Plus size={14} />
                {t.addLaunchProfile}
              </button>
            )}
            <button type="button" onClick={onClose} className="ml-auto rounded-[10px] px-4 py-2 text-sm text-text-secondary hover:bg-border/50">
              {t.packClose}
            </button>
          </div>
        </div>
      )}
    </Dialog>
  );
}

interface RowProps {
  profile: LaunchProfile;
  armed: boolean;
  installPath: string;
  onEdit: () => void;
  onDelete: () => void;
  onLaunch: () => void;
}

export function ProfileRow({ profile, armed, installPath, onEdit, onDelete, onLaunch }: RowProps) {
  const { t } = useLanguage();
  const small = "rounded-[8px] p-1.5 hover:bg-border/50";
  return (
    <div data-testid="profile-row" data-profile-id={profile.id} className="group flex items-center gap-3 rounded-[12px] border border-border px-3 py-2.5">
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-bold text-text">{profile.name}</div>
        <div data-testid="profile-command" className="truncate font-mono text-[11px] text-text-secondary">
          {commandLine(installPath, profile.args)}
        </div>
        {profile.workingDir !== "" && <div className="truncate font-mono text-[11px] text-text-muted">{"wd: " + profile.workingDir}</div>}
      </div>
      <div className="flex gap-0.5 opacity-0 group-hover:opacity-100">
        <button type="button" data-testid="profile-launch" title={t.launch} aria-label={t.launch} onClick={onLaunch} className={small + " text-primary"}>
          <Play size={14} />
        </button>
        <button type="button" data-testid="profile-edit" title={t.change} aria-label={t.change} onClick={onEdit} className={small + " text-text-secondary"}>
          <Pencil size={14} />
        </button>
        <button
          type="button"
          data-testid="profile-delete"
          data-armed={armed}
          title={armed ? t.dataConfirmDelete : t.deleteProfile}
          aria-label={armed ? t.dataConfirmDelete : t.deleteProfile}
          onClick={onDelete}
          className={small + (armed ? " bg-red-500 text-white hover:bg-red-500" : " text-text-secondary")}
        >
          <Trash2 size={14} />
        </button>
      </div>
    </div>
  );
}

interface EditorProps {
  profile: LaunchProfile;
  installPath: string;
  onChange: (p: LaunchProfile) => void;
  onSave: () => void;
  onCancel: () => void;
}

export function ProfileEditor({ profile, installPath, onChange, onSave, onCancel }: EditorProps) {
  const { t } = useLanguage();
  const field = "w-full rounded-[8px] border border-border bg-background px-2.5 py-1.5 text-sm text-text outline-none focus:border-primary";
  const label = "mb-1 block text-[11px] text-text-secondary";
  const column = "flex flex-col justify-end";
  return (
    <div data-testid="profile-editor" className="flex flex-col gap-3 rounded-[12px] border border-primary/30 bg-primary/5 p-3">
      <div className="grid grid-cols-2 gap-3">
        {/* A label of two lines (de, fr, ru) must not move its field below the other one. */}
        <label className={column}>
          <span className={label}>{t.profileName}</span>
          <input
            data-testid="profile-name"
            autoFocus
            value={profile.name}
            placeholder="Debug mode"
            onChange={(e) => onChange({ ...profile, name: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter") onSave();
            }}
            className={field}
          />
        </label>
        <label className={column}>
          <span className={label}>{t.launchArguments}</span>
          <input
            data-testid="profile-args"
            value={profile.args}
            placeholder="-debug -console"
            onChange={(e) => onChange({ ...profile, args: e.target.value })}
            className={field + " font-mono"}
          />
        </label>
      </div>
      <label>
        <span className={label}>Working Directory (optional)</span>
        <input
          data-testid="profile-workdir"
          value={profile.workingDir}
          placeholder="Leave empty to use exe directory"
          onChange={(e) => onChange({ ...profile, workingDir: e.target.value })}
          className={field + " font-mono"}
        />
      </label>
      <div>
        <span className={label}>{t.commandPreview}</span>
        {/* Lines end after a separator; a piece longer than a line is the only thing broken inside. */}
        <div data-testid="profile-preview" className="rounded-[8px] bg-background px-2.5 py-1.5 font-mono text-[11px] text-text-secondary [overflow-wrap:anywhere]">
          {commandPieces(commandLine(installPath, profile.args)).map((piece, i) => (
            <Fragment key={i}>
              {piece}
              <wbr />
            </Fragment>
          ))}
        </div>
      </div>
      <label className="flex items-center gap-2 text-sm text-text">
        <input type="checkbox" data-testid="profile-tile" checked={profile.showAsTile} onChange={(e) => onChange({ ...profile, showAsTile: e.target.checked })} />
        {t.showAsTile}
      </label>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel} className="rounded-[8px] px-3 py-1.5 text-sm text-text-secondary hover:bg-border/50">
          {t.cancel}
        </button>
        <button
          type="button"
          data-testid="profile-save"
          disabled={profile.name.trim() === ""}
          onClick={onSave}
          className="rounded-[8px] bg-primary px-3 py-1.5 text-sm font-bold text-white disabled:opacity-50"
        >
          {t.save}
        </button>
      </div>
    </div>
  );
}
