import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { asciiOnly } from "./scripts/asciiOnly";
import { deferFunctionsPlugin } from "./scripts/deferFunctions";
import { encloseOnDemandPlugin } from "./scripts/encloseOnDemand";
import { iconFontPlugin } from "./scripts/iconFont";

// The shell serves dist/ from its own scheme and the page's own files are addressed
// by absolute paths ("/assets/...", "/games/...", "/sounds/..."), so base stays "/".
// One module script and one stylesheet: the asset table and index.html name exactly those.
export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), iconFontPlugin(), deferFunctionsPlugin(), encloseOnDemandPlugin(), asciiOnly()],
  server: { host: "127.0.0.1", port: 1430, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    chunkSizeWarningLimit: 2048,
    target: "es2022",
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
});
