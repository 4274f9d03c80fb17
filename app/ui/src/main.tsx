import { createRoot } from "react-dom/client";
import { App } from "./App";
import { installErrorPanel } from "./errorPanel";
import "./style/app.css";

installErrorPanel();
const root = document.getElementById("root");
if (root) createRoot(root).render(<App />);
