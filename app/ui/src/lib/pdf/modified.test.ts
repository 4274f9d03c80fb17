import { describe, expect, it } from "vitest";
import { ModifiedTracker } from "./modified";
import { StubDocument } from "./testing";

function setup() {
  const doc = new StubDocument();
  const heard: boolean[] = [];
  let blurs = 0;
  const tracker = new ModifiedTracker(
    (m) => heard.push(m),
    () => blurs++,
  );
  tracker.attach(doc);
  return { doc, heard, tracker, blurs: () => blurs };
}

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("modified flag", () => {
  it("follows the annotation storage", () => {
    const { doc, heard, tracker } = setup();
    expect(tracker.modified).toBe(false);
    doc.annotationStorage.change();
    doc.annotationStorage.change();
    expect(tracker.modified).toBe(true);
    // pdf.js resets by itself when the last change is removed.
    doc.annotationStorage.resetModified();
    expect(tracker.modified).toBe(false);
    expect(heard).toEqual([true, false]);
  });

  it("stays set when pdf.js resets the storage while making the bytes", async () => {
    const { doc, heard, tracker, blurs } = setup();
    doc.annotationStorage.change();
    const { bytes } = await tracker.bytes();
    expect(text(bytes)).toBe("%PDF-1.7 save 1");
    expect(blurs()).toBe(1);
    expect(tracker.modified).toBe(true);
    expect(heard).toEqual([true]);
  });

  it("clears once the bytes are written", async () => {
    const { doc, heard, tracker } = setup();
    doc.annotationStorage.change();
    const { revision } = await tracker.bytes();
    tracker.saved(revision);
    expect(tracker.modified).toBe(false);
    expect(heard).toEqual([true, false]);
    doc.annotationStorage.change();
    expect(heard).toEqual([true, false, true]);
  });

  it("stays set when a change comes while the bytes are made or written", async () => {
    const { doc, tracker } = setup();
    doc.autoFinish = false;
    doc.annotationStorage.change();
    const making = tracker.bytes();
    doc.annotationStorage.change(); // typed while pdf.js saves
    doc.finishSave();
    const { revision } = await making;
    tracker.saved(revision);
    expect(tracker.modified).toBe(true);

    doc.autoFinish = true;
    const again = await tracker.bytes();
    doc.annotationStorage.change(); // typed while the back end writes
    tracker.saved(again.revision);
    expect(tracker.modified).toBe(true);

    const last = await tracker.bytes();
    tracker.saved(last.revision);
    expect(tracker.modified).toBe(false);
  });

  it("keeps the flag when making the bytes fails", async () => {
    const { doc, tracker } = setup();
    doc.annotationStorage.change();
    doc.failWith = new Error("échec du worker");
    await expect(tracker.bytes()).rejects.toThrow("échec du worker");
    expect(tracker.modified).toBe(true);
  });

  it("refuses the bytes before a document is loaded, and after it is let go", async () => {
    const tracker = new ModifiedTracker(() => {});
    await expect(tracker.bytes()).rejects.toThrow("document non chargé");
    const doc = new StubDocument();
    tracker.attach(doc);
    tracker.detach();
    await expect(tracker.bytes()).rejects.toThrow("document non chargé");
    expect(doc.annotationStorage.onSetModified).toBeNull();
  });

  it("starts clear for each document it follows", () => {
    const { doc, tracker } = setup();
    doc.annotationStorage.change();
    const next = new StubDocument();
    tracker.attach(next);
    expect(tracker.modified).toBe(false);
    doc.annotationStorage.resetModified();
    next.annotationStorage.change();
    expect(tracker.modified).toBe(true);
    expect(doc.annotationStorage.onResetModified).toBeNull();
  });
});
