/*
 * Turns the raw bytes of one game stream into console events. The pump reads blocks into a relay,
 * which holds back an unfinished line, cuts at each newline and passes the decoded text through
 * the filter before sending it. The filter is a chain of early returns over fixed tables, so the
 * order of its tests decides as much as the tables do. A relay serves a single stream, because its
 * pending bytes belong to one line.
 */
#include "services/game/console.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/text.hpp"
#include "services/install/console_line.hpp"

namespace tarnwick::game {
namespace {

// Compared with the start of the line in its original case, before any other table, so a match
// drops even a line from stderr.
constexpr std::string_view kNoisePrefixes[] = {
    "Picked up JAVA_TOOL_OPTIONS",
    "OpenJDK 64-Bit Server VM warning:",
    "SLF4J:",
    "Initializing LWJGL",
    "GLFW API version:",
    "[LWJGL] Version:",
    "Setting user:",
    "Environment: ",
    "Backend library: LWJGL",
    "Narrator library successfully loaded",
    "Created: ",
    "Reloading ResourceManager:",
    "Loaded ",
    "OpenAL initialized.",
    "Sound engine started",
    "Started on ",
    "[Datafixer ",
    "Registering synthetic datapack",
    "Constructing ModContainer [",
    "Found mod file ",
    "Adding duplicate mod ",
    "Skipping jar.Mod",
    "ModLauncher running:",
    "Using debug probe provider",
    "Java HotSpot(TM) 64-Bit",
    "SpongePowered MIXIN Subsystem",
    "MixinExtras",
    "Please visit http://www.spongepowered.org/",  // the Mixin banner, 42 characters
    "authlib-injector [INFO]",
    "Scanning for mods...",
    "Loading [",
};
static_assert(std::size(kNoisePrefixes) == 31);
static_assert(kNoisePrefixes[27].size() == 42);

constexpr std::string_view kLauncherTags[] = {"[Launch]", "[ElyAuth]", "[Java]",   "[Forge]",
                                              "[Fabric]", "[Quilt]",   "[Vanilla]"};

// Searched in the line after ASCII folding, so Latin letters here must be lower case to match.
constexpr std::string_view kAlarmWords[] = {
    "exception", "fatal",   "crash",       "crashed",      "failed",  "failure",     "ошибк",
    "cannot",    "can't",   "unable",      "missing",      "conflict", "invalid",    "denied",
    "abort",     "killed",  "incompatible", "mixin apply", "java.lang.", "---- minecraft crash report ----",
    "#@!@#",     "crash report", "outofmemoryerror",
};
static_assert(std::size(kAlarmWords) == 23);

enum class Level { error, warn, debug, info };
struct LevelMarker {
  std::string_view marker;
  Level level;
};
// Searched in the unfolded line. The first entry of the table found anywhere decides, not the
// marker that stands first in the line.
constexpr LevelMarker kLevelMarkers[] = {
    {"/ERROR]:", Level::error}, {"/FATAL]:", Level::error}, {"/WARN]:", Level::warn},  {"/WARNING]:", Level::warn},
    {"/DEBUG]:", Level::debug}, {"/TRACE]:", Level::debug}, {"/INFO]:", Level::info},
};

constexpr std::string_view kWarningWords[] = {"warn", "warning", "предупрежден"};

constexpr std::string_view kStageMarkers[] = {
    "loading minecraft", "starting minecraft", "minecraft main menu", "done!",          "fully initialized",
    "connected to",      "joined the game",    "left the game",       "lost connection", "shutting down",
    "stopping server",   "saving chunks",      "preparing start region",
};
static_assert(std::size(kStageMarkers) == 13);

constexpr std::string_view kModMarkers[] = {
    "mod loading",        "mods loaded",        "loaded ",           "missing dependency", "missing mod",
    "missing resource",   "requires:",          "version mismatch",  "failed to load",     "failed to start",
    "failed to download", "failed to apply",    "failed to initialize", "could not",       "couldn't",
    "timed out",          "timeout",            "access denied",     "permission denied",  "glfw error",
    "report saved to",    "report written to",  "entered the game",  "disconnect",         "mixin transformation",
    "bootstrap",          "launching target",   "launching minecraft", "render thread",    "sound engine failed",
    "sound engine error",
};
static_assert(std::size(kModMarkers) == 31);

template <std::size_t N>
bool starts_with_any(std::string_view t, const std::string_view (&table)[N]) {
  for (auto p : table)
    if (t.starts_with(p)) return true;
  return false;
}
template <std::size_t N>
bool contains_any(std::string_view t, const std::string_view (&table)[N]) {
  for (auto p : table)
    if (t.find(p) != std::string_view::npos) return true;
  return false;
}

}  // namespace

bool filter_console_line(std::string_view line, std::string_view stream) {
  // The trimmed view is used for its position: its offset in the line plus its length gives where
  // the kept text ends.
  const std::string_view trimmed = text::trim(line);
  // White space at the start stays: only the end is cut.
  const std::string_view t =
      trimmed.empty() ? std::string_view{} : line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size());
  if (t.empty()) return false;
  if (starts_with_any(t, kNoisePrefixes)) return false;
  const bool on_stderr = stream == "stderr";
  // Stderr text without a leading bracket, such as a stack trace line, is kept before the alarm
  // words and levels are looked at.
  if (on_stderr && !t.starts_with("[")) return true;
  if (starts_with_any(t, kLauncherTags)) return !t.starts_with("[Launch] LWJGL");
  const std::string l = text::ascii_lower(t);
  // Alarm words come before the levels, so "[main/INFO]: Failed to bind" is kept although it is
  // marked INFO.
  if (contains_any(l, kAlarmWords)) return true;
  for (const auto& m : kLevelMarkers) {
    if (t.find(m.marker) == std::string_view::npos) continue;
    if (m.level == Level::error || m.level == Level::warn) return true;
    // An INFO, DEBUG or TRACE line ends here: the stage and mod markers and the length rule below
    // are not tried for it.
    return contains_any(l, kWarningWords);
  }
  // Lines of up to 200 bytes pass anyway, so the marker tables matter only for longer stdout lines
  // without a level.
  return contains_any(l, kWarningWords) || contains_any(l, kStageMarkers) || contains_any(l, kModMarkers) ||
         on_stderr || t.size() <= 200;
}

std::string console_line_text(std::string_view raw) {
  if (raw.ends_with('\n')) raw.remove_suffix(1);
  if (raw.ends_with('\r')) raw.remove_suffix(1);
  return text::decode_utf8_lossy(raw);
}

// The sink is held by reference and must outlive the relay.
GameLineRelay::GameLineRelay(std::string_view stream, const downloads::EventSink& events)
    : stream_(stream), events_(events) {}

void GameLineRelay::deliver(std::string_view raw) const {
  std::string line = console_line_text(raw);
  if (!filter_console_line(line, stream_) || !events_) return;
  try {
    events_(install::kConsoleLineEvent, json::to_compact(install::ConsoleLine{std::move(line), stream_}));
  } catch (...) {
    // A window that cannot be reached does not stop the reading.
  }
}

// With "ab" pending, feeding "c\nd" delivers "abc" and leaves "d". Decoding waits for the whole
// line, so a UTF-8 character split between two reads is joined first.
void GameLineRelay::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
    deliver(std::string_view(pending_).substr(start, nl + 1 - start));
  // Delivered bytes are erased once after the loop, which keeps the offsets valid while lines are
  // being cut.
  pending_.erase(0, start);
}

void GameLineRelay::finish() {
  if (!pending_.empty()) deliver(pending_);
  pending_.clear();
}

void pump_game_output(int fd, std::string_view stream, const downloads::EventSink& events, const threads::Stop* stop) {
  std::array<char, 8192> buf{};
  GameLineRelay relay(stream, events);
  for (;;) {
    // With a stop, the thread waits here rather than in read, so a silent game does not keep it
    // from ending.
    if (stop && !stop->wait_readable(fd, -1)) break;
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    relay.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  // A requested stop may have cut a line in the middle, so that rest is not sent; after end of
  // file or a read error it is.
  if (!(stop && stop->requested())) relay.finish();
  ::close(fd);
}

}  // namespace tarnwick::game
