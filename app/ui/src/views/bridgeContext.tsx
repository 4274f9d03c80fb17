import { createContext, useContext } from "react";
import { bridge, type Bridge } from "../lib/bridge";

// The bridge the views use: the page's own, or a fake one given by a test.
export const BridgeContext = createContext<Bridge>(bridge);

export function useBridge(): Bridge {
  return useContext(BridgeContext);
}
