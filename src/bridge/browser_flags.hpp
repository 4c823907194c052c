#pragma once
// The browser view's start-up flags. The variable may come from a ".env" file in any parent folder,
// so flags that would open the page to other processes are dropped before the view sees them.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::bridge {

inline constexpr std::string_view kBrowserArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
// The script engine's flags: a bounded heap, and `gc` for the page, which collects its garbage once
// the screens have been left alone for a while (ui/src/shell/idleCollection.ts).
inline constexpr std::string_view kDefaultBrowserArgs =
    "--renderer-process-limit=2 --process-per-site \"--js-flags=--max-old-space-size=192 --expose-gc\" "
    "--disk-cache-size=33554432 --media-cache-size=8388608";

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
