/*
 * Wraps the outcomes of version-install steps in fixed messages, letting a success through
 * untouched; the two parse mappers share one helper and differ only in their pattern.
 */
#include "services/loaders/install_errors.hpp"

#include "core/text.hpp"

namespace tarnwick::loaders {

namespace {

std::expected<versions::VersionDetail, std::string> with_prefix(std::expected<versions::VersionDetail, std::string> read,
                                                                std::string_view pattern) {
  // The reader's text takes the place of the braces: "x" becomes "Ошибка разбора версии Mojang:
  // x".
  if (!read) return std::unexpected(text::fill(pattern, read.error()));
  return read;
}

}  // namespace

std::expected<versions::VersionDetail, std::string> version_manifest_parse_error(
    std::expected<versions::VersionDetail, std::string> read) {
  return with_prefix(std::move(read), "Ошибка разбора манифеста версии: {}");
}

std::expected<versions::VersionDetail, std::string> mojang_version_parse_error(
    std::expected<versions::VersionDetail, std::string> read) {
  return with_prefix(std::move(read), "Ошибка разбора версии Mojang: {}");
}

// A zero code counts as success, so a caller can hand over the code of its folder call without
// testing it first.
std::expected<void, std::string> version_dir_create_error(const std::error_code& ec) {
  if (!ec) return {};
  return std::unexpected(text::fill("Не удалось создать папку версии: {}", ec.message()));
}

// The bare error converts to an expected of any value type with a string error.
std::unexpected<std::string> missing_downloads_error() {
  return std::unexpected(std::string("Версия Mojang без downloads"));
}

}  // namespace tarnwick::loaders
