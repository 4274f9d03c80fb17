// The page's one bridge to the back end, and the types of its commands and engine messages.
import { holdCommands, invoke, invokeRaw, listen } from "../../bridge/shell";
import { createBridge, type Bridge } from "./bridge";

export * from "./bridge";
export type * from "./generated/commands";
export type * from "./generated/engine";
export { CallbackNumber, CALLBACK_NAMES, ENGINE_REQUESTS } from "./generated/engine";
export { COMMANDS } from "./generated/commands";

export const bridge: Bridge = createBridge({ invoke, invokeRaw, listen, holdCommands });
