// First: the main view's reads go out before the other modules are evaluated.
import "./startReads";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./index.css";
import { applyStoredTheme } from "./theme/themes";
import { applyPreset } from "./prefs/preset";
import { storagePreset } from "./native";
import { installContextMenuRule } from "./frame/contextMenu";
import { installIconFont } from "./ui/icons";
import { readParams } from "./frame/urlParams";
import { LanguageProvider } from "./i18n/LanguageContext";
import { MainPage } from "./main/MainPage";
import { LazyPartView, lazyPart } from "./ui/lazyPart";

// The installer window's page; the main window never evaluates it.
const installerPart = lazyPart(() => import("./installer/InstallerPage"));

applyPreset(storagePreset());
applyStoredTheme();
installContextMenuRule();
installIconFont();

const root = createRoot(document.getElementById("root")!);
// Rendered at once rather than in a later task: the first view's effects, which make the
// first commands, then run before the first paint, and the native side answers them while
// the page lays out and paints.
flushSync(() => {
  if (readParams(window.location.search).view === "installer") {
    root.render(<LazyPartView part={installerPart} wanted render={({ InstallerPage }) => <InstallerPage />} />);
  } else {
    root.render(
      <LanguageProvider>
        <MainPage />
      </LanguageProvider>,
    );
  }
});
