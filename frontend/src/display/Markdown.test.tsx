import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render } from "../testing/render";
import { Markdown, MarkdownLine } from "./Markdown";

const HOSTILE = [
  "Done. <img src=x onerror=alert(1)> <script>window.__ran = true</script>",
  "",
  "[run me](javascript:alert(2)) and [the report](https://example.org/report)",
].join("\n");

describe("Markdown replies", () => {
  let fake: FakeNative;
  afterEach(() => fake.uninstall());

  it("renders no element from raw HTML, keeps other schemes inert and opens web links through the shell", async () => {
    fake = installFakeNative({ "plugin:shell|open": { value: null } });
    const view = await render(<Markdown text={HOSTILE} />);
    const root = view.container;
    expect(root.querySelector("img, script")).toBeNull();
    expect((window as { __ran?: boolean }).__ran).toBeUndefined();

    const links = [...root.querySelectorAll("a")];
    expect(links.map((a) => a.getAttribute("href"))).toEqual(["https://example.org/report"]);
    expect(root.textContent).toContain("run me");

    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    await act(async () => links[0].dispatchEvent(click));
    expect(click.defaultPrevented).toBe(true);
    expect(fake.callsOf("plugin:shell|open")).toEqual([{ path: "https://example.org/report" }]);
    await view.unmount();
  });

  it("renders tables, lists and code", async () => {
    fake = installFakeNative();
    const view = await render(<Markdown text={"| a | b |\n|---|---|\n| 1 | 2 |\n\n- one\n\n`x`"} />);
    expect(view.container.querySelectorAll("td")).toHaveLength(2);
    expect(view.container.querySelector("li")?.textContent).toBe("one");
    expect(view.container.querySelector("code")?.textContent).toBe("x");
    await view.unmount();
  });
});

describe("Markdown as one line of text", () => {
  it.each([
    ["marks of emphasis and code", "**Done.** Sorted `12` files", "Done. Sorted 12 files"],
    ["a heading and a paragraph", "## Summary\n\nAll mail archived", "Summary All mail archived"],
    ["a list", "- one\n- two", "one two"],
    ["a link keeps its words only", "See [the report](https://example.org/r)", "See the report"],
    ["raw HTML tags are dropped", "Done <b>now</b>", "Done now"],
  ])("%s", async (_name, text, shown) => {
    const view = await render(<span data-testid="line"><MarkdownLine text={text} /></span>);
    const line = view.container.querySelector("span")!;
    expect(line.textContent?.replace(/\s+/g, " ").trim()).toBe(shown);
    expect(line.querySelector("a, b, script, h2, li, strong, code")).toBeNull();
    await view.unmount();
  });
});
