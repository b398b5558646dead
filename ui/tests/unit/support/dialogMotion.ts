// Dialogs load their animated part on the first open, a moment later; components' tests
// look for a dialog as soon as it is opened, so the part is loaded before each test file.
// tests/unit/dialog.test.tsx checks the first open itself, on a fresh module.
import { loadDialogMotion } from "../../../src/ui/Dialog";

await loadDialogMotion();
