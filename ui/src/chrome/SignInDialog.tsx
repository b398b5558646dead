import { useEffect, useRef, useState } from "react";
import { AlertCircle, Globe, LogIn, X } from "../ui/icons";
import { errorText, invoke } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog } from "../ui/Dialog";
import { useOpenings } from "../ui/useOpenings";
import type { UserProfile } from "../session/sessionStore";

interface Props {
  open: boolean;
  onClose: () => void;
  onSuccess: (user: UserProfile) => void;
}

const FIELD = "w-full rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none placeholder:text-text-muted focus:border-primary";

export function SignInDialog({ open, onClose, onSuccess }: Props) {
  const { t } = useLanguage();
  const [identifier, setIdentifier] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const idField = useRef<HTMLInputElement>(null);
  // The latest callbacks, so a browser sign-in that outlives the dialog still reports.
  const latest = useRef({ onSuccess, onClose });
  latest.current = { onSuccess, onClose };

  useOpenings(open, () => {
    setIdentifier("");
    setPassword("");
    setError(null);
    setBusy(false);
  });
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => idField.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [open]);

  const run = async (request: () => Promise<UserProfile>) => {
    setBusy(true);
    setError(null);
    try {
      const user = await request();
      latest.current.onSuccess(user);
      latest.current.onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const canSubmit = identifier.trim() !== "" && password !== "" && !busy;
  const passwordSignIn = () => {
    if (identifier.trim() === "" || password === "" || busy) return;
    void run(() => invoke("auth_login", { credentials: { identifier: identifier.trim(), password } }));
  };
  const browserSignIn = () => void run(() => invoke("auth_pkce_login"));

  return (
    <Dialog open={open} onClose={onClose} width={400} label={t.signIn}>
      <div className="p-6">
        <div className="mb-5 flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-[12px] bg-primary text-white">
            <LogIn size={18} />
          </div>
          <div className="flex-1">
            <div className="text-base font-bold text-text">{t.signIn}</div>
            <div className="text-xs text-text-muted">Quorvane</div>
          </div>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded-[10px] p-1.5 text-text-muted hover:bg-border/50 hover:text-text">
            <X size={16} />
          </button>
        </div>
        <label className="mb-1 block text-xs text-text-secondary" htmlFor="signin-identifier">
          Email или username
        </label>
        <input
          id="signin-identifier"
          ref={idField}
          autoComplete="username"
          placeholder="name@example.com"
          value={identifier}
          onChange={(e) => setIdentifier(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && password !== "") passwordSignIn();
          }}
          className={FIELD}
        />
        <label className="mb-1 mt-3 block text-xs text-text-secondary" htmlFor="signin-password">
          {t.enterPassword}
        </label>
        <input
          id="signin-password"
          type="password"
          autoComplete="current-password"
          placeholder="••••••••"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") passwordSignIn();
          }}
          className={FIELD}
        />
        {error !== null && (
          <div role="alert" className="mt-3 flex items-start gap-2 rounded-[10px] bg-red-500/10 p-3 text-xs text-red-500">
            <AlertCircle size={14} className="mt-px shrink-0" />
            <span className="break-all">{error}</span>
          </div>
        )}
        <div className="mt-4 flex gap-2">
          <button
            type="button"
            disabled={busy}
            onClick={onClose}
            className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text-secondary hover:bg-border/50 disabled:opacity-50"
          >
            {t.cancel}
          </button>
          <button
            type="button"
            data-testid="signin-submit"
            disabled={!canSubmit}
            onClick={passwordSignIn}
            className="flex-1 rounded-[10px] bg-primary px-3 py-2 text-sm text-white disabled:opacity-50"
          >
            {busy ? "..." : t.signIn}
          </button>
        </div>
        <button
          type="button"
          disabled={busy}
          onClick={browserSignIn}
          className="mt-2 flex w-full items-center justify-center gap-2 rounded-[10px] border border-border px-3 py-2 text-sm text-text-secondary hover:bg-border/50 disabled:opacity-50"
        >
          <Globe size={14} />
          Sign in with Browser (OAuth)
        </button>
      </div>
    </Dialog>
  );
}
