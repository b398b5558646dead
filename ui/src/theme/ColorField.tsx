import { useEffect, useState } from "react";
import { acceptTypedColor, colorOnBlur } from "./themes";

interface Props {
  label: string;
  value: string;
  onCommit: (value: string) => void;
  testId?: string;
}

export function ColorField({ label, value, onCommit, testId }: Props) {
  const [text, setText] = useState(value.toUpperCase());
  useEffect(() => setText(value.toUpperCase()), [value]);

  return (
    <label className="flex items-center gap-2" data-testid={testId}>
      <input
        type="color"
        aria-label={label}
        value={/^#[0-9A-Fa-f]{6}$/.test(value) ? value.toLowerCase() : "#000000"}
        onChange={(e) => onCommit(e.target.value.toUpperCase())}
        className="h-7 w-7 shrink-0 cursor-pointer rounded-[10px] border border-border bg-transparent"
      />
      <span className="min-w-0 flex-1 break-words text-xs text-text-secondary">{label}</span>
      <input
        type="text"
        maxLength={7}
        value={text}
        onChange={(e) => {
          const accepted = acceptTypedColor(e.target.value);
          if (accepted !== null) setText(accepted);
        }}
        onBlur={() => {
          const result = colorOnBlur(text, value.toUpperCase());
          setText(result.text);
          if (result.commit && result.text !== value.toUpperCase()) onCommit(result.text);
        }}
        className="w-[84px] rounded-[10px] border border-border bg-background px-2 py-1 font-mono text-xs uppercase text-text outline-none focus:border-primary"
      />
    </label>
  );
}
