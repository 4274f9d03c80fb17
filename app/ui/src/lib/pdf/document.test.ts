import { describe, expect, it } from "vitest";
import { dataFolders, loadFailureText, openDocument, type DocumentLibrary, type DocumentOptions, type PasswordRequest } from "./document";

const NEED = 1;
const INCORRECT = 2;
const SECRET = "sésame";

// A library whose document asks for a password until it is given SECRET, as pdf.js does:
// the first prompt with the reason NEED, each wrong answer prompts again with INCORRECT, and
// destroying the task while it waits fails the document with pdf.js's own text.
function stubLibrary(opts: { password?: boolean; fail?: Error } = {}) {
  const given: string[] = [];
  const options: DocumentOptions[] = [];
  let destroyed = 0;
  const lib: DocumentLibrary<string> = {
    PasswordResponses: { INCORRECT_PASSWORD: INCORRECT },
    getDocument(o) {
      options.push(o);
      let settle!: { resolve(v: string): void; reject(e: unknown): void };
      const promise = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
      const task = {
        onPassword: null as ((update: (p: string) => void, reason: number) => void) | null,
        promise,
        destroy: async () => {
          destroyed++;
          settle.reject(new Error("Worker was destroyed"));
        },
      };
      const ask = (reason: number) =>
        task.onPassword!((p) => {
          given.push(p);
          if (p === SECRET) settle.resolve("document");
          else queueMicrotask(() => ask(INCORRECT));
        }, reason);
      queueMicrotask(() => {
        if (opts.fail) settle.reject(opts.fail);
        else if (opts.password) ask(NEED);
        else settle.resolve("document");
      });
      return task;
    },
  };
  return { lib, given, options, destroyed: () => destroyed };
}

const folders = dataFolders("ulvo://localhost/index.html");
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("loading options", () => {
  it("builds absolute data folders from the page's address", () => {
    expect(folders).toEqual({
      cMapUrl: "ulvo://localhost/pdfjs/cmaps/",
      standardFontDataUrl: "ulvo://localhost/pdfjs/standard_fonts/",
      wasmUrl: "ulvo://localhost/pdfjs/wasm/",
      iccUrl: "ulvo://localhost/pdfjs/iccs/",
    });
    expect(dataFolders("http://127.0.0.1:5174/").wasmUrl).toBe("http://127.0.0.1:5174/pdfjs/wasm/");
  });

  it("opens the bytes with exactly the loading options, scripting never asked for", async () => {
    const { lib, options } = stubLibrary();
    const bytes = new Uint8Array([37, 80, 68, 70]);
    expect(await openDocument(lib, bytes, folders, () => {}).document).toBe("document");
    expect(options).toEqual([
      {
        data: bytes,
        cMapUrl: "ulvo://localhost/pdfjs/cmaps/",
        cMapPacked: true,
        standardFontDataUrl: "ulvo://localhost/pdfjs/standard_fonts/",
        wasmUrl: "ulvo://localhost/pdfjs/wasm/",
        iccUrl: "ulvo://localhost/pdfjs/iccs/",
        enableXfa: true,
      },
    ]);
  });

  it("parses in the worker lent, and gives it back once the document is destroyed", async () => {
    const { lib, options, destroyed } = stubLibrary();
    const worker = { name: "le travailleur de la page" };
    let givenBack = 0;
    const opened = openDocument(lib, new Uint8Array([37]), folders, () => {}, { worker, giveBack: () => void givenBack++ });
    await opened.document;
    expect(options[0]).toMatchObject({ worker, enableXfa: true });
    expect(Object.keys(options[0])).toHaveLength(8);
    expect(givenBack).toBe(0);
    const ending = opened.destroy();
    // Given back only once pdf.js has ended its work for the document, and once.
    expect(givenBack).toBe(0);
    await ending;
    await opened.destroy();
    expect([givenBack, destroyed()]).toEqual([1, 1]);
  });

  it("passes the library's failure text on", async () => {
    const { lib } = stubLibrary({ fail: new Error("Invalid PDF structure.") });
    await expect(openDocument(lib, new Uint8Array(), folders, () => {}).document).rejects.toThrow("Invalid PDF structure.");
  });
});

describe("password prompt", () => {
  function open(lib: DocumentLibrary<string>) {
    const prompts: Array<PasswordRequest | null> = [];
    const opened = openDocument(lib, new Uint8Array(), folders, (r) => prompts.push(r));
    const current = () => prompts.at(-1) ?? null;
    return { opened, prompts, current };
  }

  it("asks, asks again after wrong passwords without limit, and opens", async () => {
    const { lib, given } = stubLibrary({ password: true });
    const { opened, prompts, current } = open(lib);
    await tick();
    expect(current()?.retry).toBe(false);
    for (const wrong of ["", "a", "b"]) {
      current()!.submit(wrong);
      expect(current()).toBeNull();
      await tick();
      expect(current()?.retry).toBe(true);
    }
    current()!.submit(SECRET);
    expect(await opened.document).toBe("document");
    expect(given).toEqual(["", "a", "b", SECRET]);
    expect(prompts.filter((p) => p !== null)).toHaveLength(4);
    expect(current()).toBeNull();
  });

  it("ends with the protected-document text when cancelled", async () => {
    const { lib, destroyed } = stubLibrary({ password: true });
    const { opened, current } = open(lib);
    await tick();
    current()!.cancel();
    expect(current()).toBeNull();
    await expect(opened.document).rejects.toThrow("Ce document est protégé par un mot de passe.");
    expect(destroyed()).toBe(1);
  });

  it("counts only the first answer to a prompt", async () => {
    const { lib, given, destroyed } = stubLibrary({ password: true });
    const { opened, current } = open(lib);
    await tick();
    const prompt = current()!;
    prompt.submit(SECRET);
    prompt.submit("autre");
    prompt.cancel();
    expect(await opened.document).toBe("document");
    expect(given).toEqual([SECRET]);
    expect(destroyed()).toBe(0);
  });

  it("keeps a loading given up by its view from reaching the page's failure handler", async () => {
    const { lib } = stubLibrary({ password: true });
    const unhandled: unknown[] = [];
    const onUnhandled = (e: unknown) => unhandled.push(e);
    process.on("unhandledRejection", onUnhandled);
    try {
      const { opened } = open(lib);
      await tick();
      await opened.destroy();
      await tick();
      await tick();
    } finally {
      process.off("unhandledRejection", onUnhandled);
    }
    expect(unhandled).toEqual([]);
  });
});

describe("failure texts", () => {
  // pdf.js's exceptions carry their kind in `name`, as they come back from its worker.
  const pdfjs = (name: string, message: string) => Object.assign(new Error(message), { name });
  it.each([
    ["a back-end text", "/home/ana/a.pdf : Permission non accordée", "/home/ana/a.pdf : Permission non accordée"],
    ["a damaged file", pdfjs("InvalidPDFException", "Invalid PDF structure."), "Ce fichier PDF est invalide ou endommagé."],
    ["a format error", pdfjs("FormatError", "Bad FCHECK in flate stream"), "Ce fichier PDF est invalide ou endommagé."],
    ["unreadable content", pdfjs("ResponseException", "Unexpected server response (0)."), "Le contenu du fichier PDF n'a pas pu être lu."],
    ["a password refused", pdfjs("PasswordException", "No password given"), "Ce document est protégé par un mot de passe."],
    ["the cancelled prompt", new Error("Ce document est protégé par un mot de passe."), "Ce document est protégé par un mot de passe."],
    ["anything else", pdfjs("UnknownErrorException", "Something broke"), "Une erreur s'est produite pendant le chargement du PDF."],
    ["a failed module load", new TypeError("Importing a module script failed."), "Une erreur s'est produite pendant le chargement du PDF."],
    ["no failure object", null, "Une erreur s'est produite pendant le chargement du PDF."],
  ])("%s", (_what, failure, want) => {
    expect(loadFailureText(failure)).toBe(want);
  });
});
