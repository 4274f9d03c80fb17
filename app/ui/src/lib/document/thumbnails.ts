// The slide and page pictures of the thumbnail panel, and when they are painted.
//
// Each picture is one whole part painted by the engine in a single "paint" request, 320
// image pixels wide. Paints share the engine with the tiles of the part being edited, so they
// are rationed: at most two in flight, the pictures in view first (the current part before
// the others), pictures out of view only once they are scrolled into view. A picture is
// painted again when the panel's version, the part's hash or the part size changes; what is
// queued always asks for the newest of these, so an older version is never painted after a
// newer one was asked for. A 200-slide deck thus costs two paints ahead of the tiles at most.

import { pixelsOf } from "./tileImage";
import type { PaintFn, PaintRequest } from "./tileRenderer";

export const THUMB_WIDTH = 320;
export const THUMB_PAINTS_IN_FLIGHT = 2;
/** The largest side of an image the engine paints, in pixels. */
export const MAX_PAINT_SIDE = 4096;

export interface PixelSize {
  readonly px_w: number;
  readonly px_h: number;
}

/** Halves upwards, as image sizes are brought to whole pixels. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

/** A twip size as the engine takes it: a whole number, at least 1. */
export function wholeTwips(t: number): number {
  return Number.isFinite(t) ? Math.max(1, Math.round(t)) : 1;
}

/** The size brought within the engine's limit, keeping its proportions; a size within the
 *  limit stays as it is. */
export function limitPaintSize(size: PixelSize): PixelSize {
  const side = Math.max(size.px_w, size.px_h);
  if (side <= MAX_PAINT_SIDE) return size;
  const f = MAX_PAINT_SIDE / side;
  return { px_w: Math.max(1, Math.floor(size.px_w * f)), px_h: Math.max(1, Math.floor(size.px_h * f)) };
}

/** The picture of a part of `width` × `height` twips: 320 pixels wide, the height in
 *  proportion. A part more than 12.8 times as tall as wide would pass the engine's limit; its
 *  picture is made narrower instead, 4096 pixels high. */
export function thumbnailSize(width: number, height: number): PixelSize {
  const w = Number.isFinite(width) ? Math.max(1, width) : 1;
  const h = Number.isFinite(height) ? height : 0;
  return limitPaintSize({ px_w: THUMB_WIDTH, px_h: Math.max(1, roundHalfUp((THUMB_WIDTH * h) / w)) });
}

/** The paint request of part `part`'s picture. */
export function thumbnailRequest(part: number, width: number, height: number): PaintRequest {
  const { px_w, px_h } = thumbnailSize(width, height);
  return { px_w, px_h, x: 0, y: 0, w: wholeTwips(width), h: wholeTwips(height), part };
}

/** A painted picture: straight RGBA, px_w × px_h × 4 bytes, rows from the top. */
export interface ThumbnailPicture {
  readonly part: number;
  readonly px_w: number;
  readonly px_h: number;
  readonly pixels: Uint8ClampedArray;
}

export interface ThumbnailSchedulerOptions {
  /** `doc_paint` of the document. */
  paint: PaintFn;
  /** A picture to put on its canvas. */
  onPicture: (picture: ThumbnailPicture) => void;
  /** A paint that failed; the picture keeps what it showed. Without a handler the failure is
   *  left unhandled, to reach the page's error panel. */
  onError?: (part: number, error: unknown) => void;
  maxInFlight?: number;
}

interface Picture {
  hash: string;
  visible: boolean;
  /** What its last paint was asked for, and that paint's number. */
  asked: string | null;
  seq: number;
}

export class ThumbnailScheduler {
  private readonly options: ThumbnailSchedulerOptions;
  private readonly maxInFlight: number;
  private pictures: Picture[] = [];
  private width = 1;
  private height = 1;
  private version = 0;
  private current = 0;
  private nextSeq = 1;
  private running = 0;
  private pumpQueued = false;
  private disposed = false;

  constructor(options: ThumbnailSchedulerOptions) {
    this.options = options;
    this.maxInFlight = Math.max(1, options.maxInFlight ?? THUMB_PAINTS_IN_FLIGHT);
  }

  /** Paints under way. */
  get inFlight(): number {
    return this.running;
  }

  /** The parts: one picture each, `hashes[i]` (when known) naming the slide shown at index i.
   *  A new hash at an index repaints that picture; new pictures count as out of view until
   *  the panel says otherwise. */
  setParts(count: number, hashes: readonly string[] = []): void {
    const n = Math.max(0, Math.floor(count));
    this.pictures.length = Math.min(this.pictures.length, n);
    for (let i = 0; i < n; i++) {
      const hash = hashes[i] ?? "";
      const pic = this.pictures[i];
      if (pic) pic.hash = hash;
      else this.pictures[i] = { hash, visible: false, asked: null, seq: 0 };
    }
    this.pump();
  }

  /** The part size in twips, the same for every part. */
  setSize(width: number, height: number): void {
    this.width = width;
    this.height = height;
    this.pump();
  }

  /** The panel's version: every increase repaints every picture as it comes into view. */
  setVersion(version: number): void {
    this.version = version;
    this.pump();
  }

  setCurrent(part: number): void {
    this.current = part;
    this.pump();
  }

  /** Whether the picture of `part` is in the panel's view. */
  setVisible(part: number, visible: boolean): void {
    const pic = this.pictures[part];
    if (!pic || pic.visible === visible) return;
    pic.visible = visible;
    this.pump();
  }

  /** No paint starts any more and answers still under way are dropped. */
  dispose(): void {
    this.disposed = true;
  }

  private wanted(pic: Picture): string {
    return `${this.version}|${pic.hash}|${this.width}x${this.height}`;
  }

  private due(part: number): boolean {
    const pic = this.pictures[part];
    return pic !== undefined && pic.visible && pic.asked !== this.wanted(pic);
  }

  private nextDue(): number {
    if (this.due(this.current)) return this.current;
    return this.pictures.findIndex((_, i) => this.due(i));
  }

  // Changes come in batches (the panel reports every picture that entered or left its view at
  // once), so the choice of what to paint waits until the batch is over.
  private pump(): void {
    if (this.pumpQueued) return;
    this.pumpQueued = true;
    queueMicrotask(() => {
      this.pumpQueued = false;
      this.startDue();
    });
  }

  private startDue(): void {
    while (!this.disposed && this.running < this.maxInFlight) {
      const part = this.nextDue();
      if (part < 0) return;
      this.start(part);
    }
  }

  private start(part: number): void {
    const pic = this.pictures[part];
    const seq = this.nextSeq++;
    pic.asked = this.wanted(pic);
    pic.seq = seq;
    this.running += 1;
    void this.paintOne(part, pic.hash, seq, thumbnailRequest(part, this.width, this.height));
  }

  private async paintOne(part: number, hash: string, seq: number, req: PaintRequest): Promise<void> {
    try {
      const pixels = pixelsOf(await this.options.paint(req));
      if (pixels.length !== req.px_w * req.px_h * 4) throw new Error("wrong picture size");
      // A newer paint of the picture was started, the picture is gone, or its index now shows
      // another slide: this answer would show the wrong thing.
      const pic = this.pictures[part];
      if (!this.disposed && pic && pic.seq === seq && pic.hash === hash) {
        this.options.onPicture({ part, px_w: req.px_w, px_h: req.px_h, pixels });
      }
    } catch (error) {
      if (this.disposed) return;
      if (this.options.onError) this.options.onError(part, error);
      else void Promise.reject(error);
    } finally {
      this.running -= 1;
      this.startDue();
    }
  }
}
