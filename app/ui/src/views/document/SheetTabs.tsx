// The spreadsheet's sheet tabs: one button per sheet, the current one marked. A click switches
// to that sheet, the current one included (the view then scrolls back to its top left).

export interface SheetTabsProps {
  names: readonly string[];
  current: number;
  onSelect(index: number): void;
}

export function SheetTabs({ names, current, onSelect }: SheetTabsProps) {
  return (
    <div className="sheet-tabs">
      {names.map((name, i) => (
        <button
          key={i}
          type="button"
          className={i === current ? "active" : undefined}
          onClick={() => onSelect(i)}
        >
          {name}
        </button>
      ))}
    </div>
  );
}
