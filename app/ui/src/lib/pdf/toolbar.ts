// Texts and icons of the PDF view's frame: toolbar buttons, fields, panels and status.

import type { IconName } from "../commands/iconNames";

export interface ToolbarButton {
  readonly icon: IconName;
  readonly title: string;
}

/** The toolbar's buttons by the PDF command (or application action) each one runs. */
export const TOOLBAR_BUTTONS = {
  sidebar: { icon: "sidebar", title: "Panneau latéral (F4)" },
  save: { icon: "save", title: "Enregistrer (Ctrl+S)" },
  print: { icon: "print", title: "Imprimer (Ctrl+P)" },
  prev: { icon: "prev", title: "Page précédente" },
  next: { icon: "next", title: "Page suivante" },
  zoomOut: { icon: "zoomOut", title: "Zoom arrière (Ctrl+−)" },
  zoomIn: { icon: "zoomIn", title: "Zoom avant (Ctrl++)" },
  rotateLeft: { icon: "rotateLeft", title: "Rotation à gauche" },
  rotateRight: { icon: "rotateRight", title: "Rotation à droite" },
  search: { icon: "search", title: "Rechercher (Ctrl+F)" },
  present: { icon: "present", title: "Mode présentation (F5)" },
} as const satisfies Record<string, ToolbarButton>;

export const VIEW_TEXTS = {
  pageField: "Numéro de page",
  zoomList: "Zoom",
  failed: "Impossible d'afficher ce PDF.",
  loading: "Ouverture du document…",
  readOnly: "Lecture seule",
  propertiesHeading: "Propriétés du document",
  close: "Fermer",
} as const;
