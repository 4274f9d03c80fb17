// Over a document whose engine has left a request unanswered for a while: wait more, or end
// that engine (the document is then lost, the others are not touched).
export function Stalled({ onWait, onStop }: { onWait(): void; onStop(): void }) {
  return (
    <div className="stalled" role="alertdialog" aria-label="Le moteur ne répond pas">
      <h2>Le moteur de ce document ne répond pas.</h2>
      <p>
        Il n'a pas répondu depuis plusieurs secondes. Vous pouvez attendre encore, ou arrêter le document : ses modifications
        non enregistrées seront perdues. Les autres documents ne sont pas touchés.
      </p>
      <div className="buttons">
        <button type="button" onClick={onWait}>
          Attendre
        </button>
        <button type="button" className="primary" onClick={onStop}>
          Arrêter le document
        </button>
      </div>
    </div>
  );
}
