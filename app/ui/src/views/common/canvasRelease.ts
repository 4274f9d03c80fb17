// Canvases of the views give their pixels back as soon as they go, instead of at the page's
// next garbage collection: the web view frees a canvas's pixels when it is emptied.

import { useEffect, useState, type DependencyList, type RefObject } from "react";
import { releaseCanvas } from "../../lib/document/tileImage";

/** Empties the canvas `ref` holds when the component unmounts, or when one of `deps` changes
 *  (for a canvas that is shown only in some states). The canvas is read when the effect
 *  runs: React has cleared the ref by the time an unmounted component's effects end. */
export function useCanvasRelease(ref: RefObject<HTMLCanvasElement | null>, deps: DependencyList = []): void {
  useEffect(() => {
    const canvas = ref.current;
    return () => releaseCanvas(canvas);
    // The ref object itself never changes.
  }, deps);
}

/** The canvases a list renders, each kept once it was attached, so that those no longer in
 *  the page (the list shortened, or the whole component gone) are emptied. */
export function useCanvasList(deps: DependencyList = []): (canvas: HTMLCanvasElement | null) => void {
  const [made] = useState(() => new Set<HTMLCanvasElement>());
  useEffect(
    () => () => {
      for (const canvas of made) {
        if (canvas.isConnected) continue;
        releaseCanvas(canvas);
        made.delete(canvas);
      }
    },
    deps,
  );
  return (canvas) => void (canvas && made.add(canvas));
}
