// Commands of the front end: the catalogue, how entries run, the native menu bar, the ribbon
// and the formatting toolbar, as data and pure logic for the views.

export * from "./iconNames";
export * from "./catalogue";
export * from "./states";
export * from "./run";
export * from "./menuModel";
export * from "./menuBar";
export * from "./ribbon";
export * from "./toolbar";
export * from "./styles";
export * from "./referencedIcons";
