import { describe, expect, it } from "vitest";
import { ALLOWED_TAGS, attributesAllowedOn, renderDescription, renderMarkdown, sanitizeHtml } from "../../src/screens/mods/description";

const IMG = (src: string, extra = "") => `<img alt="" src="${src}"${extra} class="mods-desc-img" loading="lazy"/>`;
const LINK = (href: string) => `<a href="${href}" target="_blank" rel="noreferrer noopener" class="mods-desc-link">`;

describe("sanitizeHtml", () => {
  it.each([
    ["script then a p with onclick", `<script>alert(1)</script><p onclick="x()">Hi</p>`, "<p>Hi</p>"],
    ["javascript: link keeps its text", `<a href="javascript:alert(1)">go</a>`, "go"],
    ["img without a safe src goes", `<img src="data:image/png;base64,AAAA">`, ""],
    ["width of 1 to 4 digits stays", `<img src="https://a/x.png" width="1200">`, IMG("https://a/x.png", ` width="1200"`)],
    ["width 100% goes", `<img src="https://a/x.png" width="100%">`, IMG("https://a/x.png")],
    ["width 12345 goes", `<img src="https://a/x.png" width="12345">`, IMG("https://a/x.png")],
    ["centred div", `<div align="CENTER" id="x" style="color:red">t</div>`, `<div class="mods-desc-center">t</div>`],
    ["text-align centre", `<p style="text-align : center">t</P>`, `<p class="mods-desc-center">t</p>`],
    ["unknown tags go, text stays", `<table><tr><td><abbr>A</abbr><article>B</article><audio>C</audio><font>D</font></td></tr></table>`, "ABCD"],
    ["safe link", `<a href=" https://x.org/a?b=1&c=2 " title="t">x</a>`, `${LINK("https://x.org/a?b=1&amp;c=2")}x</a>`],
    ["br and hr", `a<br>b<BR />c<hr size=3>`, `a<br/>b<br/>c<hr class="mods-desc-hr"/>`],
    ["frames and forms lose their tags", `<iframe src="https://e"></iframe><form action="https://e"><input name=a>ok</form>`, "ok"],
  ])("%s", (_name, input, expected) => {
    expect(sanitizeHtml(input)).toBe(expected);
  });
});

describe("renderMarkdown", () => {
  it.each([
    ["h2", "## Title", "<h2>Title</h2>"],
    ["four # is a paragraph", "#### Title", "<p>#### Title</p>"],
    ["list closed before the blank line", "- a\n* b\n\nc", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<br/>\n<p>c</p>"],
    ["unclosed fence still a code block", "```\n<b>x</b>\ny", `<pre class="mods-desc-pre"><code>&lt;b&gt;x&lt;/b&gt;\ny</code></pre>`],
    ["ftp link stays literal", "[x](ftp://h/f)", "<p>[x](ftp://h/f)</p>"],
    ["inline forms", "**b** *e* `c` ![i](https://h/i.png) [l](https://h/)",
      `<p><strong>b</strong> <em>e</em> <code>c</code> <img alt="i" src="https://h/i.png" class="mods-desc-img" loading="lazy"/> ${LINK("https://h/")}l</a></p>`],
    ["embedded centred html keeps its place", `before\n<div align="center"><img src="https://h/a.png" onerror="x()"></div>\nafter`,
      `<p>before</p>\n<div class="mods-desc-center">${IMG("https://h/a.png")}</div>\n<p>after</p>`],
    ["image link", `[<img src="https://h/b.png">](https://h/page)`, `${LINK("https://h/page")}${IMG("https://h/b.png")}</a>`],
    ["CRLF", "a\r\nb", "<p>a</p>\n<p>b</p>"],
  ])("%s", (_name, input, expected) => {
    expect(renderMarkdown(input)).toBe(expected);
  });

  it("authors' ordinary HTML renders: headings, lists, bold, collapsible sections and video embeds", () => {
    const body = [
      `<h1 align="center">Big</h1>`,
      `<h3>Features</h3>`,
      `<ul>`,
      `  <li><b>Fast</b> chunks</li>`,
      `</ul>`,
      `Some <strong>bold</strong> and <font color=red>red</font> text`,
      `<details>`,
      `<summary>Changelog</summary>`,
      ``,
      `- one`,
      `</details>`,
      `<iframe width="560" src="https://www.youtube-nocookie.com/embed/abc?x=1&y=2" allowfullscreen></iframe>`,
      `<script>alert(1)</script><table><tr><td>cell</td></tr></table>`,
    ].join("\n");
    expect(renderMarkdown(body)).toBe(
      [
        `<h1 class="mods-desc-center">Big</h1>`,
        `<h3>Features</h3>`,
        `<ul>`,
        `<li><b>Fast</b> chunks</li>`,
        `</ul>`,
        `<p>Some <strong>bold</strong> and red text</p>`,
        `<div>`,
        `<strong>Changelog</strong>`,
        `<br/>`,
        `<ul>\n<li>one</li>\n</ul>`,
        `</div>`,
        `${LINK("https://www.youtube-nocookie.com/embed/abc?x=1&amp;y=2")}https://www.youtube-nocookie.com/embed/abc?x=1&amp;y=2</a>`,
        `<p>cell</p>`,
      ].join("\n"),
    );
  });

  it("the same HTML in the html format maps its sections and embeds too", () => {
    expect(renderDescription(`<details open><summary>S</summary>x</details><iframe src="javascript:x"></iframe>`, "html")).toBe("<div><strong>S</strong>x</div>");
  });

  it("blank bodies show a dash in both formats", () => {
    expect(renderDescription("  \n\t", "markdown")).toBe("<p>—</p>");
    expect(renderDescription("", "html")).toBe("<p>—</p>");
  });

  it("author text holding the pass's own markers neither multiplies nor leaks other slots", () => {
    const piece = `<div>${"\uE0000\uE001".repeat(10)}x</div>`;
    const bomb = `${piece}\n${"\uE010" + "1\uE011"} <span>${"\uE0001\uE001"}</span>`;
    const out = renderMarkdown(bomb.repeat(50));
    expect(out.length).toBeLessThan(bomb.length * 50 * 2);
    expect(out).not.toMatch(/[\uE000\uE001\uE010\uE011]/);
    expect(out.match(/x<\/div>/g)?.length).toBe(50);
  });
});

// Shapes that try to get live markup past the patterns; the renderer's text alone must leave nothing
// off the allow-list (the DOM allow-list on top of it is checked in Chromium by the catalog page test,
// this DOM's parser being too loose to judge it). A bare "http:" address is the DOM list's to drop.
const HOSTILE = [
  `<script>alert(1)</script>`, `<SCRIPT src=https://e/x.js></SCRIPT>`, `<scr<script>x</script>ipt>alert(1)</script>`,
  `<script>alert(1)`, `<img src=x onerror=alert(1)>`, `<img/onerror=alert(1) src=https://e/i.png>`,
  `<p/onclick=alert(1)>x</p>`, `<x-foo onclick=alert(1)>t</x-foo>`, `<input autofocus onfocus=alert(1)>`,
  `<div tabindex=1 autofocus onfocus="alert(1)">x</div>`, `<svg onload=alert(1)><script>alert(1)</script></svg>`,
  `<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>`, `<math><mtext><img src=x onerror=alert(1)></mtext></math>`,
  `<a href="JaVaScRiPt:alert(1)">a</a>`, `<a href="jav&#x09;ascript:alert(1)">b</a>`, `<a href="&#106;avascript:alert(1)">c</a>`,
  `<a href="java\tscript:alert(1)">d</a>`, `<a href="data:text/html,<script>alert(1)</script>">e</a>`, `<a href="VBScript:x">f</a>`,
  `<a href="https://ok/" onclick="alert(1)"`, `<a href="https://ok/" target="_blank" rel="noreferrer noopener" class="mods-desc-link">u`,
  `<iframe srcdoc="<script>alert(1)</script>"></iframe>`, `<object data="javascript:alert(1)"></object>`, `<embed src="javascript:alert(1)">`,
  `<form action="javascript:alert(1)"><button>b</button></form>`, `<meta http-equiv="refresh" content="0;url=javascript:alert(1)">`,
  `<base href="javascript:/">`, `<link rel=stylesheet href="https://e/x.css">`, `<p style="background:url(javascript:alert(1))">s</p>`,
  `<div style="background-image:url('https://e/track.png')">t</div>`, `<!--<img src=x onerror=alert(1)>-->`, `<!--><img src=x onerror=alert(1)>-->`,
  `<textarea><img src=x onerror=alert(1)></textarea>`, `<title><img src=x onerror=alert(1)></title>`, `<noscript><p title="</noscript><img src=x onerror=alert(1)>">`,
  `<style><img src=x onerror=alert(1)></style>`, `<xmp><img src=x onerror=alert(1)></xmp>`, `<a href="https://ok/">x<img src=x onerror=alert(1)></a>`,
  `[<img src="javascript:alert(1)">](https://ok/)`, `[<img src="https://ok/i.png">](javascript:alert(1))`, `[x](javascript:alert(1))`, `![x](javascript:alert(1))`,
  `<img src="https://ok/a.png" alt="x" onerror="alert(1)" width=12 >`, `<a href='https://ok/"onmouseover=alert(1)'>q</a>`,
];

function offList(html: string): string[] {
  const doc = new DOMParser().parseFromString(`<body>${html}</body>`, "text/html");
  const bad: string[] = [];
  for (const el of Array.from(doc.body.querySelectorAll("*"))) {
    const tag = el.tagName.toLowerCase();
    if (!(ALLOWED_TAGS as readonly string[]).includes(tag)) bad.push(`<${tag}>`);
    for (const attr of Array.from(el.attributes)) {
      if (!attributesAllowedOn(tag).includes(attr.name)) bad.push(`${tag}@${attr.name}`);
      if ((attr.name === "href" || attr.name === "src") && !/^https?:\/\//i.test(attr.value)) bad.push(`${tag}@${attr.name}=${attr.value}`);
    }
  }
  return bad;
}

describe("hostile descriptions", () => {
  it.each(HOSTILE.flatMap((h) => [[h, "html"], [h, "markdown"]] as const))("%s as %s", (input, format) => {
    const text = renderDescription(input, format);
    expect(offList(text).filter((b) => !/@href=http:/.test(b))).toEqual([]);
    expect(text).not.toMatch(/<(?:script|svg|math|iframe|object|embed|form|meta|base|link|style|textarea|input)/i);
  });
});

describe("lone angle brackets", () => {
  it.each([
    ["markdown text", "markdown", "a < b and 1<2", "<p>a &lt; b and 1&lt;2</p>"],
    ["inside a protected piece", "markdown", "<div>x < y</div>", "<div>x &lt; y</div>"],
    ["in a code block", "markdown", "```\nif a < b\n```", `<pre class="mods-desc-pre"><code>if a &lt; b</code></pre>`],
    ["html text", "html", "<p>x < y</p>", "<p>x &lt; y</p>"],
  ] as const)("%s", (_n, format, input, expected) => {
    expect(renderDescription(input, format)).toBe(expected);
  });
});
