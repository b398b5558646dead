import { useCallback, useRef, useState } from "react";
import { AnimatePresence, m } from "../ui/motion";
import { Check, ChevronDown } from "../ui/icons";
import { LANGUAGES, type LanguageCode } from "../i18n/languages";
import { useDismiss } from "../ui/useDismiss";

interface Props {
  value: LanguageCode;
  onChange: (code: LanguageCode) => void;
}

export function LanguagePicker({ value, onChange }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(box, close, { open });
  const current = LANGUAGES.find((l) => l.code === value) ?? LANGUAGES[0];

  return (
    <div ref={box} className="relative">
      <button
        type="button"
        data-testid="language-field"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex h-10 w-full items-center justify-between rounded-[10px] border border-border bg-background px-3 text-sm text-text"
      >
        <span>
          {current.nativeName} <span className="text-text-secondary">({current.name})</span>
        </span>
        <ChevronDown size={16} className={"text-text-secondary transition-transform " + (open ? "rotate-180" : "")} />
      </button>
      <AnimatePresence>
        {open && (
          <m.div
            role="listbox"
            data-testid="language-list"
            initial={{ opacity: 0, y: -6, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: -6, scale: 0.98 }}
            transition={{ duration: 0.16 }}
            className="absolute left-0 right-0 top-11 z-10 max-h-[300px] overflow-y-auto rounded-[10px] border border-border bg-card py-1 shadow-xl"
          >
            {LANGUAGES.map((l) => (
              <button
                key={l.code}
                type="button"
                role="option"
                aria-selected={l.code === value}
                data-testid={"language-" + l.code}
                onClick={() => {
                  onChange(l.code);
                  setOpen(false);
                }}
                className={
                  "flex w-full items-center justify-between px-3 py-2 text-left text-sm " + (l.code === value ? "bg-primary/10 text-primary" : "text-text hover:bg-border/50")
                }
              >
                <span>
                  {l.nativeName} <span className="text-xs text-text-secondary">({l.name})</span>
                </span>
                {l.code === value && <Check size={14} />}
              </button>
            ))}
          </m.div>
        )}
      </AnimatePresence>
    </div>
  );
}
