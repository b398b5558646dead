// One colour of a card's gradient: a swatch that opens the system picker and a hex text field.
import { isHexColor } from "../../theme/themes";
import { acceptsColorEdit } from "./placement";

interface Props {
  label: string;
  value: string;
  onChange: (value: string) => void;
  testId?: string;
}

export function GradientColorField({ label, value, onChange, testId }: Props) {
  return (
    <label data-testid={testId} className="flex flex-1 items-center gap-2">
      <input
        type="color"
        aria-label={label}
        value={isHexColor(value) ? value.toLowerCase() : "#000000"}
        onChange={(e) => onChange(e.target.value)}
        className="h-8 w-8 shrink-0 cursor-pointer rounded-[8px] border border-border bg-transparent p-0"
      />
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="text-[11px] text-text-secondary">{label}</span>
        <input
          type="text"
          value={value}
          maxLength={7}
          spellCheck={false}
          onChange={(e) => {
            // Anything but "#" and up to six hex digits is refused; the field keeps its text.
            if (acceptsColorEdit(e.target.value)) onChange(e.target.value);
          }}
          className="w-full rounded-[8px] border border-border bg-background px-2 py-1 font-mono text-xs text-text outline-none focus:border-primary"
        />
      </span>
    </label>
  );
}
