/*
 * Answers the settings calls of the page: reads the named arguments from the Call, hands them to
 * the settings services and turns what comes back into an Answer. Arguments are read before the
 * service runs, so a call with a missing or malformed one returns that error and changes nothing.
 * Results that can fail go through answer_of, the others straight to answer_value. The two
 * folder-opening calls take the same path as coroutines.
 */
#include "commands/settings_commands.hpp"

#include "commands/args.hpp"
#include "commands/result.hpp"
#include "services/settings/backup.hpp"
#include "services/settings/cache.hpp"
#include "services/settings/java.hpp"
#include "services/settings/open_folders.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::commands::settings_group {

namespace {

// Carries a service's error text over unchanged; a success without a value becomes answer_null.
template <class T>
Answer answer_of(const std::expected<T, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  // The branch must be chosen at compile time: for void, *r has no value to pass to answer_value.
  if constexpr (std::is_void_v<T>) return answer_null();
  else return answer_value(*r);
}

// The view borrows the string's characters, so the argument must outlive it; callers pass a local
// that lives until the service returns. An empty string stays a present, empty view.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

Answer get_settings(Env&, const Call&) { return answer_value(settings::get_settings()); }

Answer set_settings(Env&, const Call& call) {
  auto s = read_arg<settings::Settings>(call, "settings");
  if (!s) return std::unexpected(s.error());
  return answer_of(settings::set_settings(*s));
}

Answer reset_settings_to_default(Env&, const Call&) { return answer_of(settings::reset_settings_to_default()); }

Answer get_system_memory_gb(Env&, const Call&) { return answer_of(settings::get_system_memory_gb()); }

Answer get_java_settings(Env&, const Call&) { return answer_value(settings::get_java_settings()); }

Answer set_java_settings(Env&, const Call& call) {
  auto s = read_arg<settings::JavaSettings>(call, "settings");
  if (!s) return std::unexpected(s.error());
  return answer_of(settings::set_java_settings(*s));
}

Answer get_profile_java_settings(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  return answer_value(settings::get_profile_java_settings(*id));
}

Answer set_profile_java_settings(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  // Both arguments are read before anything is saved; when both are bad, the id's error is the one
  // reported.
  auto s = read_arg<settings::JavaSettings>(call, "settings");
  if (!s) return std::unexpected(s.error());
  return answer_of(settings::set_profile_java_settings(*id, *s));
}

Answer get_effective_settings(Env&, const Call& call) {
  // Two layers: the outer one fails on a bad argument, the inner one is empty when no profile was
  // named, which is no error.
  auto id = read_optional_arg<std::string>(call, "profileId");
  if (!id) return std::unexpected(id.error());
  return answer_value(settings::get_effective_settings(view_of(*id)));
}

Answer export_launcher_settings_backup(Env&, const Call& call) {
  auto path = read_arg<std::string>(call, "path");
  if (!path) return std::unexpected(path.error());
  auto order = read_optional_arg<std::vector<std::string>>(call, "sidebarOrder");
  if (!order) return std::unexpected(order.error());
  return answer_of(settings::export_launcher_settings_backup(*path, std::move(*order)));
}

Answer import_launcher_settings_backup(Env&, const Call& call) {
  auto path = read_arg<std::string>(call, "path");
  if (!path) return std::unexpected(path.error());
  return answer_of(settings::import_launcher_settings_backup(*path));
}

Answer get_launcher_cache_size(Env&, const Call&) { return answer_of(settings::get_launcher_cache_size()); }

Answer clear_launcher_cache(Env&, const Call&) { return answer_of(settings::clear_launcher_cache()); }

boost::asio::awaitable<Answer> open_game_folder(Env&, const Call& call) {
  // The awaitable starts lazily and holds the Call by reference, so the Call must live until this
  // has run.
  auto id = read_optional_arg<std::string>(call, "profileId");
  if (!id) co_return std::unexpected(id.error());
  co_return answer_of(settings::open_game_folder(view_of(*id)));
}

boost::asio::awaitable<Answer> open_profile_folder(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "profileId");
  if (!id) co_return std::unexpected(id.error());
  co_return answer_of(settings::open_profile_folder(*id));
}

}  // namespace tarnwick::commands::settings_group
