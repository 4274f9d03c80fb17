// The application root view; its content arrives with the views.
export function App() {
  return <div className="app" />;
}
