import { Minus, Search, Square, X } from "../ui/icons";
import { appWindow } from "../native";
import { onDragRegionMouseDown } from "./dragRegion";

interface TitleBarProps {
  searchOpen: boolean;
  onSearch: () => void;
}

const BUTTON = "flex h-7 w-10 items-center justify-center rounded-[10px] transition-colors duration-200";
const WINDOW_BUTTON = BUTTON + " text-text-secondary hover:bg-text/10 hover:text-text";

function report(op: string) {
  return (e: unknown) => console.error(op + " failed:", e);
}

export function TitleBar({ searchOpen, onSearch }: TitleBarProps) {
  return (
    <div
      data-drag-region
      data-testid="titlebar"
      onMouseDown={onDragRegionMouseDown}
      onDoubleClick={(e) => {
        if ((e.target as HTMLElement).hasAttribute("data-drag-region")) appWindow.toggleMaximize().catch(report("Maximize"));
      }}
      className="flex h-8 shrink-0 select-none items-center rounded-t-[7px] bg-sidebar pl-3"
    >
      <div data-drag-region className="flex flex-1 items-center self-stretch">
        <span data-drag-region className="text-xs font-normal text-text">
          Vendelo
        </span>
      </div>
      <div className="mr-1 flex items-center gap-0.5">
        <button
          type="button"
          title="Search"
          aria-label="Search"
          onClick={onSearch}
          className={BUTTON + (searchOpen ? " bg-primary/30 text-primary" : " text-text-secondary hover:bg-primary/20")}
        >
          <Search size={12} />
        </button>
        <button type="button" aria-label="Minimize" onClick={() => appWindow.minimize().catch(report("Minimize"))} className={WINDOW_BUTTON}>
          <Minus size={12} />
        </button>
        <button type="button" aria-label="Maximize" onClick={() => appWindow.toggleMaximize().catch(report("Maximize"))} className={WINDOW_BUTTON}>
          <Square size={11} />
        </button>
        <button
          type="button"
          aria-label="Close"
          onClick={() => appWindow.close().catch(report("Close"))}
          className={BUTTON + " text-text-secondary hover:bg-red-500/90 hover:text-white"}
        >
          <X size={12} />
        </button>
      </div>
    </div>
  );
}
