// Text drawn on a colour the player picks (the accent) takes black or white, whichever stands out
// more from that colour by the relative luminance of WCAG 2: a yellow accent gets black text, the
// default dark blue white text.

const linear = (c: number) => {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};

/** "#000000" or "#ffffff" for text on `colour` ("#rgb" or "#rrggbb"); white for anything else. */
export function textColourOn(colour: string): "#000000" | "#ffffff" {
  let hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour.trim())?.[1];
  if (!hex) return "#ffffff";
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join("");
  const [r, g, b] = [0, 2, 4].map((i) => linear(parseInt(hex!.slice(i, i + 2), 16)));
  const l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  // Contrast with black is (l + 0.05) / 0.05, with white 1.05 / (l + 0.05).
  return (l + 0.05) / 0.05 > 1.05 / (l + 0.05) ? "#000000" : "#ffffff";
}
