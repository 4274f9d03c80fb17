import { createRoot } from "react-dom/client";
import { App } from "./App";
import { installErrorPanel } from "./errorPanel";

installErrorPanel();
const root = document.getElementById("root");
if (root) createRoot(root).render(<App />);
