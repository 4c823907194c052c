#pragma once
// The reader's side of the Modrinth pack format (".mrpack"): the part of "modrinth.index.json"
// that the imports read, the profile a pack asks for, and the error texts the imports share.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "services/downloads/download_file.hpp"

namespace tarnwick::modpacks {

inline constexpr std::string_view kIndexName = "modrinth.index.json";
inline constexpr std::string_view kProgressEvent = "mrpack-import-progress";

// The shared texts; a text ending in ": " is followed by the lower failure's own description.
inline constexpr std::string_view kOpenFailedText = "Не удалось открыть .mrpack: ";
inline constexpr std::string_view kNotZipText = "Ошибка чтения .mrpack: ";
inline constexpr std::string_view kEntryFailedText = "Ошибка чтения entry .mrpack: ";
inline constexpr std::string_view kIndexReadText = "Ошибка чтения modrinth.index.json: ";
inline constexpr std::string_view kIndexParseText = "Ошибка разбора modrinth.index.json: ";
inline constexpr std::string_view kOverrideFolderText = "Не удалось создать папку override: ";
inline constexpr std::string_view kOverrideCreateText = "Не удалось создать файл override: ";
inline constexpr std::string_view kOverrideCopyText = "Ошибка распаковки override: ";
inline constexpr std::string_view kBadFilePathText = "Недопустимый путь файла в modrinth.index.json: ";
inline constexpr std::string_view kPackNotFoundText = "Файл .mrpack не найден";

// The file hashes of one entry. A value that is not 40 (SHA-1) or 128 (SHA-512) hexadecimal digits
// counts as absent (see `usable_sha1`, `usable_sha512`).
struct MrpackHashes {
  std::optional<std::string> sha1;
  std::optional<std::string> sha512;
};
TW_RECORD(MrpackHashes, sha1, sha512)

// One element of "files".
struct MrpackFileEntry {
  std::string path;                    // relative to the profile folder; "/" or "\" between components
  std::vector<std::string> downloads;  // only the first address is ever used
  MrpackHashes hashes;
  // Where the file belongs ({"client": "required" | "optional" | "unsupported", "server": ...}); any
  // shape is taken, only a client "unsupported" means anything.
  nlohmann::json env;
};
TW_RECORD(MrpackFileEntry, path, downloads, hashes, env)
TW_RECORD_REQUIRED(MrpackFileEntry, "path")

// The root object of "modrinth.index.json".
struct MrpackIndex {
  std::optional<std::string> name;
  std::map<std::string, std::string> dependencies;
  std::vector<MrpackFileEntry> files;
};
TW_RECORD(MrpackIndex, name, dependencies, files)

// Reads the index text strictly: exactly one JSON value (a byte-order mark is not skipped), a key
// twice in one record or a value of the wrong type refused, other keys skipped. The failure is the
// parse text ("Ошибка разбора modrinth.index.json: " and the reader's description).
std::expected<MrpackIndex, std::string> parse_mrpack_index(std::string_view text);

// The first download address when it is not empty.
std::optional<std::string_view> download_url(const MrpackFileEntry& entry);
// True when "env" marks the file as not for the client (a server-only file).
bool client_unsupported(const MrpackFileEntry& entry);
// An entry the imports fetch: it has a usable address and is meant for the client.
bool is_installed(const MrpackFileEntry& entry);

std::optional<std::string_view> usable_sha1(const MrpackHashes& hashes);
std::optional<std::string_view> usable_sha512(const MrpackHashes& hashes);

// The progress label of an entry: its path after the last "/", the whole path when it has none.
std::string_view entry_label(std::string_view path);

struct GameAndLoader {
  std::string game_version;
  std::string loader;
  std::optional<std::string> loader_version = std::nullopt;  // as the pack names it, trimmed; none when blank
  bool operator==(const GameAndLoader&) const = default;
};

// The game version ("minecraft", "1.20.1" when absent) and the loader: the first present of
// "fabric-loader", "quilt-loader", "neoforge", "neo-forge", "forge" (keys matched exactly), else
// "vanilla", with the version the pack names for it. A pack naming both NeoForge and Forge takes
// NeoForge unless its NeoForge version is no build for the game version while Forge is named too.
GameAndLoader mrpack_game_and_loader(const std::map<std::string, std::string>& dependencies);

// The name of a new profile: the pack's name when it holds anything but white space (kept as
// written), else the pack file's stem when that is UTF-8 text, else "Modpack".
std::string mrpack_profile_name(const std::optional<std::string>& pack_name, const std::filesystem::path& pack_path);

// "Загрузка отменена пользователем" while the process-wide download-cancel flag is set.
std::expected<void, std::string> check_download_cancelled();

}  // namespace tarnwick::modpacks
