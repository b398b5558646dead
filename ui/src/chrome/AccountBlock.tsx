import { LogOut, User } from "../ui/icons";
import { invoke, siteUrl } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { displayName, profileUrl, sessionStore, signOut, type AuthSession } from "../session/sessionStore";

interface Props {
  session: AuthSession;
  onSignIn: () => void;
}

export function AccountBlock({ session, onSignIn }: Props) {
  const { t } = useLanguage();
  const signedIn = session.authenticated;
  const user = session.user;

  const open = () => {
    if (signedIn) invoke("open_url", { url: profileUrl(siteUrl(), user) }).catch(() => {});
    else onSignIn();
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-testid="account-block"
      title={signedIn ? t.openProfile : t.signIn}
      onClick={open}
      onKeyDown={(e) => {
        // Enter on the sign-out button inside is that button's own press, not the block's.
        if (e.key === "Enter" && e.target === e.currentTarget) open();
      }}
      className={"group flex cursor-pointer items-center gap-3 rounded-[14px] p-2 transition-colors " + (signedIn ? "hover:bg-primary/5" : "hover:bg-primary/10")}
    >
      <div className="relative shrink-0">
        <div className="flex h-10 w-10 items-center justify-center overflow-hidden rounded-full border border-border bg-border shadow-sm">
          {user?.avatarUrl ? <img src={user.avatarUrl} alt="User" className="h-full w-full object-cover" /> : <User size={20} className="text-text-muted" />}
        </div>
        <span
          className={"absolute bottom-0 right-0 h-2.5 w-2.5 rounded-full " + (signedIn ? "bg-online" : "bg-text-muted")}
          style={{ boxShadow: "0 0 0 1.5px var(--color-sidebar)" }}
        />
      </div>
      <div className="min-w-0 flex-1">
        <div data-testid="account-name" title={displayName(session)} className="truncate text-sm font-bold text-text">
          {displayName(session)}
        </div>
        <div data-testid="account-status" className={"text-[11px] " + (signedIn ? "text-online" : "text-text-muted")}>
          {signedIn ? t.online : t.signIn}
        </div>
      </div>
      {signedIn && (
        <button
          type="button"
          title={t.signOut}
          aria-label={t.signOut}
          onClick={(e) => {
            e.stopPropagation();
            void signOut(sessionStore);
          }}
          className="rounded-[10px] p-1.5 text-text-muted opacity-0 transition-opacity group-hover:opacity-100 hover:bg-red-500/10 hover:text-red-500"
        >
          <LogOut size={14} />
        </button>
      )}
    </div>
  );
}
