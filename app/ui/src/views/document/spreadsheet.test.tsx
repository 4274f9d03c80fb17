// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { SheetHeaders as Headers } from "../../lib/document/sheet";
import { FormulaBar, type FormulaBarProps } from "./FormulaBar";
import { SheetHeaders } from "./SheetHeaders";
import { SheetTabs } from "./SheetTabs";

afterEach(cleanup);

describe("header strips", () => {
  const headers: Headers = {
    columns: [
      { start: 0, end: 85, text: "A" },
      { start: 85, end: 170, text: "B" },
    ],
    rows: [
      { start: 0, end: 17, text: "1" },
      { start: 17, end: 34, text: "2" },
    ],
  };
  const boxes = (root: HTMLElement, strip: string) =>
    [...root.querySelectorAll<HTMLElement>(`.${strip} > div`)].map((b) => [b.textContent, b.style.left || b.style.top, b.style.width || b.style.height]);

  it("places each box from the document's edge and follows the scroll at once", () => {
    const r = render(<SheetHeaders headers={headers} scrollLeft={0} scrollTop={0} originX={0} />);
    expect(r.container.querySelector(".corner")).not.toBeNull();
    expect(boxes(r.container, "col-headers")).toEqual([["A", "0px", "85px"], ["B", "85px", "85px"]]);
    expect(boxes(r.container, "row-headers")).toEqual([["1", "0px", "17px"], ["2", "17px", "17px"]]);
    const b = r.container.querySelectorAll(".col-headers > div")[1];
    // Scrolled 100 pixels right and 10 down, before any new headers arrive.
    r.rerender(<SheetHeaders headers={headers} scrollLeft={100} scrollTop={10} originX={16} />);
    expect(boxes(r.container, "col-headers")).toEqual([["A", "-84px", "85px"], ["B", "1px", "85px"]]);
    expect(boxes(r.container, "row-headers")).toEqual([["1", "-10px", "17px"], ["2", "7px", "17px"]]);
    // Boxes are known by their labels: B keeps its element.
    expect(r.container.querySelectorAll(".col-headers > div")[1]).toBe(b);
  });

  it("shows empty strips without headers, and labels that repeat", () => {
    const r = render(<SheetHeaders headers={{ columns: [], rows: [] }} scrollLeft={0} scrollTop={0} originX={0} />);
    expect(r.container.querySelectorAll(".col-headers > *, .row-headers > *")).toHaveLength(0);
    const twice: Headers = { columns: [{ start: 0, end: 10, text: "" }, { start: 10, end: 20, text: "" }], rows: [] };
    r.rerender(<SheetHeaders headers={twice} scrollLeft={0} scrollTop={0} originX={0} />);
    expect(boxes(r.container, "col-headers")).toEqual([["", "0px", "10px"], ["", "10px", "10px"]]);
  });
});

describe("sheet tabs", () => {
  it("shows one tab per sheet, marks the current one and switches, to the current one too", () => {
    const picked: number[] = [];
    const r = render(<SheetTabs names={["Ventes", "Bilan <b>"]} current={1} onSelect={(i) => picked.push(i)} />);
    const tabs = [...r.container.querySelectorAll<HTMLButtonElement>(".sheet-tabs button")];
    expect(tabs.map((t) => [t.textContent, t.className])).toEqual([["Ventes", ""], ["Bilan <b>", "active"]]);
    fireEvent.click(tabs[0]);
    fireEvent.click(tabs[1]);
    expect(picked).toEqual([0, 1]);
  });
});

describe("formula bar", () => {
  function bar(initial: Partial<FormulaBarProps> = {}) {
    const log: unknown[] = [];
    let props: FormulaBarProps = {
      nameBox: "A1",
      formula: "",
      nameBoxSeq: 1,
      formulaSeq: 1,
      command: (uno, args) => log.push(["command", uno, args ?? null]),
      sendKey: (char, code) => log.push(["key", char, code]),
      focusReturn: () => log.push(["focus"]),
      ...initial,
    };
    const r = render(<FormulaBar {...props} />);
    const name = r.getByLabelText("Cellule") as HTMLInputElement;
    const formula = r.getByLabelText("Contenu de la cellule") as HTMLInputElement;
    return {
      log,
      name,
      formula,
      fx: r.container.querySelector(".fx")!.textContent,
      // An engine callback: the view's new texts and counts.
      engine(change: Partial<FormulaBarProps>) {
        props = { ...props, ...change };
        r.rerender(<FormulaBar {...props} />);
      },
      type(field: HTMLInputElement, text: string) {
        act(() => field.focus());
        fireEvent.change(field, { target: { value: text } });
      },
    };
  }

  it("Enter in the name box goes to the cell typed there", () => {
    const b = bar();
    expect([b.name.value, b.name.className, b.formula.className, b.fx]).toEqual(["A1", "namebox", "formula", "ƒx"]);
    b.type(b.name, " C7 ");
    fireEvent.keyDown(b.name, { key: "Enter" });
    expect(b.log).toEqual([["command", ".uno:GoToCell", { ToPoint: { type: "string", value: "C7" } }]]);
  });

  it("Enter in the formula input enters the text as typed, then presses Return", () => {
    const b = bar();
    b.type(b.formula, "=2+3");
    fireEvent.keyDown(b.formula, { key: "Enter" });
    expect(b.log).toEqual([
      ["command", ".uno:EnterString", { StringName: { type: "string", value: "=2+3" } }],
      ["key", 13, 1280],
    ]);
  });

  it("Escape in the formula input gives the keyboard back and sends nothing; the text stays until the engine's next", () => {
    const b = bar({ formula: "=A1" });
    b.type(b.formula, "=A1*2");
    fireEvent.keyDown(b.formula, { key: "Escape" });
    expect(b.log).toEqual([["focus"]]);
    expect(b.formula.value).toBe("=A1*2");
    act(() => b.formula.blur());
    b.engine({ formula: "=A1", formulaSeq: 2 });
    expect(b.formula.value).toBe("=A1");
  });

  it("keys of an input method's composition send nothing", () => {
    const b = bar();
    b.type(b.formula, "é");
    fireEvent.keyDown(b.formula, { key: "Enter", keyCode: 229 });
    fireEvent.keyDown(b.name, { key: "Enter", isComposing: true });
    expect(b.log).toEqual([]);
  });

  it("what the user is typing wins over the engine's callbacks while the field has the focus", () => {
    const b = bar();
    b.type(b.name, "D4");
    b.engine({ nameBox: "B2", nameBoxSeq: 2 });
    expect(b.name.value).toBe("D4");
    // The focus alone, without typing, lets the engine's text through.
    act(() => b.formula.focus());
    b.engine({ formula: "12", formulaSeq: 2 });
    expect(b.formula.value).toBe("12");
    b.type(b.formula, "=SOMME(");
    b.engine({ formula: "13", formulaSeq: 3 });
    expect(b.formula.value).toBe("=SOMME(");
    // The name box, edited but left, takes the engine's next text.
    b.engine({ nameBox: "B3", nameBoxSeq: 3 });
    expect(b.name.value).toBe("B3");
    // Once sent, the formula input takes the engine's next text though it keeps the focus.
    fireEvent.keyDown(b.formula, { key: "Enter" });
    expect(b.formula.value).toBe("=SOMME(");
    b.engine({ formula: "", formulaSeq: 4 });
    expect(b.formula.value).toBe("");
  });

  it("an unsent edit left behind gives way to the next callback, even one that repeats its text", () => {
    const b = bar({ nameBox: "A1" });
    b.type(b.name, "ZZ");
    act(() => b.name.blur());
    expect(b.name.value).toBe("ZZ");
    b.engine({ nameBox: "A1", nameBoxSeq: 2 });
    expect(b.name.value).toBe("A1");
  });
});
