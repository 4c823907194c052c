// The picture shown at once, before (or instead of) a real head: the name's first letter on a round
// dark-blue tile.
const XML_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };

export function letterAvatar(name: string): string {
  const first = [...name.trim()][0];
  const letter = first ? first.toUpperCase() : "?";
  const text = letter.replace(/[&<>"']/g, (c) => XML_ESCAPES[c]!);
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">' +
    '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
    '<stop offset="0" stop-color="#0b2648"/><stop offset="1" stop-color="#102f55"/></linearGradient></defs>' +
    '<rect width="64" height="64" rx="32" fill="url(#g)"/>' +
    '<text x="32" y="32" dy="0.35em" text-anchor="middle" fill="#d7e7ff" font-size="28" font-weight="700" ' +
    `font-family="Inter,Segoe UI,Arial">${text}</text></svg>`;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
