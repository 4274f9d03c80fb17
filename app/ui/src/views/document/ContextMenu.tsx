// The office library's context menu as a pop-up at the place of the press: the entries worth
// showing, their marks and sub-menus, placed inside the page, closed by a press outside it,
// Escape or the window losing the focus. Choosing an entry hands its UNO command to the view.

import { useEffect, useLayoutEffect, useMemo, useRef, type Ref } from "react";
import {
  commandOf,
  filterMenu,
  isEnabled,
  menuLabel,
  menuMark,
  placeMenu,
  placeSubmenu,
  watchMenuClose,
  type MenuEntry,
  type Placement,
  type Size,
} from "../../lib/document/contextMenu";

export interface ContextMenuProps {
  /** Page position of the press that opened it, CSS pixels. */
  x: number;
  y: number;
  items: readonly MenuEntry[];
  onCommand(command: string): void;
  onClose(): void;
}

function pageSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

// The size a menu takes when nothing limits its height.
function naturalSize(el: HTMLElement): Size {
  el.style.maxHeight = "";
  el.style.overflowY = "";
  const box = el.getBoundingClientRect();
  return { width: box.width, height: box.height };
}

function applyPlacement(el: HTMLElement, at: Placement): void {
  el.style.left = `${at.left}px`;
  el.style.top = `${at.top}px`;
  el.style.maxHeight = at.maxHeight === null ? "" : `${at.maxHeight}px`;
  el.style.overflowY = at.maxHeight === null ? "" : "auto";
}

// A sub-menu is placed when its row is entered: beside the row, kept inside the page by the
// menu's own rule. It is positioned against the page (not its row), so that a menu that
// scrolls does not cut it off; the style sheet still shows it only while its row is hovered.
function placeSubmenuOf(row: HTMLElement): void {
  const sub = row.querySelector<HTMLElement>(":scope > .ctx-submenu");
  if (!sub) return;
  sub.style.display = "flex";
  const size = naturalSize(sub);
  sub.style.display = "";
  const r = row.getBoundingClientRect();
  const at = placeSubmenu({ left: r.left, top: r.top, width: r.width, height: r.height }, size, pageSize());
  sub.style.position = "fixed";
  applyPlacement(sub, { ...at, left: r.left + at.left, top: r.top + at.top });
}

interface MenuListProps {
  entries: readonly MenuEntry[];
  sub?: boolean;
  onCommand(command: string): void;
  ref?: Ref<HTMLDivElement>;
}

function MenuList({ entries, sub, onCommand, ref }: MenuListProps) {
  return (
    <div ref={ref} className={sub ? "ctx-menu ctx-submenu" : "ctx-menu"} role="menu" onContextMenu={sub ? undefined : (e) => e.preventDefault()}>
      {entries.map((entry, i) => {
        if (entry.type === "separator") return <div key={i} className="ctx-sep" role="separator" />;
        const enabled = isEnabled(entry);
        if (entry.type === "menu") {
          return (
            <div
              key={i}
              className={enabled ? "ctx-item sub" : "ctx-item sub disabled"}
              role="menuitem"
              aria-haspopup="menu"
              aria-disabled={enabled ? undefined : true}
              onPointerEnter={(e) => placeSubmenuOf(e.currentTarget)}
            >
              <span className="check" />
              <span className="label">{menuLabel(entry)}</span>
              <span className="arrow">›</span>
              <MenuList entries={entry.menu ?? []} sub onCommand={onCommand} />
            </div>
          );
        }
        return (
          <button
            key={i}
            type="button"
            className="ctx-item"
            role="menuitem"
            disabled={!enabled}
            onClick={() => {
              const command = commandOf(entry);
              if (command) onCommand(command);
            }}
          >
            <span className="check">{menuMark(entry)}</span>
            <span className="label">{menuLabel(entry)}</span>
          </button>
        );
      })}
    </div>
  );
}

export function ContextMenu({ x, y, items, onCommand, onClose }: ContextMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  const entries = useMemo(() => filterMenu(items), [items]);

  // The latest close routine, for listeners registered once while the menu is shown.
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(
    () =>
      watchMenuClose(
        document,
        window,
        (target) => target instanceof Node && box.current?.contains(target) === true,
        () => close.current(),
      ),
    [],
  );

  // First at (x, y); once laid out, moved inside the page.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    applyPlacement(el, { left: x, top: y, maxHeight: null });
    applyPlacement(el, placeMenu(x, y, naturalSize(el), pageSize()));
  }, [x, y, entries]);

  return <MenuList ref={box} entries={entries} onCommand={onCommand} />;
}
