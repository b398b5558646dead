// The confirmation of an uninstall flow's plan; closed while the flow has none.
import { useLanguage } from "../../i18n/LanguageContext";
import { ConfirmDialog } from "./ConfirmDialog";
import { uninstallWording } from "./uninstallPlan";
import type { UninstallFlow } from "./useUninstallFlow";

export function UninstallConfirm({ flow }: { flow: UninstallFlow }) {
  const { t } = useLanguage();
  const w = flow.pending ? uninstallWording(t, flow.pending.item.name, flow.pending.plan) : null;
  return (
    <ConfirmDialog
      open={w !== null}
      title={w?.title ?? ""}
      body={w?.body ?? ""}
      detail={w?.detail}
      confirmLabel={w?.confirmLabel ?? ""}
      danger={w?.danger ?? true}
      busy={flow.busy}
      onConfirm={flow.confirm}
      onCancel={flow.cancel}
    />
  );
}
