#pragma once
// Where the launcher finds its own platform service.
#include <string>
#include <string_view>

namespace tarnwick::settings {

// The build's default base address (no trailing "/").
std::string_view default_platform_api_base_url() noexcept;

// The base address for callers' paths, never empty, without a trailing "/". Reloads the ".env"
// files on every call, then takes PLATFORM_API_BASE_URL, else VITE_API_BASE_URL (a set but blank
// PLATFORM_API_BASE_URL does not fall through), else the built-in default.
std::string platform_api_base_url();

// "{base}/integrations/proxy/fetch?url={target}", the target percent-encoded byte by byte
// (only A-Z a-z 0-9 - . _ ~ are kept).
std::string platform_proxy_fetch_url(std::string_view target);

}  // namespace tarnwick::settings
