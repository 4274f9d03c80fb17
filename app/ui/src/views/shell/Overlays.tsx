import { useEffect, useState } from "react";
import type { NoticeKind } from "../../lib/shell/flows";

// How long a work that can be given up runs before the busy pill offers "Annuler".
export const CANCEL_AFTER_MS = 3000;

// The busy pill shown over the page while a long operation runs; with `onCancel`, it offers
// to give the work up once it has lasted CANCEL_AFTER_MS.
export function Busy({ text, onCancel }: { text: string; onCancel?: () => void }) {
  const [offer, setOffer] = useState(false);
  useEffect(() => {
    if (!onCancel) return;
    const timer = setTimeout(() => setOffer(true), CANCEL_AFTER_MS);
    return () => clearTimeout(timer);
  }, [onCancel]);
  return (
    <div className="busy" role="status">
      <span className="spinner" /> {text}
      {offer && onCancel && (
        <button type="button" onClick={onCancel}>
          Annuler
        </button>
      )}
    </div>
  );
}

export interface NoticeShown {
  readonly id: number;
  readonly text: string;
  readonly kind: NoticeKind;
}

// The transient notices at the bottom of the window, the newest last.
export function Notices({ shown }: { shown: readonly NoticeShown[] }) {
  if (shown.length === 0) return null;
  return (
    <div className="toasts">
      {shown.map((n) => (
        <div key={n.id} className={`toast ${n.kind}`} role={n.kind === "error" ? "alert" : "status"}>
          {n.text}
        </div>
      ))}
    </div>
  );
}

export function DropZone() {
  return <div className="drop-zone">Déposez le fichier pour l'ouvrir</div>;
}

const lostUntitled =
  "Il ne peut plus être enregistré et n'a jamais été enregistré sur le disque : « Rouvrir le document » ouvre un document vide.";
const lostSaved = (path: string) =>
  "Il ne peut plus être enregistré depuis cet onglet. Pour le retrouver, rouvrez-le depuis le disque : " +
  `« Rouvrir le document » ouvre sa dernière version enregistrée, ${path}.`;

// In place of a document whose engine has ended: what is lost, and how to get the file back.
export function LostDocument({ path, untitled, onReopen }: { path: string; untitled: boolean; onReopen(): void }) {
  return (
    <div className="lost">
      <h2>Le moteur de ce document s'est arrêté.</h2>
      <p>Les autres documents ne sont pas touchés. Les modifications non enregistrées de celui-ci sont perdues.</p>
      <p>{untitled ? lostUntitled : lostSaved(path)}</p>
      <button type="button" onClick={onReopen}>
        Rouvrir le document
      </button>
    </div>
  );
}
