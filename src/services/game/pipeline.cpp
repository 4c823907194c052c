/*
 * Takes a launch request through numbered steps to a running game: settings and profile, version
 * files, account, Java, argument lists, checks, then the process and its threads. Each step uses
 * results of earlier ones, and a failure that must stop the launch returns its text at once, so up
 * to the start no game process exists. After the start, the pid is published and recorded, two
 * threads read the output and a third follows the game to its end. The services are passed in as
 * one bundle, whose default form is built here too.
 */
#include "services/game/pipeline.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>
#include <utility>

#include "core/service_urls.hpp"
#include "core/text.hpp"
#include "services/accounts/ms_exchange.hpp"
#include "services/accounts/ms_session.hpp"
#include "services/ely/authlib_injector.hpp"
#include "services/ely/browser_sign_in.hpp"
#include "services/game/console.hpp"
#include "services/game/records.hpp"
#include "services/game/running_record.hpp"
#include "services/install/console_line.hpp"
#include "services/java/detection.hpp"
#include "services/java/install.hpp"
#include "services/launch/arguments.hpp"
#include "services/launch/diagnostics.hpp"
#include "services/profiles/instance_settings.hpp"
#include "services/profiles/play_session.hpp"
#include "services/profiles/store.hpp"
#include "services/settings/folders.hpp"
#include "services/settings/java.hpp"
#include "services/settings/service.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;
using Fail = std::unexpected<std::string>;

void say(const LaunchServices& s, const std::string& line) { s.log(line); }

// None, or Some("text") with the quotes and backslashes escaped.
std::string debug_form(const std::optional<std::string>& v) {
  if (!v) return "None";
  std::string out = "Some(\"";
  for (char c : *v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\")";
}

// Reuses the escaping of debug_form: for a it gives Some("a"), the first five characters and the
// last bracket are cut, and "a" remains in its quotes. Two items a and b become ["a", "b"].
std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug_form(items[i]).substr(5, std::string::npos);
    out.pop_back();
  }
  return out + "]";
}

std::string slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string flag(bool b) { return b ? "true" : "false"; }

// The stat of a path, or its errno.
int stat_error(const fsys::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}


// A size counts only when both halves are set; a width alone gives nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> resolution_of(const std::optional<std::uint32_t>& w,
                                                                     const std::optional<std::uint32_t>& h) {
  if (w && h) return std::pair{*w, *h};
  return std::nullopt;
}

}  // namespace

// " play.example: " is trimmed, loses one final colon and becomes "play.example", while
// "play.example:25565" stays as it is. Blank text or a lone ":" gives nothing, which makes the
// launch an ordinary one without a join.
std::optional<std::string> join_address_of(const std::optional<std::string>& server_address) {
  if (!server_address) return std::nullopt;
  std::string a(text::trim(*server_address));
  if (!a.empty() && a.back() == ':') a.pop_back();
  if (text::is_blank(a)) return std::nullopt;
  return a;
}

LaunchServices default_launch_services(const Folders& folders, downloads::EventSink events, MainWindow window,
                                       threads::Owner& game_threads) {
  // The launch's own cancel: the description, the libraries and the Java runtime it fetches, and
  // their retry waits, obey this token alone. A pause or cancel of an install (the download-cancel
  // flag) never reaches a launch; the launcher's exit does.
  const CancelToken cancel = CancelToken::own();
  // The library downloads and the Java runtime share this sleep, so cancelling the token also ends
  // their waits between tries.
  const http::SleepFn sleep = http::sleep_unless_cancelled(cancel);
  java::RuntimeSource runtime = java::default_runtime_source();
  runtime.sleep = sleep;
  // The folders are copied into the agent callback, so it does not depend on the caller's object.
  // The thread owner is kept as a reference and must outlive the returned services.
  return LaunchServices{
      .events = std::move(events),
      .log = launch::stderr_lines(),
      .window = std::move(window),
      .processes = system_game_processes(),
      .versions = launch::default_version_sources(cancel),
      .fetch_library = launch::default_fetch_library(
          "launch", {.events = {}, .sleep = sleep, .cancel = {.token = cancel, .group = {}}}),
      .library_mirror = services::service_url(services::Service::lwjgl_mirror),
      .lwjgl_pins = launch::lwjgl_fallback_pins(launch::natives_classifier_for(platform::host_identity().name)),
      .os = platform::host_identity(),
      .runtime = std::move(runtime),
      .accounts = default_account_services(folders),
      .authlib_agent = [folders] { return ely::ensure_authlib_injector(folders); },
      .ms_client_id = std::string(accounts::ms_oauth_client_id()),
      .ely_client_id = ely::ely_oauth_client_id(),
      .memory = platform::system_memory(),
      .java_major = launch::default_java_major_probe(),
      .environment = [] { return game_environment(); },
      .now = [] { return std::chrono::system_clock::now(); },
      .watch = {},
      .threads = game_threads,
  };
}

std::expected<void, std::string> launch_game(const Folders& folders, const LaunchServices& s, const LaunchRequest& r) {
  // 1. Settings and folders, from one read of the settings.
  const settings::Settings launcher_settings = settings::get_settings(folders);
  // A missing setting is passed on as nothing, which leaves the choice of folder to the resolver.
  auto game_dir_r = settings::resolve_game_dir(
      folders, launcher_settings.game_directory ? std::optional<std::string_view>(*launcher_settings.game_directory)
                                                : std::nullopt);
  if (!game_dir_r) return Fail(game_dir_r.error());
  const fsys::path game_dir = *game_dir_r;
  const fsys::path libraries_dir = game_dir / "libraries";
  const fsys::path versions_dir = game_dir / "versions";

  // 2. The selected profile, read once: its id names the folder and the settings of this launch.
  const std::optional<std::string> profile_id = profiles::read_selected_profile_id(folders);
  // The game folder stands in when no profile is selected or its folder does not resolve to an
  // existing directory. The profile id is kept even then, so the profile's settings still apply to
  // the launch.
  fsys::path profile_dir = game_dir;
  if (profile_id) {
    std::error_code ec;
    if (auto dir = settings::resolve_profile_dir(folders, *profile_id); dir && fsys::is_directory(*dir, ec))
      profile_dir = *dir;
  }

  // 3. and 4. The description and the client jar.
  auto v = launch::load_launch_version(r.version_id, r.version_url, versions_dir, s.versions);
  if (!v) return Fail(v.error());
  // Running on the installed copy is not a failure; the player is told why the description could
  // not be loaded.
  if (v->installed_copy_because)
    install::emit_console_line(s.events, text::fill("[Launch] Описание версии {} не загрузилось ({}), используется "
                                                    "установленная копия",
                                                    r.version_id, *v->installed_copy_because));
  auto client_jar = launch::client_jar_for_launch(*v, r.version_id, game_dir, versions_dir);
  if (!client_jar) return Fail(client_jar.error());

  // 5. Launch facts.
  const std::optional<std::string> join_address = join_address_of(r.server_address);
  // From here on, joining means a usable address remains after trimming. The records still get the
  // address as given, so both forms can be compared.
  const bool joining = join_address.has_value();
  say(s, "[Launch] server_address(raw)=" + debug_form(r.server_address) + " join_address=" + debug_form(join_address));
  const launch::LaunchFacts facts = launch::launch_facts(*v, r.version_id, join_address);

  // 6. to 8. Libraries, class path, natives and run folders.
  const launch::LibrarySetup setup{libraries_dir, s.os, s.library_mirror, s.fetch_library, s.log,
                                   [&s](const std::string& line) { install::emit_console_line(s.events, line); }};
  if (auto ok = launch::recheck_libraries(v->detail, setup); !ok) return Fail(ok.error());
  // The class path is built after the libraries have been rechecked and is then handed to the
  // natives step, so these calls keep their order.
  auto classpath = launch::build_classpath(v->detail, v->effective_id, *client_jar, setup, s.lwjgl_pins);
  if (!classpath) return Fail(classpath.error());
  auto run_folders = launch::prepare_natives(v->detail, r.version_id, {versions_dir, game_dir, profile_dir, v->loader_profile},
                                             setup, *classpath);
  if (!run_folders) return Fail(run_folders.error());

  // 9. and 10. The account session and the Ely.by agent.
  auto data_dir = settings::launcher_data_dir(folders);
  // A data folder that cannot be resolved becomes an empty path and does not stop the launch.
  const auto record_targets = launch::launch_dump_targets(profile_dir, data_dir ? *data_dir : fsys::path(), game_dir);
  SessionRequest session_request{r.version_id, r.server_address, joining, record_targets};
  // The account is settled before Java is ensured, so a refused account ends the launch without a
  // runtime download.
  auto session = prepare_account_session(folders, s.accounts, session_request, s.log);
  if (!session) return Fail(session.error());
  std::optional<fsys::path> agent;
  // Only an Ely.by start asks for the agent. For other accounts it stays empty, and no agent
  // argument is added later.
  if (session->needs_agent) {
    auto jar = s.authlib_agent();
    if (!jar) {
      // The record is written before the return, so the reason for the refusal is kept. The final
      // false in the braces says that no agent is present.
      launch::write_launch_dump(
          record_targets,
          launch::decision_record(r.version_id, r.server_address,
                                  {session->auth_mode, session->auth.user_type, session->has_access_token, false},
                                  joining ? "blocked_friend_world_authlib_missing" : "blocked_ely_authlib_missing"),
          false, s.log);
      return Fail(text::fill(kAgentMissingText, jar.error()));
    }
    agent = *jar;
  }

  // 11. and 12. The Java this version needs, installed when missing.
  if (!text::is_valid_utf8(libraries_dir.string())) return Fail(std::string("Путь к папке libraries не в UTF-8"));
  const launch::JavaRequirement need = launch::required_java(*v, r.version_id, facts.forge, s.log);
  auto runtime_java = java::ensure_java_runtime_serialized(folders, s.runtime, need.component,
                                                           static_cast<std::uint8_t>(need.major));
  if (!runtime_java) return Fail(runtime_java.error());
  say(s, "[Launch] Java: " + runtime_java->string() + " (runtime " + std::to_string(need.major) + " " + need.component + ")");

  // 13. The settings of this launch, for the profile read in step 2.
  const settings::Settings effective =
      settings::get_effective_settings(folders, profile_id ? std::optional<std::string_view>(*profile_id) : std::nullopt);
  std::optional<settings::InstanceSettings> profile_settings;
  // If the profile's own settings cannot be read, the optional stays empty and the launch goes on
  // with the effective ones.
  if (profile_id) {
    if (auto ps = profiles::get_profile_instance_settings(folders, *profile_id)) profile_settings = std::move(*ps);
  }

  // 14. The quick-play log.
  const fsys::path quick_play_dir = profile_dir / "quickPlay";
  // The path is filled in for every launch, with forward slashes, but its folder is created only
  // for a join. A failure to create it is ignored.
  const std::string quick_play_path = slashes((quick_play_dir / "mctarn-log.json").string());
  if (joining) {
    std::error_code ec;
    fsys::create_directories(quick_play_dir, ec);
  }

  // 15. The argument lists.
  launch::PlaceholderContext ctx;
  // The game directory given to the arguments is the profile's folder, while the libraries come
  // from the shared game folder.
  ctx.game_dir = profile_dir.string();
  ctx.natives_dir = run_folders->natives_dir.string();
  ctx.classpath = classpath->text;
  ctx.libraries_dir = libraries_dir.string();
  ctx.classpath_separator = std::string(s.os.classpath_separator);
  ctx.assets_dir = run_folders->assets_dir.string();
  ctx.asset_index_name = v->detail.assets;
  ctx.version_id = r.version_id;
  ctx.auth = session->auth;
  ctx.ms_client_id = s.ms_client_id;
  ctx.ely_client_id = s.ely_client_id;
  ctx.join_address = join_address;
  ctx.quick_play_path = quick_play_path;
  launch::ArgumentInputs in;
  // A pointer into the loaded version, which must stay in place until both argument lists are
  // built.
  in.detail = &v->detail;
  in.version_id = r.version_id;
  in.effective_id = v->effective_id;
  in.loader_profile = v->loader_profile;
  in.client_jar = client_jar->string();
  in.features = facts.features;
  in.os = s.os;
  // The profile's size and the general one are passed separately, each only as a complete pair;
  // choosing between them is left to the argument builder.
  if (profile_settings) in.profile_resolution = resolution_of(profile_settings->resolution_width, profile_settings->resolution_height);
  in.settings_resolution = resolution_of(effective.resolution_width, effective.resolution_height);
  std::vector<std::string> version_jvm = launch::build_version_jvm_args(in, ctx);
  // The adjustment runs before the logging arguments are appended, so it cannot alter or drop
  // them.
  launch::adjust_version_jvm_args(version_jvm, facts.forge, need.major, v->effective_id);
  // The game's logging with lookups off, in the form its log4j release honours; a game that would
  // log with lookups on is not started.
  auto log_args = launch::prepare_log4j_arguments(*v, s.os, versions_dir / r.version_id);
  if (!log_args) return Fail(log_args.error());
  for (auto& a : *log_args) version_jvm.push_back(std::move(a));
  const std::vector<std::string> game_args = launch::build_game_args(in, ctx);

  // 16. The launch record and the join checks.
  say(s, "[Launch] join quick-play/server args: " + debug_list(launch::join_related_args(game_args)));
  // The log gets only whether an access token exists, not the token itself.
  say(s, "[Launch] auth_mode=" + session->auth_mode + " user_type=" + session->auth.user_type +
             " has_access_token=" + flag(session->has_access_token) + " authlib_injector=" + flag(agent.has_value()));
  launch::FullRecord full{r.version_id, r.server_address, join_address, profile_dir.string(),
                          {session->auth_mode, session->auth.user_type, session->has_access_token, agent.has_value()},
                          facts.features, game_args};
  // The record is written before the join check, so a launch refused by that check still leaves
  // one, and its path is passed to the check.
  const fsys::path report = launch::write_launch_dump(launch::launch_dump_targets(profile_dir, data_dir ? *data_dir : fsys::path(),
                                                                                 game_dir),
                                                      launch::full_launch_record(full), true, s.log);
  if (auto ok = launch::check_join_args(game_args, join_address, report.string()); !ok) return Fail(ok.error());

  // 17. The Java executable and the final JVM list.
  launch::JvmInputs jvm_in;
  jvm_in.runtime_java = *runtime_java;
  // The settings, the profile and the memory reading are passed by pointer and must live until
  // build_jvm_args returns. The profile pointer is set even when the optional behind it is empty.
  jvm_in.effective = &effective;
  jvm_in.profile = &profile_settings;
  jvm_in.java = launch::java_settings_for_launch(profile_settings, settings::get_java_settings(folders));
  // Filled by position: class path, natives, game folder, assets, version id. All are text, so
  // swapped values would still compile.
  jvm_in.values = {classpath->text, run_folders->natives_dir.string(), profile_dir.string(),
                   run_folders->assets_dir.string(), r.version_id};
  // The version's arguments are moved out here and must not be read from the local list
  // afterwards.
  jvm_in.version_jvm = std::move(version_jvm);
  jvm_in.memory = &s.memory.get();
  jvm_in.java_major = s.java_major;
  jvm_in.os = s.os;
  jvm_in.log = s.log;
  jvm_in.console = [&s](const std::string& line) { install::emit_console_line(s.events, line); };
  launch::JvmCommand jvm = launch::build_jvm_args(jvm_in);
  // The check is on the executable chosen by build_jvm_args, which is the one started below,
  // rather than on the runtime ensured earlier.
  if (auto ok = launch::check_java_version(jvm.java, need.major, v->effective_id, s.java_major); !ok)
    return Fail(ok.error());
  // The agent goes to the front of the JVM options, before the Forge split, so the split sees the
  // complete list.
  if (agent) jvm.args.insert(jvm.args.begin(), ely::authlib_agent_argument(*agent));
  if (facts.forge) {
    // For Forge, the options are divided into kept and removed ones. Only the kept ones reach the
    // command, and the removed ones are logged.
    auto split = launch::split_problematic_module_options(jvm.args);
    jvm.args = std::move(split.kept);
    say(s, "[Launch] Forge: true, Java: " + jvm.java.string());
    if (!split.removed.empty()) say(s, "[Launch] Forge: удалены проблемные JVM args: " + debug_list(split.removed));
  } else {
    say(s, "[Launch] Forge: false, Java: " + jvm.java.string());
  }

  // 18. The start line.
  install::emit_console_line(s.events, "[Launch] Запуск " + r.version_id + " (" + jvm.java.string() + ")");

  // 19. Checks just before the start.
  if (!text::is_valid_utf8(client_jar->string())) return Fail(std::string("Путь к jar не в UTF-8"));
  // This shows only that the file can be reached. A file that exists but may not be executed
  // passes here and is reported by the failed start below.
  if (const int e = stat_error(jvm.java); e == EACCES)
    return Fail(text::fill("Нет доступа к Java (os error 13): {}. Добавьте в исключения антивируса или запустите от имени "
                           "администратора.",
                           jvm.java.string()));
  else if (e != 0)
    return Fail(text::fill("Java не найдена или недоступна: {} — {}", jvm.java.string(), std::strerror(e)));
  if (const int e = stat_error(profile_dir); e == EACCES)
    return Fail(text::fill("Нет доступа к папке игры (os error 13): {}. Перенесите игру в доступную папку или выдайте "
                           "разрешения приложению.",
                           profile_dir.string()));
  else if (e != 0)
    return Fail(text::fill("Папка игры недоступна: {} — {}", profile_dir.string(), std::strerror(e)));
  // A live tracked game ends the launch here. Past this point the stored pid belongs to no running
  // game, so it is cleared before the process list is searched for another client.
  if (is_tracked_game_alive(s.processes)) return Fail(std::string(kAlreadyRunningText));
  running_game_pid().exchange(0);
  if (find_running_minecraft_client(s.processes.snapshot(), running_game_pid().load()))
    return Fail(std::string(kOtherClientText));

  // 20. The start and the hand-over to the readers and the watcher.
  GameCommand command{jvm.java, std::move(jvm.args), profile_dir, s.environment()};
  command.args.push_back(v->detail.mainClass);
  command.args.insert(command.args.end(), game_args.begin(), game_args.end());
  auto child = start_game_process(command);
  if (!child) {
    if (child.error().code == EACCES)
      return Fail(text::fill("Отказано в доступе (os error 13). Java: {}, рабочая папка: {}", jvm.java.string(),
                             profile_dir.string()));
    return Fail(text::fill("Не удалось запустить игру (установите Java): {}", child.error().text));
  }
  const auto pid = static_cast<std::uint64_t>(child->pid);
  // The pid is published before any thread starts, so the game can be found while the rest of the
  // hand-over runs.
  running_game_pid().exchange(pid);
  say(s, "[Launch] PID: " + std::to_string(pid));
  // The game's record in the data folder, so that a launcher started again while it runs takes it
  // back; its watcher removes it at the game's end.
  WatchOptions watch = s.watch;
  if (const auto record_file = running_game_record_file(folders)) {
    // The start time is stored with the pid because the system may give the same number to a later
    // process. Without a start time no record is written.
    if (const auto started = process_start_time(pid)) {
      if (auto recorded = record_running_game(*record_file, {pid, *started, profile_id, std::nullopt, profile_dir.string()}))
        watch.record_file = *record_file;
      else
        say(s, "[Launch] Не удалось записать запущенную игру: " + recorded.error());
    }
  }
  if (profile_id) {
    auto at = profiles::touch_last_played_at(folders, *profile_id, s.now());
    // A failed or zero timestamp sends no event; the launch goes on either way.
    if (at && *at != 0) send_game_event(s.events, kLastPlayedEvent, LastPlayedUpdate{*profile_id, *at});
  }
  // The descriptors are taken out of the child and replaced with -1, so the copy given to the
  // watcher does not refer to pipes that the readers close.
  const int out_fd = std::exchange(child->stdout_fd, -1);
  const int err_fd = std::exchange(child->stderr_fd, -1);
  threads::Owner& owner = s.threads.get();
  // Answers why the thread could not start: none, a system error, or a launcher that is closing.
  const auto start_owned = [&owner](threads::Owner::Body body) -> std::optional<std::string> {
    try {
      if (owner.start(std::move(body))) return std::nullopt;
      return std::string(std::strerror(ECANCELED));
    } catch (const std::system_error& e) {
      return std::string(e.what());
    }
  };
  // The sink is copied into the threads, because they go on after this function and its references
  // are gone.
  const downloads::EventSink events = s.events;
  // A reader that runs closes its pipe itself; if it did not start, the pipe is closed here. The
  // launch continues without that stream in the console.
  if (start_owned([events, out_fd](const threads::Stop& stop) { pump_game_stdout(events, out_fd, &stop); }))
    ::close(out_fd);
  if (start_owned([events, err_fd](const threads::Stop& stop) { pump_game_stderr(events, err_fd, &stop); }))
    ::close(err_fd);
  // The session begins before the watcher starts, so even a game that ends at once has a session
  // to close.
  if (profile_id) begin_game_play_session(folders, pid, *profile_id, s.events, {watch.record_file, std::nullopt});
  // The watcher gets its own copy of the child, pidfd included. The call on the original below
  // runs only when this thread did not start, so a single watcher uses the descriptor.
  if (auto failed = start_owned([child = *child, events, window = s.window, watch](const threads::Stop& stop) {
        watch_game_process(child, events, window, watch, &stop);
      })) {
    // A game nobody follows would hold the stop button and the play session for good.
    kill_game_group(pid);
    // Run on this thread after the kill, so the end is handled as usual before the error returns.
    // The empty window leaves the real one out of it.
    watch_game_process(*child, s.events, MainWindow{}, watch);
    return Fail(text::fill("Не удалось запустить игру (установите Java): {}", *failed));
  }
  // A join keeps the launcher visible whatever the setting says. The hidden flag is set before the
  // window is asked to hide and stays set if hiding throws or no hide function exists.
  if (effective.close_launcher_on_game_start && !joining) {
    launcher_hidden_for_game().exchange(true);
    if (s.window.hide) {
      try {
        s.window.hide();
      } catch (...) {
      }
    }
  }
  return {};
}

}  // namespace tarnwick::game

namespace tarnwick::game {

std::expected<void, std::string> launch_game_request(const Folders& folders, const LaunchServices& services,
                                                     std::string version_id, std::optional<std::string> version_url,
                                                     std::optional<std::string> server_address) {
  // The braces fill the request by position: version id, version URL, server address. The last two
  // have the same type, so swapping them would compile.
  return launch_game(folders, services, {std::move(version_id), std::move(version_url), std::move(server_address)});
}

}  // namespace tarnwick::game
