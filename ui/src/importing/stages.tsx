// Pieces the import, packing and archive dialogs share: the staged dialog (form, working, finished,
// failed), field labels, a folder button, the password field, the game-or-app choice and the run of
// the command.
import type { ReactNode } from "react";
import { AlertCircle, Check, FolderOpen, Gamepad2, Loader2, Monitor, type IconComponent } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { errorText } from "../native";
import { cardBackground } from "../library/card/GameCard";
import type { ItemKind } from "./importRules";

export const FIELD = "w-full rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none placeholder:text-text-muted focus:border-primary";

export function FieldLabel({ children }: { children: ReactNode }) {
  return <div className="mb-1.5 text-[12px] font-semibold uppercase tracking-wider text-text-secondary">{children}</div>;
}

function Working({ text, detail }: { text: string; detail?: string }) {
  return (
    <div data-testid="stage-working" className="flex flex-col items-center gap-3 py-8 text-center">
      <Loader2 size={36} className="animate-spin text-primary" />
      <div className="text-sm font-semibold text-text">{text}</div>
      {detail !== undefined && <div className="break-all text-[12px] text-text-muted">{detail}</div>}
    </div>
  );
}

function Finished({ title, detail }: { title: string; detail: string }) {
  return (
    <div data-testid="stage-done" className="flex flex-col items-center gap-3 py-6 text-center">
      <div className="flex h-14 w-14 items-center justify-center rounded-[14px] bg-green-500/15 text-green-500">
        <Check size={28} />
      </div>
      <div className="text-base font-semibold text-text">{title}</div>
      <div data-testid="stage-done-path" className="break-all font-mono text-[12px] text-text-muted">
        {detail}
      </div>
    </div>
  );
}

function Failed({ text }: { text: string }) {
  return (
    <div data-testid="stage-error" className="flex items-start gap-2 rounded-[10px] border border-red-500/30 bg-red-500/10 p-3 text-sm text-red-500">
      <AlertCircle size={16} className="mt-0.5 shrink-0" />
      <span data-testid="stage-error-text" className="break-words">
        {text}
      </span>
    </div>
  );
}

export function FolderButton({ testId, label, onClick }: { testId: string; label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      data-testid={testId}
      aria-label={label}
      title={label}
      onClick={onClick}
      className="flex shrink-0 items-center justify-center rounded-[10px] border border-border px-3 text-text-secondary hover:border-primary/40 hover:text-primary"
    >
      <FolderOpen size={16} />
    </button>
  );
}

interface StagedDialogProps {
  open: boolean;
  onClose: () => void;
  width: number;
  testId: string;
  /** "form", the working stage, "done" or "error". */
  stage: string;
  icon: IconComponent;
  title: string;
  subtitle: string;
  working: { text: string; detail?: string };
  done: { title: string; detail: string };
  error: string;
  onBack: () => void;
  /** The run button of the form. */
  run: { testId: string; label: string; enabled: boolean; onRun: () => void };
  /** The form. */
  children: ReactNode;
}

/** A dialog that fills in a form, runs one command and shows its working, finished or failed
 *  stage; Back after an error, Close once done (Cancel before), and the run button in the form. */
export function StagedDialog({ open, onClose, width, testId, stage, icon: Icon, title, subtitle, working, done, error, onBack, run, children }: StagedDialogProps) {
  const { t } = useLanguage();
  return (
    <Dialog open={open} onClose={onClose} width={width} label={title}>
      <div data-testid={testId} data-stage={stage} className="flex max-h-[85vh] flex-col">
        <DialogHeader icon={<Icon size={20} />} title={title} subtitle={subtitle} onClose={onClose} closeLabel={t.packClose} />
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-5">
          {stage === "form" ? children : stage === "done" ? <Finished {...done} /> : stage === "error" ? <Failed text={error} /> : <Working {...working} />}
        </div>
        <div className="flex items-center justify-end gap-2 border-t border-border px-5 py-4">
          {stage === "error" && (
            <button type="button" data-testid="stage-back" onClick={onBack} className="mr-auto rounded-[10px] px-3 py-2 text-sm text-text-secondary hover:bg-border/50">
              {t.packBack}
            </button>
          )}
          <button type="button" data-testid="stage-close" onClick={onClose} className="rounded-[10px] border border-border px-4 py-2 text-sm text-text hover:bg-border/40">
            {stage === "done" ? t.packClose : t.cancel}
          </button>
          {stage === "form" && (
            <button
              type="button"
              data-testid={run.testId}
              disabled={!run.enabled}
              onClick={run.onRun}
              className="flex items-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-sm font-semibold text-white disabled:cursor-not-allowed disabled:opacity-50"
            >
              <Icon size={15} />
              {run.label}
            </button>
          )}
        </div>
      </div>
    </Dialog>
  );
}

/** A labelled password field; Enter runs `onEnter` when given. */
export function PasswordField({
  label,
  testId,
  value,
  placeholder,
  onChange,
  onEnter,
}: {
  label: string;
  testId: string;
  value: string;
  placeholder: string;
  onChange: (value: string) => void;
  onEnter?: () => void;
}) {
  return (
    <div>
      <FieldLabel>{label}</FieldLabel>
      <input
        data-testid={testId}
        type="password"
        className={FIELD}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && onEnter) onEnter();
        }}
      />
    </div>
  );
}

/** GAME or APP, as two buttons side by side. */
export function TypePicker({
  value,
  onChange,
  gameLabel,
  appLabel,
  iconSize,
  testId,
}: {
  value: ItemKind;
  onChange: (kind: ItemKind) => void;
  gameLabel: string;
  appLabel: string;
  iconSize: number;
  testId: string;
}) {
  const kinds: [ItemKind, string, ReactNode][] = [
    ["GAME", gameLabel, <Gamepad2 key="g" size={iconSize} />],
    ["APP", appLabel, <Monitor key="a" size={iconSize} />],
  ];
  return (
    <div className="flex gap-2">
      {kinds.map(([kind, label, icon]) => (
        <button
          key={kind}
          type="button"
          data-testid={testId + kind}
          data-active={value === kind}
          onClick={() => onChange(kind)}
          className={
            "flex flex-1 items-center justify-center gap-2 rounded-[10px] border px-3 py-2 text-sm " +
            (value === kind ? "border-primary bg-primary text-white" : "border-border text-text hover:border-primary/40")
          }
        >
          {icon}
          {label}
        </button>
      ))}
    </div>
  );
}

/** Runs a dialog's command: its working stage, then "done", or "error" with the failure's text.
 *  An answer that arrives after the form was reset (`live` turned false) changes nothing. */
export async function runStage<W extends string>(
  working: W,
  live: () => boolean,
  setStage: (stage: W | "done" | "error") => void,
  setError: (text: string) => void,
  run: () => Promise<unknown>,
  describe: (reason: unknown) => string = errorText,
): Promise<void> {
  setStage(working);
  setError("");
  try {
    await run();
    if (live()) setStage("done");
  } catch (e) {
    if (live()) {
      setError(describe(e));
      setStage("error");
    }
  }
}

/** The twelve swatches, a gradient from the top colour down to the bottom one. */
export function Swatches({
  presets,
  value,
  size,
  onPick,
  testId,
}: {
  presets: readonly (readonly [string, string])[];
  value: readonly [string, string];
  size: number;
  onPick: (g: readonly [string, string]) => void;
  testId: string;
}) {
  return (
    <div className="flex flex-wrap gap-2">
      {presets.map((g, i) => {
        const selected = g[0] === value[0] && g[1] === value[1];
        return (
          <button
            key={i}
            type="button"
            data-testid={testId}
            data-selected={selected}
            aria-label={g[0] + " " + g[1]}
            onClick={() => onPick(g)}
            className={"rounded-[8px] " + (selected ? "outline outline-2 outline-offset-2 outline-primary" : "")}
            style={{ width: size, height: size, background: cardBackground(g) }}
          />
        );
      })}
    </div>
  );
}
