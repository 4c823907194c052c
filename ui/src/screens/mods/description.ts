// Project descriptions: strangers' text (CurseForge HTML, Modrinth Markdown with embedded HTML) turned
// into a small fixed HTML subset. Everything here is text to text; `describeInto` is the one place the
// result meets the page, and it goes through a DOM allow-list there as well, so a shape the patterns
// miss still cannot reach the browser's parser as live markup.

export type DescriptionFormat = "html" | "markdown";

/** Every tag the output may hold. */
export const ALLOWED_TAGS = [
  "a", "img", "br", "hr",
  "p", "div", "span", "center", "h1", "h2", "h3", "h4", "h5", "h6",
  "ul", "ol", "li", "blockquote", "strong", "em", "b", "i", "u", "code", "pre",
] as const;

/** The attributes each tag may carry; a tag not listed carries only `class`. */
export const ALLOWED_ATTRIBUTES: Readonly<Record<string, readonly string[]>> = {
  a: ["href", "target", "rel", "class"],
  img: ["alt", "src", "width", "class", "loading"],
};
export const attributesAllowedOn = (tag: string): readonly string[] => ALLOWED_ATTRIBUTES[tag] ?? ["class"];

const BLOCK_TAGS = "p|div|span|center|h[1-6]|ul|ol|li|blockquote|strong|em|b|i|u|code|pre";
const ALLOWED_SET = new Set<string>(ALLOWED_TAGS);

// Private-use markers of the Markdown pass; author text never keeps them.
const SLOT_OPEN = "\uE000";
const SLOT_CLOSE = "\uE001";
const GUARD_OPEN = "\uE010";
const GUARD_CLOSE = "\uE011";
// A lone "<" of Markdown text, kept apart from the tag patterns until the text is escaped.
const LONE_LT = "\uE020";
const MARKERS = /[\uE000\uE001\uE010\uE011\uE020]/g;
const SLOT_MARKER = /\uE000(\d+)\uE001/g;
const GUARD_MARKER = /\uE010(\d+)\uE011/g;

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

/** An address the page may link or load: http(s) only. */
export function safeAddress(raw: string | null | undefined): string | null {
  if (typeof raw !== "string") return null;
  const url = raw.trim();
  if (!/^https?:\/\//i.test(url)) return null;
  return url;
}

function escapeRegExp(s: string) {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** One attribute's value from a tag's attribute text: quoted form first, then unquoted. */
export function readAttribute(attrs: string, name: string): string | null {
  const n = escapeRegExp(name);
  const quoted = new RegExp(`\\b${n}\\s*=\\s*(["'])([\\s\\S]*?)\\1`, "i").exec(attrs);
  if (quoted) return quoted[2];
  const bare = new RegExp(`\\b${n}\\s*=\\s*([^\\s>]+)`, "i").exec(attrs);
  return bare ? bare[1] : null;
}

function imageTag(alt: string, src: string, width: string | null): string {
  const w = width !== null ? ` width="${width}"` : "";
  return `<img alt="${escapeHtml(alt)}" src="${escapeHtml(src)}"${w} class="mods-desc-img" loading="lazy"/>`;
}

function linkOpen(href: string): string {
  return `<a href="${escapeHtml(href)}" target="_blank" rel="noreferrer noopener" class="mods-desc-link">`;
}

export function rewriteImage(attrs: string): string {
  const src = safeAddress(readAttribute(attrs, "src"));
  if (!src) return "";
  const width = readAttribute(attrs, "width");
  return imageTag(readAttribute(attrs, "alt") ?? "", src, width !== null && /^\d{1,4}$/.test(width) ? width : null);
}

export function rewriteLink(attrs: string, inner: string): string {
  const body = sanitizeHtml(inner);
  const href = safeAddress(readAttribute(attrs, "href"));
  return href ? `${linkOpen(href)}${body}</a>` : body;
}

// The exact shapes the steps above write; the last pass keeps a tag only in one of these.
const ATTR_VALUE = `"[^"<>]*"`;
const KEPT_SHAPES: RegExp[] = [
  new RegExp(`^<a href=${ATTR_VALUE} target="_blank" rel="noreferrer noopener" class="mods-desc-link">$`),
  new RegExp(`^<img alt=${ATTR_VALUE} src=${ATTR_VALUE}(?: width="\\d{1,4}")? class="mods-desc-img" loading="lazy"/>$`),
  /^<br\/>$/,
  /^<hr class="mods-desc-hr"\/>$/,
  new RegExp(`^<(?:${BLOCK_TAGS})(?: class="mods-desc-center")?>$`),
  /^<pre class="mods-desc-pre">$/,
  new RegExp(`^</(?:a|${BLOCK_TAGS})>$`),
];
// The shapes an opening tag of each name may have (tried by name, not all in turn), and a closing tag's.
const OPEN_SHAPES = new Map<string, RegExp[]>(
  ALLOWED_TAGS.map((tag) => {
    const [link, image, br, hr, block, pre] = KEPT_SHAPES;
    const byName: Record<string, RegExp[]> = { a: [link], img: [image], br: [br], hr: [hr], pre: [block, pre] };
    return [tag, byName[tag] ?? [block]];
  }),
);
const CLOSE_SHAPES = [KEPT_SHAPES[6]];

/**
 * The last word on the markup: comments go, a tag stays only in a shape the steps write (an allowed
 * tag in another shape goes, a bare br or hr is rewritten), and every other "<" becomes text.
 */
function keepOnlyWrittenShapes(html: string): string {
  return html.replace(/<!--[\s\S]*?(?:-->|$)|<(\/?)([a-zA-Z][a-zA-Z0-9]*)?[^<>]*>?/g, (tag, slash: string, name?: string) => {
    if (tag.startsWith("<!--")) return "";
    if (!name || !tag.endsWith(">")) return "&lt;" + tag.slice(1);
    if ((slash ? CLOSE_SHAPES : (OPEN_SHAPES.get(name) ?? [])).some((shape) => shape.test(tag))) return tag;
    const lower = name.toLowerCase();
    if (!ALLOWED_SET.has(lower) || lower !== name) return "";
    if (lower === "br") return "<br/>";
    if (lower === "hr") return '<hr class="mods-desc-hr"/>';
    return "";
  });
}


/**
 * A "<" that no ">" follows before the next "<" can never start a tag: made text first, so that no
 * tag pattern below scans the rest of the text once for each of thousands of unclosed "<a", "<p".
 */
function escapeUnclosedTags(text: string, as = "&lt;"): string {
  return text.replace(/<(?=[^<>]*(?:<|$))/g, as);
}

/**
 * Replaces every element from an opening tag (`open`, its first group the tag name) to the nearest
 * closing tag of that name, shortest match first, as a lazy pattern would; but once no closing tag
 * follows an opening one, none follows any later one of that name either, so the search stops
 * there instead of scanning to the end again for every later opening tag.
 */
function replaceElements(text: string, open: RegExp, fn: (whole: string, attrs: string, inner: string) => string): string {
  const opener = new RegExp(open.source, "gi");
  const hopeless = new Set<string>();
  let out = "";
  let from = 0;
  for (let m = opener.exec(text); m; m = opener.exec(text)) {
    const name = m[1].toLowerCase();
    if (hopeless.has(name)) continue;
    const closer = new RegExp(`</${name}\\s*>`, "gi");
    closer.lastIndex = m.index + m[0].length;
    const close = closer.exec(text);
    if (!close) {
      hopeless.add(name);
      continue;
    }
    out += text.slice(from, m.index) + fn(text.slice(m.index, closer.lastIndex), m[2] ?? "", text.slice(m.index + m[0].length, close.index));
    from = closer.lastIndex;
    opener.lastIndex = from;
  }
  return out + text.slice(from);
}

/** The HTML sanitiser: the fixed replacements, in order, then only the written shapes survive. */
export function sanitizeHtml(input: string): string {
  let html = escapeUnclosedTags(input);
  html = replaceElements(html, /<(script)\b[^>]*>/, () => "");
  html = replaceElements(html, /<(style)\b[^>]*>/, () => "");
  html = html.replace(/<\/?(?:iframe|object|embed|link|meta|base|form|input|button|textarea|select)\b[^>]*>/gi, "");
  html = html.replace(/\s+on\w+\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+)/gi, "");
  html = replaceElements(html, /<(a)\b([^>]*)>/, (_m, attrs, inner) => rewriteLink(attrs, inner));
  html = html.replace(/<img\b([^>]*)>/gi, (_m, attrs: string) => rewriteImage(attrs));
  html = html.replace(/<br\s*\/?>/gi, "<br/>");
  html = html.replace(/<hr\b[^>]*>/gi, '<hr class="mods-desc-hr"/>');
  html = html.replace(new RegExp(`<(${BLOCK_TAGS})(?=[\\s/>])([^>]*)>`, "gi"), (_m, tag: string, attrs: string) => {
    const align = readAttribute(attrs, "align");
    const style = readAttribute(attrs, "style");
    const centred = (align !== null && align.toLowerCase() === "center") || (style !== null && /text-align\s*:\s*center/i.test(style));
    return `<${tag.toLowerCase()}${centred ? ' class="mods-desc-center"' : ""}>`;
  });
  html = html.replace(new RegExp(`</(${BLOCK_TAGS})\\s*>`, "gi"), (_m, tag: string) => `</${tag.toLowerCase()}>`);
  return keepOnlyWrittenShapes(html);
}

function renderInline(line: string): string {
  const remembered = new Map<string, string>();
  let text = line.replace(SLOT_MARKER, (marker, n: string) => {
    remembered.set(n, marker);
    return `${GUARD_OPEN}${n}${GUARD_CLOSE}`;
  });
  text = escapeHtml(text);
  text = text.replace(/!\[([^\]]*)\]\((https?:[^\s)]+)\)/g, (_m, alt: string, src: string) =>
    `<img alt="${alt}" src="${src}" class="mods-desc-img" loading="lazy"/>`);
  text = text.replace(/\[([^\]]+)\]\((https?:[^\s)]+)\)/g, (_m, label: string, href: string) =>
    `<a href="${href}" target="_blank" rel="noreferrer noopener" class="mods-desc-link">${label}</a>`);
  text = text.replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>");
  text = text.replace(/\*([^*]+)\*/g, "<em>$1</em>");
  text = text.replace(/`([^`]+)`/g, "<code>$1</code>");
  return text.replace(GUARD_MARKER, (_m, n: string) => remembered.get(n) ?? "");
}

// Authors' HTML that has an allowed counterpart: a collapsible section becomes a plain block with its
// title in bold, and an embedded video (a frame or a video element with an http(s) source) becomes a
// link to its address, so nothing is framed or loaded while the text keeps its meaning.
function mapAuthorTags(text: string, sections = true): string {
  const mapped = text
    .replace(/<(iframe|video)\b([^<>]*)>/gi, (m, _tag: string, attrs: string) => {
      const src = safeAddress(readAttribute(attrs, "src"));
      return src ? `<a href="${src.replace(/["<>]/g, encodeURIComponent)}">${escapeHtml(src)}</a>` : m;
    })
    .replace(/<(\/?)summary\b[^<>]*>/gi, (_m, slash: string) => `<${slash}strong>`);
  return sections ? mapSections(mapped) : mapped;
}
const mapSections = (text: string) => text.replace(/<(\/?)details\b[^<>]*>/gi, (_m, slash: string) => `<${slash}div>`);

// Elements of authors' HTML in Markdown kept whole (their content is text or HTML on its own line);
// the list and quote containers are kept tag by tag, so Markdown between their tags still renders.
const WHOLE_ELEMENTS = /<(h[1-6]|li|strong|b|em|i|u|code|pre)\b[^<>]*>/;
const ANY_TAG = /<\/?[a-zA-Z][a-zA-Z0-9-]*\b[^<>]*>/g;
const SLOTS_ONLY = /^(?:\uE000\d+\uE001\s*)+$/;

/** Applies `fn` to the runs of lines outside the code fences, whose lines pass unchanged. */
function outsideCodeBlocks(text: string, fn: (part: string) => string): string {
  const out: string[] = [];
  let run: string[] = [];
  let inCode = false;
  const flush = () => {
    if (run.length) out.push(fn(run.join("\n")));
    run = [];
  };
  for (const line of text.split("\n")) {
    const fence = line.trim().startsWith("```");
    if (inCode || fence) {
      flush();
      out.push(line);
      if (fence) inCode = !inCode;
    } else run.push(line);
  }
  flush();
  return out.join("\n");
}

export function renderMarkdown(input: string): string {
  // Author text cannot carry the pass's own markers: a piece holding its own slot marker would
  // otherwise multiply with every round of putting the slots back.
  let text = escapeUnclosedTags(mapAuthorTags(input.replace(/\r\n/g, "\n").replace(MARKERS, ""), false), LONE_LT);
  const slots: string[] = [];
  const protect = (html: string) => {
    slots.push(html);
    return `${SLOT_OPEN}${slots.length - 1}${SLOT_CLOSE}`;
  };

  text = text.replace(/\[(<img\b[^>]*>)\]\((https?:[^\s)]+)\)/gi, (_m, img: string, href: string) => {
    const image = rewriteImage(img.slice(4, -1));
    if (!image) return "";
    const link = safeAddress(href);
    return link ? protect(`${linkOpen(link)}${image}</a>`) : image;
  });
  text = replaceElements(text, /<(p|div|center|span)\b[^>]*>/, (m) => protect(sanitizeHtml(m)));
  text = replaceElements(text, /<(a)\b[^>]*>/, (m) => protect(sanitizeHtml(m)));
  text = text.replace(/<(?:img|br|hr)\b[^>]*>/gi, (m) => protect(sanitizeHtml(m)));
  // The rest of the authors' HTML: scripts and styles go with their content; headings, list items
  // and inline emphasis are kept whole; every other tag is kept in its allowed form or dropped, its
  // text staying as text (never shown as markup).
  // Code blocks keep their text as written.
  // A removal can close what was an unclosed tag before ('<p title="</x>">'), so the passes run
  // again on what is left, a few rounds at most.
  text = outsideCodeBlocks(text, (part) => {
    let html = part;
    for (let round = 0; round < 3; round++) {
      html = escapeUnclosedTags(html.replaceAll(LONE_LT, "<"), LONE_LT).replace(/<!--[\s\S]*?-->/g, "");
      html = replaceElements(html, /<(script|style)\b[^>]*>/, () => "");
      html = replaceElements(html, WHOLE_ELEMENTS, (m) => protect(sanitizeHtml(m)));
      html = html.replace(ANY_TAG, (m) => {
        const kept = sanitizeHtml(mapSections(m));
        return kept ? protect(kept) : "";
      });
    }
    return html;
  });

  const out: string[] = [];
  let inList = false;
  let inCode = false;
  let code: string[] = [];
  const closeList = () => {
    if (inList) out.push("</ul>");
    inList = false;
  };
  const flushCode = () => {
    out.push(`<pre class="mods-desc-pre"><code>${escapeHtml(code.join("\n"))}</code></pre>`);
    code = [];
  };
  for (const line of text.split("\n")) {
    const trimmed = line.trim();
    if (trimmed.startsWith("```")) {
      if (inCode) flushCode();
      else closeList();
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      code.push(line);
      continue;
    }
    if (SLOTS_ONLY.test(trimmed)) {
      closeList();
      out.push(trimmed);
      continue;
    }
    const heading = /^(#{1,3})\s+(.+)$/.exec(line);
    if (heading) {
      closeList();
      const level = heading[1].length;
      out.push(`<h${level}>${renderInline(heading[2])}</h${level}>`);
      continue;
    }
    const item = /^[-*]\s+(.+)$/.exec(line);
    if (item) {
      if (!inList) out.push("<ul>");
      inList = true;
      out.push(`<li>${renderInline(item[1])}</li>`);
      continue;
    }
    closeList();
    out.push(trimmed === "" ? "<br/>" : `<p>${renderInline(line)}</p>`);
  }
  if (inCode) flushCode();
  closeList();

  // Put the slots back, innermost last; each slot is used once, so the text can only shrink to its
  // pieces, never multiply.
  let html = out.join("\n");
  const used = new Set<number>();
  for (let round = 0; round < 8 && html.includes(SLOT_OPEN); round++) {
    html = html.replace(SLOT_MARKER, (_m, n: string) => {
      const index = Number(n);
      if (used.has(index) || index >= slots.length) return "";
      used.add(index);
      return slots[index];
    });
  }
  return keepOnlyWrittenShapes(html.replaceAll(LONE_LT, "&lt;").replace(MARKERS, ""));
}

/** The shown markup of a description (before the DOM allow-list of `describeInto`). */
export function renderDescription(text: string | null | undefined, format: DescriptionFormat): string {
  const body = typeof text === "string" ? text : "";
  if (body.trim() === "") return "<p>—</p>";
  return format === "html" ? sanitizeHtml(mapAuthorTags(body)) : renderMarkdown(body);
}
