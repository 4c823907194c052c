import { describe, expect, it } from "vitest";
import html from "../../index.html?raw";

// The page document as the build takes it; the content-security policy admits no inline code.
const tags = [...html.matchAll(/<([a-z]+)\b([^>]*)>/gi)].map(([, name, attrs]) => ({ name: name.toLowerCase(), attrs }));
const attr = (attrs: string, name: string) => new RegExp(`\\b${name}="([^"]*)"`).exec(attrs)?.[1];

describe("page document", () => {
  it("carries no inline style or script", () => {
    expect(tags.filter((t) => /\bstyle=/.test(t.attrs) || t.name === "style")).toEqual([]);
    expect(tags.filter((t) => t.name === "script" && !attr(t.attrs, "src"))).toEqual([]);
    expect(html).not.toMatch(/<script\b[^>]*>[^<]+<\/script>/);
  });

  it("holds the head in its order and one empty root", () => {
    const head = tags
      .slice(0, tags.findIndex((t) => t.name === "body"))
      .filter((t) => t.name === "link" || t.name === "title" || attr(t.attrs, "name"))
      .map((t) => attr(t.attrs, "rel") ?? attr(t.attrs, "name") ?? t.name);
    // No web font from an outside service: the page's own policy would refuse it, and the page
    // takes nothing from outside.
    expect(head).toEqual(["icon", "viewport", "title"]);
    expect(html).not.toMatch(/https?:\/\//);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<div id="root"><\/div>/);
  });
});
