#pragma once
// The installer jar of a Forge or NeoForge build, fetched for the loader installer that runs it.
// Whether the build exists is judged by the answer itself: a 404, an HTML page or a size under
// 1,000,000 bytes (the announced one; without Content-Length, the bytes received) all mean "Версия
// Forge не найдена". A request without an answer, a busy server (408, 429, 5xx) and a body that broke
// off are asked again under the files' policy (six fetches in all) and then named ("HTTP 503 Service
// Unavailable при запросе Forge installer"). The body is read whole (a gzip body is unpacked whatever
// the headers say) and checked against the ".sha1" sidecar of the official repository's address for
// the same file, asked for with as many attempts as the jar; a jar whose hash cannot be learned is
// refused and not kept. A jar that does not match is fetched again with the same waits.
//
//   auto n = download_forge_installer(env, client, url, official_url, game / "forge_installers" / "x.jar", id, counter);
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/downloads/download_file.hpp"

namespace tarnwick::downloads {

inline constexpr std::uint64_t kMinForgeInstallerBytes = 1'000'000;
// Fetches of a jar that does not match its published hash.
inline constexpr std::uint64_t kInstallerAttempts = 6;

// Result: the bytes written. The temporary file is the target with the extension "part"; an
// existing target is replaced only once the new jar is complete. `published_at`: the address whose
// ".sha1" publishes the jar's hash.
std::expected<std::uint64_t, std::string> download_forge_installer(const DownloadEnv& env, const http::Client& client,
                                                                   std::string_view url, std::string_view published_at,
                                                                   const std::filesystem::path& target,
                                                                   std::string_view progress_id,
                                                                   const ByteCounter& counter);

// The refusal of a jar whose published SHA-1 cannot be had (names the sidecar's address).
std::string forge_installer_unverified_text(std::string_view url);

// The Content-Type as the console line shows it: "<нет>" when missing or not printable ASCII.
std::string printable_content_type(const http::Response& head);

// The most a gzip-packed installer body may unpack to: real installers are a few megabytes (Forge
// and NeoForge about 7 to 10 MiB), a few kilobytes of gzip can unpack to gigabytes.
inline constexpr std::size_t kMaxUnpackedInstallerBytes = 128u * 1024 * 1024;

// Decompresses a gzip stream (members one after another are joined); the decoder's text on failure,
// and "распакованные данные больше <limit> байт" as soon as the output would pass `limit`.
std::expected<std::string, std::string> gunzip(std::string_view data, std::size_t limit = kMaxUnpackedInstallerBytes);

}  // namespace tarnwick::downloads
