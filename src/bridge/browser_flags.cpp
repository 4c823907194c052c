#include "bridge/browser_flags.hpp"

#include "core/dotenv.hpp"
#include "core/text.hpp"

namespace tarnwick::bridge {

std::string ensure_browser_args_variable() {
  if (auto v = dotenv::get_env(kBrowserArgsVariable)) return *v;
  dotenv::set_env(kBrowserArgsVariable, kDefaultBrowserArgs);
  return std::string(kDefaultBrowserArgs);
}

void ensure_view_malloc_tunables() {
  const auto existing = dotenv::get_env(kMallocTunablesVariable);
  if (existing && *existing != kViewMallocTunables) return;
  dotenv::set_helper_env(kMallocTunablesVariable, kViewMallocTunables);
}

namespace {

// Flag names (without leading dashes and value) that are never handed to the view.
constexpr std::string_view kDropped[] = {
    "remote-debugging-port", "remote-debugging-pipe", "remote-debugging-address", "remote-debugging-socket-name",
    "remote-allow-origins", "auto-open-devtools-for-tabs", "disable-web-security", "allow-running-insecure-content",
    "disable-site-isolation-trials", "unsafely-treat-insecure-origin-as-secure", "ignore-certificate-errors",
    "ignore-certificate-errors-spki-list", "user-data-dir", "no-sandbox", "disable-setuid-sandbox",
    "proxy-server", "proxy-pac-url", "proxy-bypass-list", "host-rules", "host-resolver-rules",
    "renderer-cmd-prefix", "gpu-launcher", "utility-cmd-prefix", "browser-subprocess-path",
    "load-extension", "disable-extensions-except", "enable-automation", "allow-file-access-from-files",
    "allow-universal-access-from-files",
};

std::string_view flag_name(std::string_view flag) {
  while (flag.starts_with('-')) flag.remove_prefix(1);
  return flag.substr(0, flag.find('='));
}

bool is_dropped(std::string_view flag) {
  const std::string name = text::ascii_lower(flag_name(flag));
  for (auto d : kDropped) {
    if (name == d) return true;
  }
  return false;
}

}  // namespace

FilteredFlags filter_browser_flags(std::string_view line) {
  FilteredFlags out;
  std::string cur;
  bool in_quotes = false;
  bool have = false;
  auto flush = [&] {
    if (!have) return;
    (is_dropped(cur) ? out.dropped : out.kept).push_back(cur);
    cur.clear();
    have = false;
  };
  for (char c : line) {
    if (c == '"') {
      in_quotes = !in_quotes;
      have = true;
      continue;
    }
    if (!in_quotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      flush();
      continue;
    }
    cur += c;
    have = true;
  }
  flush();
  return out;
}

std::string join_flags(const std::vector<std::string>& flags) {
  std::string out;
  for (const auto& f : flags) {
    if (!out.empty()) out += ' ';
    bool quote = f.find(' ') != std::string::npos;
    if (quote) out += '"';
    out += f;
    if (quote) out += '"';
  }
  return out;
}

}  // namespace tarnwick::bridge
