/*
 * Each handler here turns a call's named arguments into one service call and that service's
 * outcome into an Answer. Arguments are read first and the first read error is returned, so a
 * service is not reached with a partial set. The theme handlers then go through with_data_dir,
 * which supplies the launcher data folder, and answer_of, which folds a service's result into a
 * value, null or error text. Nothing is stored here between calls.
 */
#include "commands/desktop_commands.hpp"

#include "commands/args.hpp"
#include "commands/result.hpp"
#include "platform/opener.hpp"
#include "services/discord/presence.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/service.hpp"
#include "services/shell_files/background.hpp"
#include "services/shell_files/logs.hpp"
#include "services/themes/theme_import.hpp"
#include "services/themes/themes.hpp"

namespace tarnwick::commands::desktop_group {

namespace {

// Runs `body` with the launcher data folder, or answers that folder's error.
template <class Body>
Answer with_data_dir(Body body) {
  // The folder is asked for on every call, so `body` runs only with a folder in hand.
  auto data = settings::launcher_data_dir();
  if (!data) return std::unexpected(data.error());
  return body(*data);
}

// Success without a value becomes null through answer_null. The choice is made at compile time
// because `*r` of a void result has no value to hand to answer_value, so that branch would not
// compile.
template <class T>
Answer answer_of(const std::expected<T, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  if constexpr (std::is_void_v<T>) return answer_null();
  else return answer_value(*r);
}

// Wraps the platform opener in the callable that the theme services take. The lambda captures
// nothing and looks the opener up at each open, so it may outlive the handler that made it.
themes::Opener system_opener() {
  return [](const std::filesystem::path& p) { return platform::system_opener().open(p); };
}

// Hands the background service a way to read and write settings instead of a settings value, so
// the service chooses when each happens.
shell_files::SettingsAccess settings_access() {
  return {[] { return settings::get_settings(); },
          [](const settings::Settings& s) { return settings::write_settings(s); }};
}

}  // namespace

Answer list_themes(Env&, const Call&) {
  return with_data_dir([](const auto& data) { return answer_of(themes::list_themes(data)); });
}

Answer create_empty_theme(Env&, const Call& call) {
  auto name = read_arg<std::string>(call, "name");
  if (!name) return std::unexpected(name.error());
  // The lambda borrows `name` by reference, which holds because with_data_dir runs its body before
  // it returns.
  return with_data_dir([&](const auto& data) { return answer_of(themes::create_empty_theme(data, *name)); });
}

Answer import_theme_zip(Env&, const Call& call) {
  auto source = read_arg<std::string>(call, "sourcePath");
  if (!source) return std::unexpected(source.error());
  return with_data_dir([&](const auto& data) { return answer_of(themes::import_theme_zip(data, *source)); });
}

Answer delete_theme(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "themeId");
  if (!id) return std::unexpected(id.error());
  return with_data_dir([&](const auto& data) { return answer_of(themes::delete_theme(data, *id)); });
}

Answer get_theme_css(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "themeId");
  if (!id) return std::unexpected(id.error());
  return with_data_dir([&](const auto& data) { return answer_of(themes::get_theme_css(data, *id)); });
}

Answer save_custom_theme_css(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "themeId");
  if (!id) return std::unexpected(id.error());
  // Read after the id, so a call with both arguments bad gets the error for `themeId`.
  auto css = read_arg<std::string>(call, "css");
  if (!css) return std::unexpected(css.error());
  return with_data_dir([&](const auto& data) { return answer_of(themes::save_custom_theme_css(data, *id, *css)); });
}

Answer get_theme_dir(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "themeId");
  if (!id) return std::unexpected(id.error());
  return with_data_dir([&](const auto& data) { return answer_of(themes::get_theme_dir(data, *id)); });
}

Answer open_themes_folder(Env&, const Call&) {
  return with_data_dir([](const auto& data) { return answer_of(themes::open_themes_folder(data, system_opener())); });
}

Answer open_theme_css_file(Env&, const Call& call) {
  auto id = read_arg<std::string>(call, "themeId");
  if (!id) return std::unexpected(id.error());
  return with_data_dir(
      [&](const auto& data) { return answer_of(themes::open_theme_css_file(data, *id, system_opener())); });
}

Answer discord_presence_update(Env&, const Call& call) {
  auto details = read_arg<std::string>(call, "details");
  if (!details) return std::unexpected(details.error());
  auto state = read_optional_arg<std::string>(call, "state");
  // Optional covers a missing argument, not a failed read: an error here still ends the command.
  if (!state) return std::unexpected(state.error());
  auto tab = read_optional_arg<std::string>(call, "tab");
  if (!tab) return std::unexpected(tab.error());
  // Reached only once all three arguments have been read, so a bad `tab` leaves the presence
  // untouched. The page gets null whatever Discord does with the update.
  discord::update_discord_presence(*details, *state, *tab);
  return answer_null();
}

Answer discord_presence_clear(Env&, const Call&) {
  discord::clear_discord_presence();
  return answer_null();
}

Answer set_background_image(Env&, const Call& call) {
  auto source = read_optional_arg<std::string>(call, "sourcePath");
  if (!source) return std::unexpected(source.error());
  // The folder lookup is passed on unopened, error included, unlike in the theme handlers, so the
  // service decides whether a failed lookup matters to this request.
  return answer_of(shell_files::set_background_image(settings_access(), settings::launcher_data_dir(), *source));
}

Answer get_background_data_uri(Env&, const Call&) {
  return answer_of(shell_files::get_background_data_uri(settings_access()));
}

// The value goes straight to answer_value, with no error branch and no data folder lookup here.
Answer get_launcher_logs_file(Env&, const Call&) { return answer_value(shell_files::get_launcher_logs_file()); }

Answer get_launcher_logs(Env&, const Call&) { return answer_value(shell_files::get_launcher_logs()); }

}  // namespace tarnwick::commands::desktop_group
