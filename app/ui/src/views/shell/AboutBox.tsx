import { kindIcon, productNames, type AppKind } from "../../lib/shell/kinds";
import { aboutCreditLine, aboutVersionLine, MAKER_NOTICE, PRODUCT_HOST } from "../../lib/shell/texts";

export function AboutBox({ kind, version, onClose }: { kind: AppKind; version: string; onClose(): void }) {
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div className="about" role="dialog" aria-label={`À propos d'${productNames[kind]}`} onClick={(e) => e.stopPropagation()}>
        {kind === "office" ? (
          <img src="/logo-light.svg" alt="UlvoOffice" />
        ) : (
          <div className="app-title">
            <img src={kindIcon(kind)} alt="" />
            {productNames[kind]}
          </div>
        )}
        <p>{aboutVersionLine(kind, version)}</p>
        <p>{aboutCreditLine(kind)}</p>
        <p className="muted">
          {MAKER_NOTICE} {PRODUCT_HOST}
        </p>
        <button type="button" onClick={onClose}>
          Fermer
        </button>
      </div>
    </div>
  );
}
