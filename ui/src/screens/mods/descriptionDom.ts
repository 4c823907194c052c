// The DOM side of a description: the renderer's text passes a DOM allow-list of exactly its tags and
// per-tag attributes before the container gets it, so whatever the browser's parser would make of a
// shape the patterns missed, nothing outside the list (and no address but http(s)) is left.
import createDOMPurify, { type DOMPurify } from "dompurify";
import { ALLOWED_TAGS, attributesAllowedOn, renderDescription, safeAddress, type DescriptionFormat } from "./description";

const ALL_ATTRIBUTES = ["href", "target", "rel", "class", "src", "alt", "width", "loading"];

let purifier: DOMPurify | null = null;

function purifierFor(win: Window): DOMPurify {
  if (purifier) return purifier;
  const p = createDOMPurify(win as unknown as Window & typeof globalThis);
  p.addHook("uponSanitizeAttribute", (node, data) => {
    const tag = node.nodeName.toLowerCase();
    if (!attributesAllowedOn(tag).includes(data.attrName)) {
      data.keepAttr = false;
      return;
    }
    if ((data.attrName === "href" || data.attrName === "src") && !/^https?:\/\//i.test(data.attrValue.trim())) {
      data.keepAttr = false;
    }
  });
  purifier = p;
  return p;
}

/** The allow-listed form of rendered description markup. */
export function purifyDescriptionHtml(html: string, win: Window = window): string {
  return purifierFor(win).sanitize(html, {
    ALLOWED_TAGS: [...ALLOWED_TAGS],
    ALLOWED_ATTR: ALL_ATTRIBUTES,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOW_UNKNOWN_PROTOCOLS: false,
    ALLOWED_URI_REGEXP: /^https?:\/\//i,
    KEEP_CONTENT: true,
    RETURN_TRUSTED_TYPE: false,
  }) as string;
}

/** A description as the container's markup: rendered, then allow-listed. */
export function descriptionMarkup(text: string | null | undefined, format: DescriptionFormat): string {
  return purifyDescriptionHtml(renderDescription(text, format));
}

/** Page links and gallery pictures take http(s) addresses only, as the description does. */
export const safePageAddress = safeAddress;
