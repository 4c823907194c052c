#pragma once
// Text documents of the game services (version lists and descriptions, asset indexes, loader
// metadata) and the ".sha1" files that maven repositories keep beside their artifacts.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.hpp"
#include "core/http.hpp"

namespace tarnwick::http {

// Waits between attempts. The default sleeps the calling thread; tests pass a recorder.
using SleepFn = std::function<void(std::chrono::milliseconds)>;
void sleep_for(std::chrono::milliseconds d);
// The waits of a road with a token of its own: cut short by that token, never by the flag alone.
SleepFn sleep_unless_cancelled(CancelToken token);

// GET `url` with up to `max_attempts` attempts (0 counts as 1). Network failures and the statuses
// 404, 408, 429 and 5xx are retried after 1, 2, 4, ... 64 s; `cancel` is checked before every
// attempt (the plain token follows the download-cancel flag; the version lists pass
// `CancelToken::never()`, so a cancelled install never stops a list). Error texts: "Загрузка
// отменена пользователем", "Ошибка запроса {}: {}", "Ошибка чтения ответа: {}", "HTTP {} для {}: {}".
std::expected<std::string, std::string> http_get_text(const Client& client, std::string_view url,
                                                      std::uint64_t max_attempts, const SleepFn& sleep = {},
                                                      const CancelToken& cancel = CancelToken());

// True when an error text of `send` says that nobody could be reached at all: the connection was
// refused or the host (or proxy) name did not resolve. A time-out or a broken answer is not.
bool is_unreachable_error(std::string_view send_error);

// As http_get_text, except that a host nobody answers for (the connection refused, the name not
// found) ends the fetch with that failure at once: for callers that have a copy to fall back on.
std::expected<std::string, std::string> http_get_text_while_reachable(const Client& client, std::string_view url,
                                                                       std::uint64_t max_attempts,
                                                                       const SleepFn& sleep = {},
                                                                       const CancelToken& cancel = CancelToken());

// The published SHA-1 of the file at `url` ("{url}.sha1", two attempts unless told), lower-cased;
// nothing when the sidecar is missing, unreachable or does not start with 40 hexadecimal digits.
std::optional<std::string> fetch_sha1_sidecar(const Client& client, std::string_view url, const SleepFn& sleep = {},
                                              std::uint64_t max_attempts = 2);

}  // namespace tarnwick::http
