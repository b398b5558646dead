import { Fragment, useCallback, useRef, useState } from "react";
import { Check, ChevronDown } from "../ui/icons";
import type { CollectionChoice } from "./settingsModel";
import { useDismiss } from "../ui/useDismiss";

interface Props {
  choices: CollectionChoice[];
  label: string;
  value: string;
  onChange: (id: string) => void;
}

/** The default-collection drop-down: built-in choices, a separator, then the custom collections. */
export function CollectionPicker({ choices, label, value, onChange }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(box, close, { open });

  return (
    <div ref={box} className="relative">
      <button
        type="button"
        data-testid="default-collection-field"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex h-10 w-full items-center justify-between rounded-[10px] border border-border bg-background px-3 text-sm text-text"
      >
        <span className="truncate">{label}</span>
        <ChevronDown size={16} className={"text-text-secondary transition-transform " + (open ? "rotate-180" : "")} />
      </button>
      {open && (
        <div
          role="listbox"
          data-testid="default-collection-list"
          className="absolute left-0 right-0 top-11 z-10 max-h-[240px] overflow-y-auto rounded-[10px] border border-border bg-card py-1 shadow-xl"
        >
          {choices.map((c, i) => (
            <Fragment key={c.id}>
              {c.custom && !choices[i - 1]?.custom && <div role="separator" className="my-1 h-px bg-border" />}
              <button
                type="button"
                role="option"
                aria-selected={c.id === value}
                data-testid={"default-collection-" + c.id}
                onClick={() => {
                  onChange(c.id);
                  setOpen(false);
                }}
                className={
                  "flex w-full items-center justify-between px-3 py-2 text-left text-sm " + (c.id === value ? "bg-primary/10 text-primary" : "text-text hover:bg-border/50")
                }
              >
                <span className="truncate">{c.label}</span>
                {c.id === value && <Check size={14} />}
              </button>
            </Fragment>
          ))}
        </div>
      )}
    </div>
  );
}
