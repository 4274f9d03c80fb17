import { RootView } from "./views/shell/RootView";

// The application root view: the whole page of the window.
export function App() {
  return <RootView />;
}
