import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { Button, ClearButton, Modal, showsClearButton, TextInput, textColourOn } from "../../src/components";
import { render } from "../support/render";

describe("Button", () => {
  it("shows a spinner beside its content while loading and cannot be pressed", () => {
    const onClick = vi.fn();
    const host = render(<Button loading onClick={onClick}>Save</Button>);
    const button = host.querySelector("button")!;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.querySelector(".ui-spinner")).not.toBeNull();
    expect(button.textContent).toBe("Save");
    button.click();
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe("Modal", () => {
  it("ignores Escape, the backdrop and its close button while closing is disabled", () => {
    const onClose = vi.fn();
    render(<Modal open closeDisabled onClose={onClose} title="T">body</Modal>);
    act(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    (document.querySelector(".ui-modal-backdrop") as HTMLElement).click();
    (document.querySelector(".ui-modal-close") as HTMLButtonElement).click();
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector('[role="dialog"]')!.getAttribute("aria-labelledby")).toBe("ui-modal-title");
  });

  it("closes on Escape and the backdrop, not on a click inside", () => {
    const onClose = vi.fn();
    render(<Modal open onClose={onClose} title="T">body</Modal>);
    (document.querySelector(".ui-modal-body") as HTMLElement).click();
    expect(onClose).not.toHaveBeenCalled();
    (document.querySelector(".ui-modal-backdrop") as HTMLElement).click();
    act(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("draws nothing when closed", () => {
    expect(render(<Modal open={false} onClose={() => {}} />).innerHTML).toBe("");
  });
});

describe("clear buttons", () => {
  it.each([
    [{ type: "password", hasOnChange: true, value: "x" }, true],
    [{ type: "checkbox", hasOnChange: true, value: "x" }, false],
    [{ type: "checkbox", clearable: true, hasOnChange: true, value: "x" }, true],
    [{ type: "text", hasOnChange: false, value: "x" }, false],
    [{ type: "text", hasOnChange: true, value: "" }, false],
    [{ type: "text", hasOnChange: true, value: "x", readOnly: true }, false],
    [{ type: "text", hasOnChange: true, value: 0 }, true],
  ])("%o shows a clear button: %s", (props, want) => {
    expect(showsClearButton(props)).toBe(want);
  });

  it("clears through the ordinary change handler", () => {
    const onChange = vi.fn();
    const host = render(<TextInput value="abc" onChange={onChange} />);
    (host.querySelector(".ui-clear-button") as HTMLButtonElement).click();
    expect(onChange.mock.calls[0][0].target.value).toBe("");
    expect(onChange.mock.calls[0][0].currentTarget.value).toBe("");
  });

  it("shows the clear button for the number 0 and not when disabled", () => {
    expect(render(<ClearButton value={0} onClear={() => {}} />).querySelector("button")).not.toBeNull();
    expect(render(<ClearButton value="x" disabled onClear={() => {}} />).querySelector("button")).toBeNull();
  });
});

describe("textColourOn", () => {
  it("picks the text colour that stands out more from a player's accent", () => {
    const cases: Array<[string, string]> = [
      ["#0b1530", "#ffffff"], // the default accent
      ["#ffd700", "#000000"], // yellow
      ["#FFF", "#000000"],
      ["#22c55e", "#000000"], // a light green: black stands out more
      ["#1e90ff", "#000000"],
      ["#7c3aed", "#ffffff"],
      ["rgb(1, 2, 3)", "#ffffff"], // not a hex colour: white, as before
    ];
    for (const [accent, text] of cases) expect([accent, textColourOn(accent)]).toEqual([accent, text]);
  });
});
