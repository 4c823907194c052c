/*
 * Brings the profiles file of a game folder into the shape an installer needs: it reads what is
 * there, edits the document in memory and writes it back in one step. Everything that can fail on
 * reading or backing up comes before that write, so an early error leaves the existing file as it
 * was. Running it again finds the profile by its folder and only updates it.
 */
#include "services/loaders/launcher_profiles.hpp"

#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fs.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/install/context.hpp"

namespace tarnwick::loaders {

namespace {

constexpr std::string_view kEpoch = "1970-01-01T00:00:00.000Z";
constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";

}  // namespace

std::expected<void, std::string> ensure_launcher_profiles_stub(const std::filesystem::path& game_dir,
                                                               std::string_view game_version_id) {
  const std::string game_text = game_dir.string();
  if (!text::is_valid_utf8(game_text)) return std::unexpected(std::string("Путь к gameDir не в UTF-8"));
  const std::filesystem::path file = game_dir / kLauncherProfilesFile;
  const std::string new_key = str_cat(kForgeProfilePrefix, game_version_id);

  nlohmann::json root = nlohmann::json::object();
  std::error_code ec;
  (void)std::filesystem::status(file, ec);
  // When the status call reports an error, nothing is read and the document starts as an empty
  // object.
  if (!ec) {
    auto existing = fs::read_whole_file(file);
    // A folder in the file's place reads as nothing; the write below names it.
    if (!existing && existing.error() == EISDIR) existing = std::string();
    if (!existing)
      return std::unexpected(str_cat("Не удалось прочитать launcher_profiles.json: ", install::error_text(existing.error())));
    // With exceptions off, broken JSON yields a discarded value, which is no object either and so
    // takes the same backup path as an array or a number.
    nlohmann::json parsed = nlohmann::json::parse(*existing, nullptr, false);
    if (parsed.is_object()) {
      root = std::move(parsed);
    } else if (!text::is_blank(*existing)) {
      // Whatever another program kept here survives beside the new file.
      std::filesystem::path bak = file;
      bak += ".bak";
      // A failed backup stops here, before the only copy of the content would be overwritten.
      if (auto kept = install::replace_file_text(bak, *existing); !kept)
        return std::unexpected(str_cat("Не удалось сохранить launcher_profiles.json.bak: ", kept.error()));
    }
  }

  // A "profiles" of another type is replaced, because the keyed access below would throw on it.
  if (!root.contains("profiles") || !root["profiles"].is_object()) root["profiles"] = nlohmann::json::object();
  nlohmann::json& profiles = root["profiles"];
  std::string selected;
  for (auto& [key, profile] : profiles.items()) {
    if (!profile.is_object()) continue;
    auto dir = profile.find("gameDir");
    // The text must match exactly: "/games/a" and "/games/a/" are two folders here. The first
    // match in key order is taken.
    if (dir == profile.end() || !dir->is_string() || dir->get_ref<const std::string&>() != game_text) continue;
    selected = key;
    profile["lastVersionId"] = game_version_id;
    break;
  }
  if (selected.empty()) {
    selected = new_key;
    // The fixed times keep the output independent of the clock. A profile already under this key
    // but with another folder is replaced.
    profiles[new_key] = {{"created", kEpoch},       {"gameDir", game_text}, {"lastUsed", kEpoch},
                         {"lastVersionId", game_version_id}, {"name", new_key},   {"type", "custom"}};
  }
  root["selectedProfile"] = selected;
  // From here on values are filled in only where missing or unusable, so another launcher's token
  // and user stay.
  if (!root.contains("clientToken")) root["clientToken"] = kNilUuid;
  if (!root.contains("authenticationDatabase") || !root["authenticationDatabase"].is_object())
    root["authenticationDatabase"] = nlohmann::json::object();
  if (!root.contains("selectedUser")) root["selectedUser"] = std::string(32, '0');
  if (!root.contains("launcherVersion")) root["launcherVersion"] = {{"format", 17}, {"name", "1.5.3"}};

  std::string out;
  // The folder text and the parsed strings are valid UTF-8 by now, but `game_version_id` is not
  // checked, and dump throws on invalid bytes.
  try {
    out = root.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(str_cat("Не удалось сериализовать launcher_profiles.json: ", e.what()));
  }
  if (auto w = install::replace_file_text(file, out); !w)
    return std::unexpected(str_cat("Не удалось записать launcher_profiles.json: ", w.error()));
  return {};
}

}  // namespace tarnwick::loaders
