// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { ICON_PATHS } from "../../lib/icons/paths";
import { Icon } from "./Icon";

afterEach(cleanup);

function svgOf(node: ReactElement): SVGSVGElement {
  const { container } = render(node);
  const svg = container.querySelector("svg");
  if (!svg) throw new Error("no svg element");
  return svg;
}

describe("Icon", () => {
  it("draws the named path as a stroked outline in the text colour", () => {
    const svg = svgOf(<Icon name="save" />);
    expect(svg.getAttribute("width")).toBe("20");
    expect(svg.getAttribute("height")).toBe("20");
    expect(svg.getAttribute("viewBox")).toBe("0 0 20 20");
    expect(svg.getAttribute("fill")).toBe("none");
    expect(svg.getAttribute("stroke")).toBe("currentColor");
    expect(svg.getAttribute("stroke-width")).toBe("1.6");
    expect(svg.getAttribute("stroke-linecap")).toBe("round");
    expect(svg.getAttribute("stroke-linejoin")).toBe("round");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    const paths = svg.querySelectorAll("path");
    expect(paths).toHaveLength(1);
    expect(paths[0].getAttribute("d")).toBe(ICON_PATHS.save);
  });

  it.each([16, 22, 44])("scales to %i pixels with the same grid", (size) => {
    const svg = svgOf(<Icon name="zoomIn" size={size} />);
    expect(svg.getAttribute("width")).toBe(String(size));
    expect(svg.getAttribute("height")).toBe(String(size));
    expect(svg.getAttribute("viewBox")).toBe("0 0 20 20");
    expect(svg.getAttribute("stroke-width")).toBe("1.6");
  });

  it.each(["", "nothing", "toString"])("draws nothing for %j", (name) => {
    const svg = svgOf(<Icon name={name} />);
    expect(svg.getAttribute("width")).toBe("20");
    expect(svg.querySelector("path")?.getAttribute("d")).toBe("");
  });
});
