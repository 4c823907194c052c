#pragma once
// The browser view's start-up flags. The variable may come from a ".env" file in any parent folder,
// so flags that would open the page to other processes are dropped before the view sees them.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::bridge {

inline constexpr std::string_view kBrowserArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
// The script engine's flags: a bounded heap, and `gc` for the page, which collects its garbage once
// the screens have been left alone for a while (ui/src/shell/idleCollection.ts). The view's audio
// service runs in a process of its own from the first sound on; with no sound playing for 10 s it
// ends (the page lets its sounds' media go after a quiet while, ui/src/shell/sounds.ts) and the next
// sound starts it again.
inline constexpr std::string_view kDefaultBrowserArgs =
    "--renderer-process-limit=2 --process-per-site \"--js-flags=--max-old-space-size=192 --expose-gc\" "
    "--disk-cache-size=33554432 --media-cache-size=8388608 --audio-service-quit-timeout-ms=10000";

// The C library's allocator settings of the view's own processes (the renderer and its zygotes read
// them when they start): two heaps for all their threads instead of one a thread, and free memory at
// a heap's top given back from 64 KiB on. Under a session of screen changes the renderer's threads
// otherwise keep a heap each at its high-water mark.
inline constexpr std::string_view kMallocTunablesVariable = "GLIBC_TUNABLES";
inline constexpr std::string_view kViewMallocTunables = "glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=65536";
// Sets them for the view's processes unless the player has tunables of their own, which are kept.
// The launcher's value (also when a restarted launcher inherits it) is not handed to the game.
void ensure_view_malloc_tunables();

// Sets the variable to the default flags when it is not set at all (an empty value is kept) and
// returns its value.
std::string ensure_browser_args_variable();

struct FilteredFlags {
  std::vector<std::string> kept;
  std::vector<std::string> dropped;
};

// Splits a flag line at blanks (double quotes group) and drops the flags that expose the view:
// remote debugging, disabled web security or sandbox, proxies and host rewrites, foreign helper
// programs, extensions, automation.
FilteredFlags filter_browser_flags(std::string_view line);

std::string join_flags(const std::vector<std::string>& flags);

}  // namespace tarnwick::bridge
