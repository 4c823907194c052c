import { beforeEach, describe, expect, it } from "vitest";
import { CONTEXT_AFTER_ERROR, consoleLineFilter, isInstallLine, resetConsoleContext } from "../../src/screens/console/consoleLineFilter";

const LONG = "x".repeat(201);
const INFO = "[12:00:01] [Worker-Main-3/INFO]: Preparing sounds";

describe("consoleLineFilter", () => {
  beforeEach(() => resetConsoleContext());

  it.each<[string, "stdout" | "stderr", boolean]>([
    ["", "stdout", false],
    ["   ", "stderr", false],
    ["SLF4J: No providers were found.", "stderr", false],
    ["Loaded 1234 recipes", "stdout", false],
    ["Loaded: something else", "stdout", true],
    ["Please visit https://github.com/SpongePowered/Mixin for help", "stdout", false],
    ["[Launch] LWJGL natives dir: /tmp/natives", "stdout", false],
    ["[Launch] LWJGL в classpath: 3 jars", "stdout", false],
    ["[Launch] " + LONG, "stdout", true],
    ["[Vanilla] Скачивание клиента", "stdout", true],
    ["stderr without a time stamp " + LONG, "stderr", true],
    [INFO, "stderr", false],
    [INFO, "stdout", false],
    ["[12:00:01] [main/WARN]: Something odd", "stdout", true],
    ["[12:00:01] [main/warning]: Something odd", "stdout", true],
    ["[12:00:01] [main/DEBUG]: Minecraft main menu reached", "stdout", true],
    ["[12:00:01] [main/INFO]: Loaded 42 mods", "stdout", true],
    ["\tat net.minecraft.Main.main(Main.java:10)", "stdout", true],
    ["  Caused by: java.io.IOException " + LONG, "stdout", true],
    ["Произошла ошибка загрузки мира", "stdout", true],
    ["Внимание: предупреждение о памяти", "stdout", true],
    ["a short plain line", "stdout", true],
    [LONG, "stdout", false],
  ])("%j from %s → %s", (line, source, kept) => {
    expect(consoleLineFilter(line, source)).toBe(kept);
  });

  it("passes the 60 lines after an error whatever they are, then tests the 61st normally", () => {
    expect(consoleLineFilter("[12:00:00] [main/INFO]: java.lang.NullPointerException", "stdout")).toBe(true);
    const after = Array.from({ length: CONTEXT_AFTER_ERROR }, (_, i) => consoleLineFilter(i % 2 ? INFO : LONG));
    expect(after.every(Boolean)).toBe(true);
    expect(consoleLineFilter(INFO)).toBe(false);
    expect(consoleLineFilter(LONG)).toBe(false);
  });

  it("opens the window from a stderr alarm too, and a reset ends it at once", () => {
    consoleLineFilter("Exception in thread main", "stderr");
    expect(consoleLineFilter(INFO)).toBe(true);
    resetConsoleContext();
    expect(consoleLineFilter(INFO)).toBe(false);
  });

  it("a kept warning or stage line does not use up the window", () => {
    consoleLineFilter("java.lang.IllegalStateException: boom");
    for (let i = 0; i < 100; i++) consoleLineFilter("[12:00:01] [main/INFO]: Done (3.2s)!");
    expect(consoleLineFilter(INFO)).toBe(true);
  });
});

describe("isInstallLine", () => {
  it.each([
    ["[Vanilla] done", true],
    ["[Forge] step", true],
    ["[Launch] step", false],
    [" [Fabric] x", false],
  ])("%j → %s", (line, expected) => expect(isInstallLine(line)).toBe(expected));
});
