// Turning a tile's straight RGBA bytes into something a 2D context can draw. The decoder is
// a plain async function of (pixels, width, height), so the renderer does not care where or
// how it decodes.
//
// Measured in the program's own web view: a bitmap made on the page's thread with its alpha
// left as it is (premultiplyAlpha "none") costs the page least per tile. Asking the web view
// to premultiply costs about twice as much, and bitmaps decoded in workers cost the page as
// much again when they are drawn, besides slowing the first screenful. Tiles are opaque, so
// leaving the alpha alone changes no pixel.

/** A decoded tile. ImageBitmaps have `close`, which frees their pixels at once. */
export type TileImage = CanvasImageSource & { close?: () => void };

/** Straight RGBA, rows from the top, exactly width × height × 4 bytes. */
export type TileDecoder = (pixels: Uint8ClampedArray, width: number, height: number) => Promise<TileImage>;

/** The paint answer's bytes as clamped pixels, without copying them. */
export function pixelsOf(bytes: ArrayBuffer | ArrayBufferView): Uint8ClampedArray {
  if (bytes instanceof Uint8ClampedArray) return bytes;
  if (ArrayBuffer.isView(bytes)) return new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return new Uint8ClampedArray(bytes);
}

/** A canvas whose pixels can be given back. */
export interface SizedCanvas {
  width: number;
  height: number;
}

/** Frees a canvas's pixels now: the web view frees them when the canvas is sized to nothing,
 *  while a canvas that is only dropped keeps them until a garbage collection comes. */
export function releaseCanvas(canvas: SizedCanvas | null | undefined): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}

function isCanvas(image: TileImage): image is TileImage & SizedCanvas {
  return (
    (typeof HTMLCanvasElement !== "undefined" && image instanceof HTMLCanvasElement) ||
    (typeof OffscreenCanvas !== "undefined" && image instanceof OffscreenCanvas)
  );
}

/** Frees a tile image's pixels now: a bitmap is closed, a canvas emptied. */
export function releaseImage(image: TileImage | null | undefined): void {
  if (!image) return;
  if (image.close) image.close();
  else if (isCanvas(image)) releaseCanvas(image);
}

interface DecodeScope {
  ImageData?: typeof ImageData;
  createImageBitmap?: (image: ImageData, options?: ImageBitmapOptions) => Promise<ImageBitmap>;
  OffscreenCanvas?: typeof OffscreenCanvas;
  document?: Document;
}

const BITMAP_OPTIONS: ImageBitmapOptions = { premultiplyAlpha: "none" };

/** The decoder of this page: an ImageBitmap made from an ImageData over the bytes where the
 *  web view decodes bitmaps, else a canvas the pixels are put into. The ImageData wraps the
 *  bytes; the only copy is the one the web view makes into the drawable image. */
export function pageDecoder(scope: DecodeScope = globalThis as DecodeScope): TileDecoder {
  const { ImageData: Data, OffscreenCanvas: Offscreen, document: doc } = scope;
  if (!Data) return () => Promise.reject(new Error("ImageData unavailable"));
  const bitmap = scope.createImageBitmap?.bind(scope);
  if (bitmap) {
    // A web view that refuses the option still decodes without it.
    let options: ImageBitmapOptions | undefined = BITMAP_OPTIONS;
    return async (pixels, width, height) => {
      const data = new Data(pixels as Uint8ClampedArray<ArrayBuffer>, width, height);
      if (options) {
        try {
          return await bitmap(data, options);
        } catch {
          options = undefined;
        }
      }
      return bitmap(data);
    };
  }
  return async (pixels, width, height) => {
    const canvas = Offscreen ? new Offscreen(width, height) : doc!.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (!ctx) throw new Error("no 2D context");
    ctx.putImageData(new Data(pixels as Uint8ClampedArray<ArrayBuffer>, width, height), 0, 0);
    return canvas;
  };
}
