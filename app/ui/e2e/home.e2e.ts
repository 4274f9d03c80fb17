// The home screen of each kind in the real window: its cards, its footer, the window title;
// screenshots for people to look at.
import { afterEach, describe, expect, test } from "vitest";
import { settled } from "./pages";
import { Program } from "./program";
import { until } from "./view";

let program: Program | null = null;
afterEach(async () => {
  await program?.stop();
  program = null;
});

interface HomeView {
  heading: string[];
  cards: string[];
  footer: string;
  homeTab: string;
  classes: string;
}

async function homeView(p: Program): Promise<HomeView> {
  await p.waitFor(".home .new-card.open");
  // The proofreader's state has answered once the footer's button reads it.
  await p.poll("!document.querySelector('.home footer .link') || document.querySelector('.home footer .link').textContent.includes('Correction : ')");
  return p.session.execute<HomeView>(`
    const home = document.querySelector('.home');
    return {
      heading: [...home.querySelectorAll('h2')].map((h) => h.textContent),
      cards: [...home.querySelectorAll('.new-card')].map((c) => c.querySelector('.label').textContent + ' / ' + c.querySelector('.app').textContent),
      footer: home.querySelector('footer').textContent,
      homeTab: document.querySelector('.tab-home').textContent + ' ' + document.querySelector('.tab-home img').getAttribute('src'),
      classes: document.querySelector('.app').className + ' | ' + home.className,
    };`);
}

describe("home screens", () => {
  test.each<[string, string, string[], string]>([
    [
      "office",
      "UlvoOffice",
      [
        "Document texte / UlvoWriter",
        "Classeur / UlvoSheet",
        "Présentation / UlvoPresent",
        "Dessin / UlvoDraw",
        "Lire un PDF / UlvoPDF",
        "Ouvrir un fichier… / Ctrl+O",
      ],
      "Nouveau",
    ],
    ["writer", "UlvoWriter", ["Document vierge / UlvoWriter", "Ouvrir un fichier… / Ctrl+O"], "Nouveau"],
    ["pdf", "UlvoPDF", ["Ouvrir un PDF… / Ctrl+O"], "Ouvrir"],
  ])("%s", async (kind, product, cards, first) => {
    program = await Program.start({ args: ["--app", kind] });
    const view = await homeView(program);
    expect(view.heading).toEqual([first, "Récents"]);
    expect(view.cards).toEqual(cards);
    expect(view.homeTab).toBe(`Accueil /icons/ulvo${kind}.svg`);
    expect(view.classes).toBe(`app app-${kind} | home app-${kind}`);
    expect(view.footer).toContain(`${product} · office.pelmora.fr`);
    if (kind === "pdf") expect(view.footer).not.toContain("Correction");
    else expect(view.footer).toMatch(/Correction : (correcteur intégré|UlvoCorrect)/);
    expect(await program.bodyText()).toContain("Aucun document récent. Les fichiers ouverts apparaîtront ici.");
    // The header: the wordmark for the suite, the kind's icon and name for the others.
    const header = await program.session.execute<string>(
      `const h = document.querySelector('.home > .logo, .home > .app-title');
       return h.tagName + ' ' + (h.getAttribute('src') || h.querySelector('img').getAttribute('src') + ' ' + h.textContent);`,
    );
    expect(header).toBe(kind === "office" ? "IMG /logo-light.svg" : `H1 /icons/ulvo${kind}.svg ${product}`);
    // Pictures compiled into the program load.
    expect(await program.poll("[...document.images].every((i) => i.complete && i.naturalWidth > 0)")).toBe(true);
    // The page titles the window once it knows its kind.
    expect(await until(program, "titre", () => program!.call("shell/window/title"), (t) => t === product)).toBe(product);
    await settled(program);
    await program.screenshot(`home-${kind}`);
  });
});
