import { describe, expect, it } from "vitest";
import { pageDecoder, pixelsOf, releaseImage, type TileImage } from "./tileImage";

class FakeImageData {
  constructor(
    public data: Uint8ClampedArray,
    public width: number,
    public height: number,
  ) {}
}

describe("pixelsOf", () => {
  it("views the answer's bytes without copying them", () => {
    const buffer = new ArrayBuffer(16);
    const bytes = new Uint8Array(buffer, 4, 8);
    const pixels = pixelsOf(bytes);
    expect(pixels.buffer).toBe(buffer);
    expect([pixels.byteOffset, pixels.length]).toEqual([4, 8]);
    expect(pixelsOf(buffer).buffer).toBe(buffer);
    const clamped = new Uint8ClampedArray(4);
    expect(pixelsOf(clamped)).toBe(clamped);
  });
});

describe("pageDecoder", () => {
  it("decodes into an image bitmap made from the bytes themselves", async () => {
    const made: FakeImageData[] = [];
    const options: unknown[] = [];
    const bitmap = { close() {} };
    const decode = pageDecoder({
      ImageData: FakeImageData as unknown as typeof ImageData,
      createImageBitmap: async (data, opts) => {
        made.push(data as unknown as FakeImageData);
        options.push(opts);
        return bitmap as unknown as ImageBitmap;
      },
    });
    const pixels = new Uint8ClampedArray(2 * 3 * 4);
    expect(await decode(pixels, 2, 3)).toBe(bitmap);
    expect(made[0].data).toBe(pixels);
    expect([made[0].width, made[0].height]).toEqual([2, 3]);
    // The alpha is left alone: the cheapest decode in the program's web view.
    expect(options).toEqual([{ premultiplyAlpha: "none" }]);
  });

  it("decodes without options, from then on, where the web view refuses them", async () => {
    const options: unknown[] = [];
    const decode = pageDecoder({
      ImageData: FakeImageData as unknown as typeof ImageData,
      createImageBitmap: async (_data, opts) => {
        options.push(opts);
        if (opts) throw new TypeError("unsupported");
        return {} as ImageBitmap;
      },
    });
    await decode(new Uint8ClampedArray(4), 1, 1);
    await decode(new Uint8ClampedArray(4), 1, 1);
    expect(options).toEqual([{ premultiplyAlpha: "none" }, undefined, undefined]);
  });

  it("puts the pixels into a canvas where bitmaps are not decoded", async () => {
    const put: unknown[] = [];
    class FakeOffscreen {
      constructor(
        public width: number,
        public height: number,
      ) {}
      getContext() {
        return { putImageData: (d: FakeImageData, x: number, y: number) => put.push([d.data, x, y]) };
      }
    }
    const decode = pageDecoder({
      ImageData: FakeImageData as unknown as typeof ImageData,
      OffscreenCanvas: FakeOffscreen as unknown as typeof OffscreenCanvas,
    });
    const pixels = new Uint8ClampedArray(4 * 4 * 4);
    const image = (await decode(pixels, 4, 4)) as unknown as FakeOffscreen;
    expect([image.width, image.height]).toEqual([4, 4]);
    expect(put).toEqual([[pixels, 0, 0]]);
  });

  it("fails each decode, not its making, where the page has no pixel images", async () => {
    const decode = pageDecoder({});
    await expect(decode(new Uint8ClampedArray(4), 1, 1)).rejects.toThrow();
  });
});

describe("releaseImage", () => {
  it("closes bitmaps and leaves other images alone", () => {
    let closed = 0;
    releaseImage({ close: () => closed++ } as unknown as TileImage);
    releaseImage({} as TileImage);
    releaseImage(null);
    expect(closed).toBe(1);
  });
});
