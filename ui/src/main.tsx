import { createRoot } from "react-dom/client";
import "./index.css";
import { applyStoredTheme } from "./theme/themes";
import { applyPreset } from "./prefs/preset";
import { storagePreset } from "./native";
import { installContextMenuRule } from "./frame/contextMenu";
import { readParams } from "./frame/urlParams";
import { InstallerPage } from "./frame/InstallerPage";
import { LanguageProvider } from "./i18n/LanguageContext";
import { MainPage } from "./main/MainPage";

applyPreset(storagePreset());
applyStoredTheme();
installContextMenuRule();

const root = createRoot(document.getElementById("root")!);
if (readParams(window.location.search).view === "installer") {
  root.render(<InstallerPage />);
} else {
  root.render(
    <LanguageProvider>
      <MainPage />
    </LanguageProvider>,
  );
}
