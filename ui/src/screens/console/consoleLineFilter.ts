// Which game output lines the console shows. The back end has already dropped the start-up chatter;
// this is the finer rule set, with a window of context after every error so a stack trace and what
// the game printed around it stay together.

export type ConsoleSource = "stdout" | "stderr";

/** Lines that pass after an error line whatever they say. */
export const CONTEXT_AFTER_ERROR = 60;
const SHORT_LINE = 200;

// The Russian stems are matched as word beginnings: an ASCII "\b" would never fire next to
// Cyrillic letters, so they get a look-behind of their own.
const RU_START = "(?<![\\p{L}\\p{N}_])";
const ALARM = new RegExp(
  "\\b(error|exception|fatal|crash|crashed|failed|failure|cannot|can't|unable|missing|conflict|invalid|denied|abort|killed|incompatible|mixin apply)\\b" +
    `|${RU_START}ошибк|java\\.lang\\.|---- Minecraft Crash Report ----|#@!@#|Crash Report|OutOfMemoryError`,
  "iu",
);
const WARNING = new RegExp(`\\b(warn|warning)\\b|${RU_START}предупрежден`, "iu");
const STACK = /^\s+(at\s[\w$.]+|\.{3}\s*\d+\s+more|Caused by:|Suppressed:)/;
const LAUNCHER_TAG = /^\[(Launch|ElyAuth|Java|Forge|Fabric|Quilt|Vanilla)\]/;
const LAUNCHER_DROPPED = [/^\[Launch\] LWJGL в classpath:/, /^\[Launch\] LWJGL natives dir:/];
const LOG_TIME = /^\[\d{2}:\d{2}:\d{2}\]/;
const LEVEL = /\[[\w\s\-#.']+\/(INFO|WARN|WARNING|ERROR|FATAL|DEBUG|TRACE)\]:/i;
const STAGE =
  /\b(loading minecraft|starting minecraft|minecraft main menu|done!?\b|fully initialized|connected to|joined the game|left the game|lost connection|shutting down|stopping server|saving chunks|preparing start region)\b/i;
const MOD =
  /\b(mod loading|mods? loaded|loaded \d+ mods?|finished loading|missing (dependency|mods?|resource)|requires?:|version mismatch|failed to (load|start|download|apply|initialize)|could not|couldn't|timed out|timeout|access denied|permission denied|glfw error|report (saved|written) to|done \([\d.]+s\)|entered the game|disconnect|died|death|kicked|exit(?:ed)?(?: with code)?|mixin transformation|transformer|bootstrap|launching target|launching minecraft|render thread|sound engine (failed|error))\b|#@!@#|---- Minecraft Crash Report ----/i;
const NOISE = new RegExp(
  "^(?:" +
    [
      "Picked up JAVA_TOOL_OPTIONS",
      "OpenJDK 64-Bit Server VM warning:",
      "SLF4J:",
      "Initializing LWJGL \\d",
      "GLFW API version:",
      "\\[LWJGL\\] Version:",
      "Setting user:",
      "Environment: \\w+",
      "Backend library: LWJGL",
      "Found \\d+ override",
      "Narrator library successfully loaded",
      "Created: \\d+x\\d+ framebuffer",
      "Reloading ResourceManager: \\w+$",
      "Loaded \\d+ advancements",
      "Loaded \\d+ recipes",
      "OpenAL initialized\\.",
      "Sound engine started",
      "Started on .* port",
      "^\\[Datafixer \\d",
      "Registering synthetic datapack",
      "Constructing ModContainer \\[",
      "Found mod file ",
      "Adding duplicate mod ",
      "Skipping jar\\.Mod",
      "ModLauncher running:",
      "Using debug probe provider",
      "Java HotSpot\\(TM\\) 64-Bit",
      "SpongePowered MIXIN Subsystem",
      "MixinExtras",
      "Please visit https?://github\\.com/SpongePowered/Mixin",
      "authlib-injector \\[INFO\\]",
      "Scanning for mods\\.\\.\\.",
      "Loading \\[.*\\] mods \\.\\.\\.",
      "^\\s*$",
    ].join("|") +
    ")",
  "i",
);
const INSTALL_TAG = /^\[(Vanilla|Fabric|Quilt|Forge)\]/;

// One page-wide counter of context lines still to pass, shared by every profile's console.
let contextLeft = 0;

export function resetConsoleContext() {
  contextLeft = 0;
}

function isAlarmLine(n: string): boolean {
  return ALARM.test(n) || WARNING.test(n) || STACK.test(n) || n.includes("---- Minecraft Crash Report ----");
}

/** Whether the console shows a line; a line that marks an error opens the context window. */
export function consoleLineFilter(line: string, source: ConsoleSource = "stdout"): boolean {
  const n = line.trimEnd();
  if (n === "" || NOISE.test(n)) return false;
  if (source === "stderr" && !LOG_TIME.test(n)) {
    if (isAlarmLine(n)) contextLeft = CONTEXT_AFTER_ERROR;
    return true;
  }
  if (LAUNCHER_TAG.test(n)) return !LAUNCHER_DROPPED.some((p) => p.test(n));
  if (STACK.test(n) || ALARM.test(n)) {
    contextLeft = CONTEXT_AFTER_ERROR;
    return true;
  }
  const found = LEVEL.exec(n);
  let level = found ? found[1].toUpperCase() : null;
  if (level === "WARNING") level = "WARN";
  if (level === "ERROR" || level === "FATAL" || level === "WARN" || WARNING.test(n)) {
    if (isAlarmLine(n)) contextLeft = CONTEXT_AFTER_ERROR;
    return true;
  }
  if (STAGE.test(n) || MOD.test(n)) return true;
  if (contextLeft > 0) {
    contextLeft -= 1;
    return true;
  }
  if (level === "DEBUG" || level === "TRACE" || level === "INFO") return false;
  return n.length <= SHORT_LINE;
}

/** A line of a game-version or loader installer. */
export function isInstallLine(line: string): boolean {
  return INSTALL_TAG.test(line.trimEnd());
}
