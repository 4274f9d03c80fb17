import type { NoticeKind } from "../../lib/shell/flows";

// The busy pill shown over the page while a long operation runs.
export function Busy({ text }: { text: string }) {
  return (
    <div className="busy" role="status">
      <span className="spinner" /> {text}
    </div>
  );
}

// The transient notice at the bottom of the window.
export function Notice({ text, kind }: { text: string; kind: NoticeKind }) {
  return (
    <div className={`toast ${kind}`} role={kind === "error" ? "alert" : "status"}>
      {text}
    </div>
  );
}

export function DropZone() {
  return <div className="drop-zone">Déposez le fichier pour l'ouvrir</div>;
}

// In place of a document whose engine has ended.
export function LostDocument({ onReopen }: { onReopen(): void }) {
  return (
    <div className="lost">
      <h2>Le moteur de ce document s'est arrêté.</h2>
      <p>Les autres documents ne sont pas touchés. Les modifications non enregistrées de celui-ci sont perdues.</p>
      <button type="button" onClick={onReopen}>
        Rouvrir le document
      </button>
    </div>
  );
}
