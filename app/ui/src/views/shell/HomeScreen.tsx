import { useEffect, useState } from "react";
import type { CorrectorStatus } from "../../lib/bridge";
import { kindIcon, kindsTable, kindTypes, productNames, recentsOfKind, tableEntry, typeIcon, type AppKind } from "../../lib/shell/kinds";
import { displayFolder, displayPath, fileName } from "../../lib/shell/paths";
import { errorText, PRODUCT_HOST, PRODUCT_SITE } from "../../lib/shell/texts";
import { useBridge } from "../bridgeContext";
import { Icon } from "../common/Icon";

export interface HomeScreenProps {
  app: AppKind;
  recents: readonly string[];
  onNew(type: string): void;
  onOpen(): void;
  onOpenPdf(): void;
  onOpenPath(path: string): void;
  onUlvoCorrect(): void;
  // Where a failure of the footer link is told.
  onMessage?(text: string, kind?: "info" | "error"): void;
}

function Card(props: { icon: React.ReactNode; label: string; line: string; className?: string; onClick(): void }) {
  return (
    <button type="button" className={props.className ?? "new-card"} onClick={props.onClick}>
      {props.icon}
      <span className="label">{props.label}</span>
      <span className="app">{props.line}</span>
    </button>
  );
}

export function correctorText(status: CorrectorStatus | null): string {
  if (!status?.enabledForUlvoOffice) return "Correction : correcteur intégré";
  return `Correction : UlvoCorrect ${status.version ?? ""}${status.options.enabled ? "" : " (désactivé)"}`;
}

// The home tab: cards to create a document or open a file, the kind's recent files and a
// footer with the proofreader's state.
export function HomeScreen(props: HomeScreenProps) {
  const { app } = props;
  const bridge = useBridge();
  const [status, setStatus] = useState<CorrectorStatus | null>(null);

  useEffect(() => {
    let live = true;
    bridge.ulvocorrect_status().then(
      (s) => live && setStatus(s),
      () => live && setStatus(null),
    );
    return () => {
      live = false;
    };
  }, [bridge]);

  const type = kindTypes[app];
  const product = productNames[app];
  const own = tableEntry(type);
  const recents = recentsOfKind(app, props.recents);

  const cards: React.ReactNode[] = [];
  if (app === "office") {
    for (const e of kindsTable) {
      if (e.blank === null) continue;
      cards.push(
        <Card key={e.kind} icon={<img src={e.icon} alt="" />} label={e.label} line={productNames[e.app]} onClick={() => props.onNew(e.kind)} />,
      );
    }
    cards.push(<Card key="pdf" icon={<img src="/icons/ulvopdf.svg" alt="" />} label="Lire un PDF" line="UlvoPDF" onClick={props.onOpenPdf} />);
  } else if (own && own.blank !== null) {
    cards.push(
      <Card key={own.kind} icon={<img src={own.icon} alt="" />} label={own.blank} line={productNames[own.app]} onClick={() => props.onNew(own.kind)} />,
    );
  }
  cards.push(
    <Card
      key="open"
      className="new-card open"
      icon={
        <span className="open-icon">
          <Icon name="open" size={44} />
        </span>
      }
      label={app === "pdf" ? "Ouvrir un PDF…" : "Ouvrir un fichier…"}
      line="Ctrl+O"
      onClick={props.onOpen}
    />,
  );

  const openSite = (e: React.MouseEvent) => {
    e.preventDefault();
    bridge.open_url({ url: PRODUCT_SITE }).catch((err) => props.onMessage?.(errorText(err), "error"));
  };

  return (
    <div className={`home app-${app}`}>
      {app === "office" ? (
        <img className="logo" src="/logo-light.svg" alt="UlvoOffice" />
      ) : (
        <h1 className="app-title">
          <img src={kindIcon(app)} alt="" />
          {product}
        </h1>
      )}
      <section>
        <h2>{app === "pdf" ? "Ouvrir" : "Nouveau"}</h2>
        <div className="new-grid">{cards}</div>
      </section>
      <section>
        <h2>Récents</h2>
        {recents.length === 0 ? (
          <p className="empty">Aucun document récent. Les fichiers ouverts apparaîtront ici.</p>
        ) : (
          <ul className="recents">
            {recents.map((path) => (
              <li key={path}>
                <button type="button" title={displayPath(path)} onClick={() => props.onOpenPath(path)}>
                  <img src={typeIcon(path)} alt="" />
                  <span className="name">{fileName(path)}</span>
                  <span className="path">{displayFolder(path)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <footer>
        {product} ·{" "}
        <a href={PRODUCT_SITE} rel="noreferrer" onClick={openSite}>
          {PRODUCT_HOST}
        </a>
        {app !== "pdf" && (
          <>
            {" · "}
            <button type="button" className="link" onClick={props.onUlvoCorrect}>
              {correctorText(status)}
            </button>
          </>
        )}
      </footer>
    </div>
  );
}
