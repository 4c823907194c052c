#pragma once
// The shell's opener for the page: an address handed to the desktop's handler (the system browser,
// the mail program), and a file or folder shown in the file manager.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/url_scope.hpp"
#include "platform/opener.hpp"

namespace tarnwick::shell_plugins {

// Whether the opener may hand `url` to the desktop: an absolute address inside the grant's scope,
// with no control character, no white space and no leading "-" (which a handler could read as an
// option). The error names the reason.
std::expected<void, std::string> check_openable_url(const core::UrlScope& scope, std::string_view url);

// Opens the address with the desktop's handler, started directly (no shell), the address its one
// argument. `with` (a program the page would name) is not honoured: the desktop's choice stands.
std::expected<void, std::string> open_url(const platform::Opener& opener, const core::UrlScope& scope,
                                          std::string_view url, std::optional<std::string> with);

// The file manager's "show these items" call (the freedesktop FileManager1 interface over D-Bus).
struct ItemRevealer {
  virtual ~ItemRevealer() = default;
  // True when a file manager took the request.
  virtual bool show_item(std::string_view file_uri) const = 0;
};
const ItemRevealer& freedesktop_file_manager();

// "file://" and the absolute path, every byte but the unreserved ones and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

// Shows an existing file or folder in the file manager, selected; without a file manager on the
// session bus, the desktop's handler opens its parent folder.
std::expected<void, std::string> reveal_item_in_dir(const platform::Opener& opener, const ItemRevealer& revealer,
                                                    std::string_view path);

}  // namespace tarnwick::shell_plugins
