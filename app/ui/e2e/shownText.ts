// Whether the controls of a bar show their whole text, read off the screen. A drop-down's
// text is compared with the same text drawn beside it in the same font: the ink of the
// drop-down, its arrow left out, must be as wide as the ink of the reference. Buttons and
// captions must not overflow their box.
import { decodePng, inkColumns, inkRuns, type Box } from "./png";
import type { Program } from "./program";

// Which texts of a drop-down are looked at: all its options in turn, or the one it shows (lists
// whose texts come from the document, such as fonts).
export type Shown = "all" | "shown";

interface Round {
  // Per drop-down: its box and its reference's box, or null when it has no option of that rank.
  readonly pairs: ({ name: string; text: string; select: Box; reference: Box } | null)[];
  readonly more: boolean;
}

// Shows option `rank` of every drop-down matched (the shown one for "shown" lists) and the same
// texts in reference lines drawn over the bottom left of the page, in each drop-down's font.
function showRound(p: Program, selects: readonly [string, Shown][], rank: number): Promise<Round> {
  return p.session.execute<Round>(
    `const [selects, rank] = arguments;
     document.getElementById("__reference")?.remove();
     const lines = document.createElement("div");
     lines.id = "__reference";
     lines.style.cssText = "position:fixed;left:8px;bottom:40px;z-index:100000;display:flex;flex-direction:column;gap:6px;padding:6px;background:#fff";
     document.body.append(lines);
     const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
     const pairs = [];
     let more = false;
     for (const [css, shown] of selects) for (const s of document.querySelectorAll(css)) {
       const options = [...s.options].filter((o) => !o.hidden && o.text.trim() !== "");
       if (s.__shownIndex === undefined) s.__shownIndex = s.selectedIndex;
       const option = shown === "all" ? options[rank] : rank === 0 ? s.options[s.__shownIndex] : undefined;
       if (shown === "all" && rank + 1 < options.length) more = true;
       delete s.__roundIndex;
       if (!option || option.text.trim() === "") { pairs.push(null); continue; }
       s.selectedIndex = option.index;
       s.__roundIndex = option.index;
       const line = document.createElement("span");
       const cs = getComputedStyle(s);
       line.style.cssText = "white-space:pre;line-height:normal;align-self:flex-start";
       line.style.font = cs.font;
       line.style.color = cs.color;
       line.textContent = option.text;
       lines.append(line);
       pairs.push({ name: s.className, text: option.text, select: box(s), line });
     }
     return { more, pairs: pairs.map((q) => q && { name: q.name, text: q.text, select: q.select, reference: box(q.line) }) };`,
    selects,
    rank,
  );
}

// Whether every drop-down still shows the option the round gave it: the page may render a list
// again meanwhile (a state arriving), which puts back its own value.
function stillShown(p: Program, selects: readonly [string, Shown][]): Promise<boolean> {
  return p.session.execute<boolean>(
    `for (const [css] of arguments[0]) for (const s of document.querySelectorAll(css))
       if (s.__roundIndex !== undefined && s.selectedIndex !== s.__roundIndex) return false;
     return true;`,
    selects,
  );
}

function restore(p: Program, selects: readonly [string, Shown][]): Promise<unknown> {
  return p.session.execute(
    `document.getElementById("__reference")?.remove();
     for (const [css] of arguments[0]) for (const s of document.querySelectorAll(css))
       if (s.__shownIndex !== undefined) { s.selectedIndex = s.__shownIndex; delete s.__shownIndex; delete s.__roundIndex; }`,
    selects,
  );
}

// The width of the text's ink in a box; the last run of ink is the drop-down's arrow when
// `arrow` is set.
function inkWidth(columns: boolean[], arrow: boolean): number {
  const runs = inkRuns(columns);
  const text = arrow ? runs.slice(0, -1) : runs;
  return text.length === 0 ? 0 : text[text.length - 1][1] - text[0][0] + 1;
}

// The texts of the drop-downs matched that are cut, each as "class « text » : shown px sur whole".
export async function cutSelectTexts(p: Program, selects: readonly [string, Shown][]): Promise<string[]> {
  const cut: string[] = [];
  try {
    for (let rank = 0; ; rank++) {
      let round: Round;
      let picture: ReturnType<typeof decodePng>;
      for (let tries = 0; ; tries++) {
        round = await showRound(p, selects, rank);
        await p.session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
        picture = decodePng(await p.picture());
        if (await stillShown(p, selects)) break;
        if (tries === 20) throw new Error(`les listes changent sans cesse de valeur (rang ${rank})`);
      }
      for (const pair of round.pairs) {
        if (!pair) continue;
        // Inside the border, where the text and the arrow are drawn.
        const inner = { x: pair.select.x + 1, y: pair.select.y + 2, width: pair.select.width - 2, height: pair.select.height - 4 };
        const shown = inkWidth(inkColumns(picture, inner), true);
        const whole = inkWidth(inkColumns(picture, pair.reference), false);
        if (whole === 0) throw new Error(`référence vide pour « ${pair.text} »`);
        if (shown < whole - 1) cut.push(`${pair.name} « ${pair.text} » : ${shown} px sur ${whole}`);
      }
      if (!round.more) break;
    }
  } finally {
    await restore(p, selects);
  }
  return cut;
}

// Buttons and ribbon captions under `scope` whose content overflows their box.
export function overflowingTexts(p: Program, scope: string): Promise<string[]> {
  return p.session.execute<string[]>(
    `return [...document.querySelectorAll(arguments[0] + " button, " + arguments[0] + " .rb-label")]
       .filter((e) => e.getClientRects().length > 0 && (e.scrollWidth > e.clientWidth || e.scrollHeight > e.clientHeight))
       .map((e) => e.className + " « " + e.textContent + " » : " + e.scrollWidth + "×" + e.scrollHeight + " dans " + e.clientWidth + "×" + e.clientHeight);`,
    scope,
  );
}
