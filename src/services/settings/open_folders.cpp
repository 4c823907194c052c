/*
 * Finds the game folder or a profile's folder and hands it to the platform opener. Both entry
 * points resolve a path, then share one helper that creates, checks and opens the folder in that
 * order. The first step that fails returns its message, and the later steps do not run.
 */
#include "services/settings/open_folders.hpp"

#include <filesystem>
#include <system_error>

#include "core/text.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::settings {
namespace fsys = std::filesystem;

namespace {

// `create_failed` ends in ": " because the system's message is appended to it; `not_utf8` is
// returned as it stands.
struct Texts {
  const char* create_failed;
  const char* not_utf8;
};
constexpr Texts game_texts{"Не удалось создать папку игры: ", "Путь к папке игры не в UTF-8"};
constexpr Texts profile_texts{"Не удалось создать папку сборки: ", "Путь к папке сборки не в UTF-8"};

// A profile's folder, which must already exist: opening it must not make an empty folder that looks
// like a profile nobody created.
std::expected<fsys::path, std::string> existing_profile_dir(const Folders& folders, std::string_view id) {
  auto folder = resolve_profile_dir(folders, id);
  if (!folder) return folder;
  std::error_code ec;
  // With `ec` passed, a path that cannot be examined gives false instead of throwing, so it too is
  // answered as a profile not found.
  if (!fsys::is_directory(*folder, ec)) return std::unexpected(std::string(profile_not_found_error));
  return folder;
}

std::expected<void, std::string> create_and_open(const fsys::path& folder, const Texts& texts,
                                                 const platform::Opener& opener) {
  std::error_code ec;
  // A folder that is already there sets no error, so repeated opens pass through here.
  fsys::create_directories(folder, ec);
  if (ec) return std::unexpected(texts.create_failed + ec.message());
  if (!text::is_valid_utf8(folder.native())) return std::unexpected(std::string(texts.not_utf8));
  if (auto opened = opener.open(folder); !opened)
    return std::unexpected("Не удалось открыть проводник: " + opened.error());
  return {};
}

}  // namespace

std::expected<void, std::string> open_game_folder(const Folders& folders, std::optional<std::string_view> profile_id,
                                                  const platform::Opener& opener) {
  // Without an id a missing game folder is no error yet, as `create_and_open` makes it; a missing
  // profile folder stops here.
  auto folder = profile_id ? existing_profile_dir(folders, *profile_id) : game_dir(folders);
  if (!folder) return std::unexpected(folder.error());
  return create_and_open(*folder, game_texts, opener);
}

std::expected<void, std::string> open_profile_folder(const Folders& folders, std::string_view profile_id,
                                                     const platform::Opener& opener) {
  auto folder = existing_profile_dir(folders, profile_id);
  if (!folder) return std::unexpected(folder.error());
  return create_and_open(*folder, profile_texts, opener);
}

}  // namespace tarnwick::settings
