import { afterEach, describe, expect, test } from "vitest";
import { useLayoutEffect } from "react";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { SignInDialog } from "../../src/chrome/SignInDialog";

afterEach(() => {
  cleanup();
  delete (window as { vendelo?: unknown }).vendelo;
});

// What the fields hold when the dialog's opening is first drawn, before any later work:
// a keystroke made from then on lands in exactly these fields.
const drawn: string[][] = [];
function Probe({ open }: { open: boolean }) {
  useLayoutEffect(() => {
    const field = (id: string) => (document.getElementById(id) as HTMLInputElement | null)?.value ?? "-";
    if (open) drawn.push([field("signin-identifier"), field("signin-password"), document.querySelector("[role=alert]")?.textContent ?? ""]);
  }, [open]);
  return null;
}

function Page({ open }: { open: boolean }) {
  return (
    <LanguageProvider>
      <SignInDialog open={open} onClose={() => {}} onSuccess={() => {}} />
      <Probe open={open} />
    </LanguageProvider>
  );
}

describe("SignInDialog", () => {
  test("reopened, it is drawn empty at once: no earlier name, password or error, and nothing wiped after", async () => {
    (window as { vendelo?: unknown }).vendelo = { invoke: () => Promise.reject("Invalid credentials") };
    const { rerender } = render(<Page open />);
    fireEvent.change(await screen.findByLabelText("Email или username"), { target: { value: "zed@x.test" } });
    fireEvent.change(screen.getByPlaceholderText("••••••••"), { target: { value: "pw" } });
    fireEvent.click(screen.getByTestId("signin-submit"));
    await screen.findByRole("alert");

    rerender(<Page open={false} />);
    drawn.length = 0;
    rerender(<Page open />);
    expect(drawn).toEqual([["", "", ""]]);
    // Typed straight after opening, the name stays.
    fireEvent.change(screen.getByLabelText("Email или username"), { target: { value: "amy" } });
    await new Promise((r) => setTimeout(r, 100));
    expect((screen.getByLabelText("Email или username") as HTMLInputElement).value).toBe("amy");
  });
});
