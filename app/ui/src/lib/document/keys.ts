// Which key presses go to the engine as LibreOffice key events, and with which codes.
// Printable text is left to the hidden text input (the web view has already applied the
// keyboard layout and input method there); navigation and editing keys, function keys and
// shortcuts become a key event of `char` and `code`.

/** LibreOffice key codes and modifier bits. */
export const KEY = {
  NUM0: 256,
  A: 512,
  F1: 768,
  DOWN: 1024,
  UP: 1025,
  LEFT: 1026,
  RIGHT: 1027,
  HOME: 1028,
  END: 1029,
  PAGEUP: 1030,
  PAGEDOWN: 1031,
  RETURN: 1280,
  ESCAPE: 1281,
  TAB: 1282,
  BACKSPACE: 1283,
  SPACE: 1284,
  INSERT: 1285,
  DELETE: 1286,
  SHIFT: 4096,
  MOD1: 8192,
  MOD2: 16384,
  MOD3: 32768,
} as const;

/** What the mapping reads of a key-down event; a DOM KeyboardEvent fits. */
export interface KeyInput {
  key: string;
  code: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

/** A key event for the engine's "key" and "window_key" requests. */
export interface EngineKey {
  char: number;
  code: number;
}

const NAMED: Record<string, EngineKey> = {
  ArrowDown: { code: KEY.DOWN, char: 0 },
  ArrowUp: { code: KEY.UP, char: 0 },
  ArrowLeft: { code: KEY.LEFT, char: 0 },
  ArrowRight: { code: KEY.RIGHT, char: 0 },
  Home: { code: KEY.HOME, char: 0 },
  End: { code: KEY.END, char: 0 },
  PageUp: { code: KEY.PAGEUP, char: 0 },
  PageDown: { code: KEY.PAGEDOWN, char: 0 },
  Enter: { code: KEY.RETURN, char: 13 },
  NumpadEnter: { code: KEY.RETURN, char: 13 },
  Escape: { code: KEY.ESCAPE, char: 27 },
  Tab: { code: KEY.TAB, char: 9 },
  Backspace: { code: KEY.BACKSPACE, char: 8 },
  Insert: { code: KEY.INSERT, char: 0 },
  Delete: { code: KEY.DELETE, char: 0 },
};

const FUNCTION_KEY = /^F([1-9]|1[0-2])$/;
const LATIN_LETTER = /^[a-zA-Z]$/;
const PHYSICAL_LETTER = /^Key([A-Z])$/;
const PHYSICAL_DIGIT = /^Digit([0-9])$/;

function letterCode(letter: string): number {
  return KEY.A + letter.toUpperCase().charCodeAt(0) - 65;
}

/** The key event for a key-down, or null when the press is left to the text input. `mac`
 *  makes the command key the primary modifier and adds MOD3 for the control key. */
export function mapKey(e: KeyInput, mac = false): EngineKey | null {
  const primary = mac ? e.metaKey : e.ctrlKey;
  let mods = 0;
  if (e.shiftKey) mods |= KEY.SHIFT;
  if (primary) mods |= KEY.MOD1;
  if (e.altKey) mods |= KEY.MOD2;
  if (mac && e.ctrlKey) mods |= KEY.MOD3;

  const named = Object.hasOwn(NAMED, e.key) ? NAMED[e.key] : Object.hasOwn(NAMED, e.code) ? NAMED[e.code] : null;
  if (named) return { char: named.char, code: named.code | mods };

  const fn = FUNCTION_KEY.exec(e.key);
  if (fn) return { char: 0, code: (KEY.F1 + Number(fn[1]) - 1) | mods };

  const shortcut = primary || (mac && e.ctrlKey) || (e.altKey && !e.ctrlKey);
  if (!shortcut) return null;
  // Letters go by the layout's character, so Ctrl+Z is undo on AZERTY (where that key sits
  // at the QWERTY W); layouts without Latin letters fall back to the physical key.
  if (LATIN_LETTER.test(e.key)) return { char: 0, code: letterCode(e.key) | mods };
  const letter = PHYSICAL_LETTER.exec(e.code);
  if (letter) return { char: 0, code: letterCode(letter[1]) | mods };
  // Digits stay physical: on AZERTY they need shift, and Ctrl+1 must still be Ctrl+1.
  const digit = PHYSICAL_DIGIT.exec(e.code);
  if (digit) return { char: 0, code: (KEY.NUM0 + Number(digit[1])) | mods };
  if (e.key === " ") return { char: 32, code: KEY.SPACE | mods };
  return null;
}
