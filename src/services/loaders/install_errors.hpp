#pragma once
// The small error mappers of the version-install code, shared by the loader installs.
#include <expected>
#include <string>
#include <system_error>

#include "services/versions/version_detail.hpp"

namespace tarnwick::loaders {

// "Ошибка разбора манифеста версии: {}" with the reader's error.
std::expected<versions::VersionDetail, std::string> version_manifest_parse_error(
    std::expected<versions::VersionDetail, std::string> read);
// "Ошибка разбора версии Mojang: {}" with the reader's error.
std::expected<versions::VersionDetail, std::string> mojang_version_parse_error(
    std::expected<versions::VersionDetail, std::string> read);
// "Не удалось создать папку версии: {}" with the system's text; nothing for no error.
std::expected<void, std::string> version_dir_create_error(const std::error_code& ec);
// "Версия Mojang без downloads".
std::unexpected<std::string> missing_downloads_error();

}  // namespace tarnwick::loaders
