// Stand-ins for the component tests of the document view's parts: the 2D canvas and the
// intersection observer that jsdom lacks, and paints that the test answers one by one.
import { vi } from "vitest";

export interface Drawing {
  canvas: HTMLCanvasElement;
  op: "put" | "clear";
  width?: number;
  height?: number;
  /** The first pixel put, RGBA. */
  first?: number[];
}

/** Canvases whose 2D context records what is put on them. */
export function fakeCanvas() {
  const drawings: Drawing[] = [];
  class FakeImageData {
    constructor(
      readonly data: Uint8ClampedArray,
      readonly width: number,
      readonly height: number,
    ) {}
  }
  vi.stubGlobal("ImageData", FakeImageData);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    const ctx = {
      putImageData: (image: FakeImageData) =>
        drawings.push({ canvas, op: "put", width: image.width, height: image.height, first: [...image.data.slice(0, 4)] }),
      clearRect: () => drawings.push({ canvas, op: "clear" }),
      // Blank pixels, as a new canvas holds.
      getImageData: (_x: number, _y: number, w: number, h: number) => new FakeImageData(new Uint8ClampedArray(w * h * 4), w, h),
    };
    return ctx as unknown as CanvasRenderingContext2D;
  } as never);
  return drawings;
}

/** An IntersectionObserver the test drives: `show(elements, visible)` reports them. */
export function fakeIntersections() {
  const observers = new Set<{ targets: Set<Element>; callback: IntersectionObserverCallback }>();
  class FakeObserver {
    private readonly entry: { targets: Set<Element>; callback: IntersectionObserverCallback };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { targets: new Set(), callback };
      observers.add(this.entry);
    }
    observe(target: Element) {
      this.entry.targets.add(target);
    }
    unobserve(target: Element) {
      this.entry.targets.delete(target);
    }
    disconnect() {
      observers.delete(this.entry);
    }
  }
  vi.stubGlobal("IntersectionObserver", FakeObserver);
  return {
    show(elements: Element[], visible: boolean) {
      for (const o of observers) {
        const entries = elements
          .filter((e) => o.targets.has(e))
          .map((target) => ({ target, isIntersecting: visible }) as unknown as IntersectionObserverEntry);
        if (entries.length) o.callback(entries, o as unknown as IntersectionObserver);
      }
    },
    get observed() {
      return [...observers].reduce((n, o) => n + o.targets.size, 0);
    },
  };
}

export interface PaintCall {
  req: { px_w: number; px_h: number; x: number; y: number; w: number; h: number; part?: number };
  answer(fill?: number): void;
  fail(error?: unknown): void;
}

/** A doc_paint whose answers the test gives; `waiting` are the paints not answered yet. */
export function heldPaints() {
  const waiting: PaintCall[] = [];
  const all: PaintCall["req"][] = [];
  let most = 0;
  const handler = (args: Record<string, unknown>) =>
    new Promise<Uint8Array>((resolve, reject) => {
      const req = args.req as PaintCall["req"];
      all.push(req);
      const call: PaintCall = {
        req,
        answer: (fill = 200) => {
          waiting.splice(waiting.indexOf(call), 1);
          resolve(new Uint8Array(req.px_w * req.px_h * 4).fill(fill));
        },
        fail: (error = "rendu impossible") => {
          waiting.splice(waiting.indexOf(call), 1);
          reject(error);
        },
      };
      waiting.push(call);
      most = Math.max(most, waiting.length);
    });
  return {
    handler,
    waiting,
    all,
    get most() {
      return most;
    },
  };
}
