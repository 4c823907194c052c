import { describe, expect, it } from "vitest";
import { formatByteSize, formatPlaytimeLong, formatPlaytimeShort } from "../../src/i18n";

describe("formatByteSize", () => {
  it.each([
    [0, undefined, "0 MB"],
    [0, "bytes", "0 B"],
    [0, "megabytes", "0 MB"],
    [-5, "bytes", "0 B"],
    [Number.NaN, undefined, "0 MB"],
    [Number.POSITIVE_INFINITY, "bytes", "0 B"],
    [1, undefined, "1 B"],
    [1023, undefined, "1023 B"],
    [1023.6, undefined, "1.0 KB"],
    [1024, undefined, "1.0 KB"],
    [1536, undefined, "1.5 KB"],
    [1048575, undefined, "1.0 MB"],
    [1048576, undefined, "1.0 MB"],
    [1024 ** 3 * 2.25, undefined, "2.3 GB"],
    [1024 ** 4 * 2, undefined, "2048.0 GB"],
  ] as const)("%s bytes (%s)", (bytes, zeroAt, expected) => {
    expect(formatByteSize("en", bytes, zeroAt ? { zeroAt } : undefined)).toBe(expected);
  });

  it("words the unit in the interface language", () => {
    expect(formatByteSize("ru", 1536)).toBe("1.5 КБ");
    expect(formatByteSize("ru", 0, { zeroAt: "bytes" })).toBe("0 Б");
    expect(formatByteSize("fr", 1048576)).toBe("1.0 МБ");
  });
});

describe("formatPlaytimeShort", () => {
  it.each([
    [0, "0m"],
    [59, "0m"],
    [59.9, "0m"],
    [60, "1m"],
    [3599, "59m"],
    [3600, "1h 0m"],
    [3660, "1h 1m"],
    [90061, "25h 1m"],
    [-30, "0m"],
    [Number.NaN, "0m"],
  ])("%s s → %s", (seconds, expected) => {
    expect(formatPlaytimeShort("en", seconds)).toBe(expected);
  });

  it("uses the Russian forms", () => {
    expect(formatPlaytimeShort("ru", 3660)).toBe("1ч 1м");
    expect(formatPlaytimeShort("ru", 59)).toBe("0м");
  });
});

describe("formatPlaytimeLong", () => {
  it.each([
    [0, "0 мин. 0 сек."],
    [59, "0 мин. 59 сек."],
    [61, "1 мин. 1 сек."],
    [3599, "59 мин. 59 сек."],
    [3600, "1 ч."],
    [3660, "1 ч. 1 мин."],
    [86400, "1 дн."],
    [90061, "1 дн. 1 ч. 1 мин."],
    [86460, "1 дн. 1 мин."],
    [-1, "0 мин. 0 сек."],
    [Number.POSITIVE_INFINITY, "0 мин. 0 сек."],
  ])("%s s → %s", (seconds, expected) => {
    expect(formatPlaytimeLong("ru", seconds)).toBe(expected);
  });

  it("uses the English forms", () => {
    expect(formatPlaytimeLong("en", 90061)).toBe("1d 1h 1m");
    expect(formatPlaytimeLong("en", 0)).toBe("0m 0s");
  });
});
