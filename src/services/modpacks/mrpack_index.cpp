/*
 * Turns a pack's index text into records and answers what an import asks of them: which entries to
 * fetch, which hashes can be checked, and which game version, loader and name the profile gets.
 * Parsing comes first; the other helpers then work on its fields and keep no state of their own.
 * The addresses and hashes they return are views into the record's strings, so the record must
 * outlive them. The cancel check stands apart and reads a process-wide flag.
 */
#include "services/modpacks/mrpack_index.hpp"

#include <algorithm>
#include <array>

#include "core/cancel.hpp"
#include "core/str_cat.hpp"
#include "core/text.hpp"
#include "services/versions/loader_versions.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::modpacks {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string_view> hex_of_length(const std::optional<std::string>& value, std::size_t length) {
  // The length is tested before the digits, so a truncated hash counts as absent instead of
  // failing every comparison.
  if (!value || value->size() != length || !std::all_of(value->begin(), value->end(), is_hex_digit)) return std::nullopt;
  return std::string_view(*value);
}

}  // namespace

std::expected<MrpackIndex, std::string> parse_mrpack_index(std::string_view text) {
  auto index = json::from_text<MrpackIndex>(text);
  if (!index) return std::unexpected(str_cat(kIndexParseText, index.error()));
  return index;
}

std::optional<std::string_view> download_url(const MrpackFileEntry& entry) {
  // Later addresses are no fallback: a list whose first element is empty yields none even when the
  // second is filled.
  if (entry.downloads.empty() || entry.downloads.front().empty()) return std::nullopt;
  return std::string_view(entry.downloads.front());
}

bool client_unsupported(const MrpackFileEntry& entry) {
  if (!entry.env.is_object()) return false;
  auto it = entry.env.find("client");
  // The type test must come before get_ref, which throws when the value is not a string.
  return it != entry.env.end() && it->is_string() && it->get_ref<const std::string&>() == "unsupported";
}

bool is_installed(const MrpackFileEntry& entry) { return download_url(entry) && !client_unsupported(entry); }

std::optional<std::string_view> usable_sha1(const MrpackHashes& hashes) { return hex_of_length(hashes.sha1, 40); }
std::optional<std::string_view> usable_sha512(const MrpackHashes& hashes) { return hex_of_length(hashes.sha512, 128); }

std::string_view entry_label(std::string_view path) {
  // "mods/a.jar" gives "a.jar", and a path ending in "/" gives an empty label.
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

GameAndLoader mrpack_game_and_loader(const std::map<std::string, std::string>& dependencies) {
  // The order is the precedence: with "fabric-loader" " 0.15.7 " and "forge" "47.2.0", the loop
  // stops at fabric with version "0.15.7" and never looks at forge.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> loaders = {{
      {"fabric-loader", "fabric"},
      {"quilt-loader", "quilt"},
      {"neoforge", "neoforge"},
      {"neo-forge", "neoforge"},
      {"forge", "forge"},
  }};
  GameAndLoader out{"1.20.1", "vanilla"};
  if (auto it = dependencies.find("minecraft"); it != dependencies.end()) out.game_version = it->second;
  // A NeoForge version that names no build for the game is taken as a mistake when Forge is named too.
  const auto neoforge_fits = [&](std::string_view version) {
    const std::string_view game = text::trim(out.game_version);
    const std::string_view v = text::trim(version);
    if (game == versions::kNeoForgeFirstLineGame && v.starts_with("47.1.")) return true;
    return versions::neoforge_build_matches_game(v, game);
  };
  for (const auto& [key, loader] : loaders) {
    auto it = dependencies.find(std::string(key));
    if (it == dependencies.end()) continue;
    // Both NeoForge spellings pass through this test. Skipping is safe for the result because
    // "forge" is known to be present and is the last row, so the loop still ends with a loader.
    if (loader == "neoforge" && dependencies.contains("forge") && !neoforge_fits(it->second)) continue;
    out.loader = loader;
    const std::string_view version = text::trim(it->second);
    // A blank version still selects the loader and leaves only its version unset.
    if (!version.empty()) out.loader_version = std::string(version);
    break;
  }
  return out;
}

std::string mrpack_profile_name(const std::optional<std::string>& pack_name, const std::filesystem::path& pack_path) {
  if (pack_name && !text::is_blank(*pack_name)) return *pack_name;
  // Only the last extension is dropped, so "pack.v2.mrpack" gives "pack.v2".
  const std::string stem = pack_path.stem().native();
  if (!stem.empty() && text::is_valid_utf8(stem)) return stem;
  return "Modpack";
}

std::expected<void, std::string> check_download_cancelled() {
  if (download_cancel_flag().load(std::memory_order_seq_cst)) return std::unexpected(std::string(kCancelledText));
  return {};
}

}  // namespace tarnwick::modpacks
