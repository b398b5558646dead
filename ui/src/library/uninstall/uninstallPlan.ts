// How the uninstall confirmation reads for a plan, and what confirming it does.
import type { TextTable } from "../../i18n/en";
import { withName } from "../../i18n/text";
import type { UninstallerInfo } from "../item";

export interface UninstallWording {
  title: string;
  body: string;
  /** The plan's display; none when the plan has no way to uninstall. */
  detail?: string;
  confirmLabel: string;
  danger: boolean;
  /** "hide" only hides the item: nothing of it is deleted. */
  action: "hide" | "uninstall";
}

export function uninstallWording(t: TextTable, name: string, plan: UninstallerInfo): UninstallWording {
  if (plan.method === "none") {
    return { title: t.noUninstallerTitle, body: withName(t.noUninstallerBody, name), confirmLabel: t.deleteFromInstaller, danger: false, action: "hide" };
  }
  const store = plan.method === "store";
  return {
    title: withName(t.uninstallTitle, name),
    body: store ? t.uninstallStoreBody : t.uninstallRunBody,
    detail: plan.display,
    confirmLabel: store ? t.delete : t.uninstall,
    danger: true,
    action: "uninstall",
  };
}
