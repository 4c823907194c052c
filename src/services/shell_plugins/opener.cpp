/*
 * Hands addresses and files from the page to the desktop. open_url passes on an address only after
 * check_openable_url accepts it. reveal_item_in_dir first asks a file manager over D-Bus to show
 * the item and falls back to opening the parent folder through the platform opener.
 */
#include "services/shell_plugins/opener.hpp"

#include <cstdio>
#include <system_error>

#include "core/text.hpp"
#include "services/java/process.hpp"
#include "services/settings/platform_address.hpp"

namespace tarnwick::shell_plugins {

std::expected<void, std::string> check_openable_url(const core::UrlScope& scope, std::string_view url) {
  if (url.empty()) return std::unexpected(std::string("the address to open is empty"));
  // The unsigned type matters: where char is signed, the bytes of UTF-8 letters would be negative,
  // compare below 0x20 and be refused as control characters.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f || c == ' ')
      return std::unexpected(std::string("the address to open holds a control character or a space"));
  }
  if (url.front() == '-') return std::unexpected(std::string("the address to open starts with \"-\""));
  if (!core::scope_allows(scope, url)) return std::unexpected("Not allowed to open url " + std::string(url));
  return {};
}

std::expected<void, std::string> open_url(const platform::Opener& opener, const core::UrlScope& scope,
                                          std::string_view url, std::optional<std::string> /*with*/) {
  if (auto ok = check_openable_url(scope, url); !ok) return ok;
  return opener.open(std::filesystem::path(std::string(url)));
}

namespace {

struct FreedesktopFileManager final : ItemRevealer {
  bool show_item(std::string_view uri) const override {
    // dbus-send splits an array's items at commas; file_uri encodes them, so the address is one item.
    auto run = java::run_captured("dbus-send", {"--session", "--print-reply", "--reply-timeout=5000",
                                                "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1.ShowItems",
                                                "array:string:" + std::string(uri), "string:"});
    // --print-reply makes dbus-send wait for the answer, so its exit code tells whether the call
    // succeeded; it gives up after 5000 ms.
    return run && run->exited && run->code == 0;
  }
};

}  // namespace

const ItemRevealer& freedesktop_file_manager() {
  static const FreedesktopFileManager manager;
  return manager;
}

std::string file_uri(const std::filesystem::path& absolute) {
  std::string out = "file://";
  const std::string& text = absolute.native();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t slash = text.find('/', start);
    const std::size_t end = slash == std::string::npos ? text.size() : slash;
    out += text::percent_encode_component(std::string_view(text).substr(start, end - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::expected<void, std::string> reveal_item_in_dir(const platform::Opener& opener, const ItemRevealer& revealer,
                                                    std::string_view path) {
  std::filesystem::path item(std::string{path});
  if (item.empty() || !item.is_absolute()) return std::unexpected("the path to show is not absolute: " + std::string(path));
  std::error_code ec;
  if (!std::filesystem::exists(item, ec)) return std::unexpected("the path to show does not exist: " + std::string(path));
  item = item.lexically_normal();
  // A trailing slash leaves no file name: "/home/docs/" becomes "/home/docs", so the folder itself
  // is shown, and the fallback opens "/home" rather than the folder. The root is its own parent
  // and stays "/".
  if (item.has_filename() == false && item.has_parent_path()) item = item.parent_path();
  if (revealer.show_item(file_uri(item))) return {};
  const std::filesystem::path parent = item.has_parent_path() ? item.parent_path() : item;
  return opener.open(parent);
}

}  // namespace tarnwick::shell_plugins
