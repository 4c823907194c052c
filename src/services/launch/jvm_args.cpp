/*
 * Settles which Java a launch needs and which one it starts, and puts together the arguments that
 * go to the JVM. The version's own arguments are adjusted by adjust_version_jvm_args for the
 * required major; build_jvm_args then takes a version list, picks the executable, computes the
 * heap and adds the player's filtered arguments. The log4j functions choose a configuration by
 * library version, keep it on disk and point the version's logging argument at it.
 * check_java_version refuses a Java that is too old. The state that outlives a call is the probe's
 * cache of Java majors and the two configuration texts.
 */
#include "services/launch/jvm_args.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "services/java/detection.hpp"
#include "services/launch/library_rules.hpp"
#include "services/versions/version_rules.hpp"

namespace tarnwick::launch {

namespace {

// Cuts at blanks only; quotes have no meaning here, so -Dname="a b" becomes two tokens. Runs of
// blanks and blanks at either end give no empty tokens.
std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

bool any_contains(const std::vector<std::string>& list, std::string_view needle) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& a) { return a.find(needle) != std::string::npos; });
}

}  // namespace

JavaRequirement required_java(const LoadedVersion& v, std::string_view version_id, bool forge, const LineSink& log) {
  bool neoforge = text::ascii_lower(version_id).find("neoforge") != std::string::npos;
  for (const auto& lib : v.detail.libraries)
    neoforge = neoforge || text::ascii_lower(lib.name).find("net.neoforged:") != std::string::npos;
  // A javaVersion in the description wins over every guess below and is returned without a log
  // line.
  if (v.detail.javaVersion) return {v.detail.javaVersion->majorVersion, v.detail.javaVersion->component};
  JavaRequirement r;
  std::string_view line;
  // NeoForge, known by the version id or by a library name, is kept out of the Forge fallback and
  // takes the default table like Fabric and plain versions, even when the caller passes forge as
  // true.
  if (forge && !neoforge) {
    r = fallback_java_runtime_for_version(v.effective_id);
    line = "[Launch] Forge без java_version в manifest: используем Java {} ({})";
  } else if (v.loader_profile) {
    r = default_java_runtime_for_version(v.effective_id);
    line = "[Launch] Fabric без java_version в manifest: используем Java {} ({})";
  } else {
    r = default_java_runtime_for_version(v.effective_id);
    line = "[Launch] Без java_version в manifest: используем Java {} ({})";
  }
  log_line(log, text::fill(line, std::to_string(r.major), r.component));
  return r;
}

// Replaces just these five names; any other placeholder stays in the text as written. The
// replacements run one after another over the whole text, in this order.
std::string substitute_legacy_placeholders(std::string text, const PlaceholderValues& values) {
  text::replace_all(text, "${classpath}", values.classpath);
  text::replace_all(text, "${natives}", values.natives_dir);
  text::replace_all(text, "${gameDir}", values.game_dir);
  text::replace_all(text, "${assetsDir}", values.assets_dir);
  text::replace_all(text, "${version}", values.version_id);
  return text;
}

std::vector<std::string> filter_user_jvm_args(const std::vector<std::string>& tokens, const PlaceholderValues& values,
                                              const LineSink& log) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string t(text::trim(tokens[i]));
    if (t.empty()) continue;
    if (t.starts_with("-agentlib:") || t.starts_with("-agentpath:") || t.starts_with("-Xrun") ||
        t.starts_with("-Xdebug")) {
      log_line(log, "[JavaSettings] Запрещённый флаг пропущен: " + t);
    } else if (t == "-p" || t == "--module-path") {
      log_line(log, "[JavaSettings] Флаг модулей игнорирован: " + t);
      // The path is a separate token after the flag, so it has to go too; left behind, the JVM
      // would read it as the main class. With "-cp my.jar -Dx=1" only "-Dx=1" is kept. A flag at
      // the end of the list simply ends the loop.
      ++i;
    } else if (t == "-cp" || t == "-classpath") {
      log_line(log, "[JavaSettings] Пользовательский -cp/-classpath игнорирован (обязательный classpath задаётся лаунчером).");
      ++i;
    } else if (t == "-Djava.library.path") {
      log_line(log, "[JavaSettings] Пользовательский -Djava.library.path игнорирован (обязательный natives задаётся лаунчером).");
      ++i;
    } else if (t.starts_with("-Djava.library.path=")) {
      log_line(log, "[JavaSettings] Пользовательский -Djava.library.path=... игнорирован (обязательный natives задаётся лаунчером).");
    } else {
      // Placeholders are filled after the checks, and one token stays one argument even if the
      // filled-in path holds blanks.
      out.push_back(substitute_legacy_placeholders(t, values));
    }
  }
  return out;
}

// Java before 9 has no module system and refuses to start on --add-opens. Both spellings are
// dropped: the two-element form together with its value, and the joined "--add-opens=..." form.
std::vector<std::string> strip_add_opens(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == "--add-opens") {
      ++i;
      continue;
    }
    if (!list[i].starts_with("--add-opens=")) out.push_back(list[i]);
  }
  return out;
}

bool is_problematic_module_target(std::string_view value) {
  // Reduces the value to its module name: "org.openjdk.nashorn.core/a.b=ALL-UNNAMED" is cut at "="
  // and then at "/", leaving "org.openjdk.nashorn.core", which matches by prefix. A missing
  // separator leaves the text whole.
  std::string_view v = text::trim(value.substr(0, value.find('=')));
  v = v.substr(0, v.find('/'));
  return v.starts_with("cpw.mods.") || v.starts_with("org.objectweb.asm") || v.starts_with("org.openjdk.nashorn");
}

// Sorts each option into kept or removed without changing the order of either. A two-element
// option is moved as a pair, and recorded in removed as one string, so kept never holds a flag
// whose value was taken away.
SplitModuleOptions split_problematic_module_options(const std::vector<std::string>& list) {
  SplitModuleOptions out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& a = list[i];
    if ((a == "--add-opens" || a == "--add-exports") && i + 1 < list.size() &&
        is_problematic_module_target(list[i + 1])) {
      out.removed.push_back(a + " " + list[i + 1]);
      ++i;
      continue;
    }
    if ((a.starts_with("--add-exports=") && a.size() > 13) || a.starts_with("--add-opens=")) {
      const std::size_t first = a.find('=');
      const std::size_t second = a.find('=', first + 1);
      // The target lies between the first two "=": in "--add-opens=m/p=ALL-UNNAMED" it is "m/p".
      // Without a second "=" the rest of the argument is taken.
      const std::string_view target = second == std::string::npos
                                          ? std::string_view(a).substr(first + 1)
                                          : std::string_view(a).substr(first + 1, second - first - 1);
      if (is_problematic_module_target(target)) {
        out.removed.push_back(a);
        continue;
      }
    }
    out.kept.push_back(a);
  }
  return out;
}

// The search looks for the value inside each element, so an option already present in the joined
// or the two-element form is not added again. Flag and value are appended as separate elements,
// flag first.
void ensure_forge_add_opens(std::vector<std::string>& list) {
  if (!any_contains(list, "java.lang.invoke=ALL-UNNAMED"))
    list.insert(list.end(), {"--add-opens", "java.base/java.lang.invoke=ALL-UNNAMED"});
  if (!any_contains(list, "java.base/java.util.jar=ALL-UNNAMED"))
    list.insert(list.end(), {"--add-opens", "java.base/java.util.jar=ALL-UNNAMED"});
}

void ensure_ignore_list_entry(std::vector<std::string>& list, std::string_view effective_id) {
  static constexpr std::string_view prefix = "-DignoreList=";
  const std::string name = std::string(effective_id) + ".jar";
  for (auto& a : list) {
    if (!a.starts_with(prefix)) continue;
    const std::string value = a.substr(prefix.size());
    std::size_t start = 0;
    bool found = false;
    // Runs one step past the end so that the last entry, which no comma follows, is compared as
    // well. Whole entries are compared: "forge-1.20.1.jar" in the list does not count as
    // "1.20.1.jar".
    for (std::size_t i = 0; i <= value.size(); ++i) {
      if (i == value.size() || value[i] == ',') {
        found = found || (i - start == name.size() && value.compare(start, i - start, name) == 0);
        start = i + 1;
      }
    }
    // With the id "1.20.1-forge", "-DignoreList=asm,bootstrap" becomes
    // "-DignoreList=asm,bootstrap,1.20.1-forge.jar". Only the first such argument is examined, and
    // a list without one gets none.
    if (!found) a = std::string(prefix) + value + "," + name;
    return;
  }
}

void adjust_version_jvm_args(std::vector<std::string>& list, bool forge, std::uint32_t required_major,
                             std::string_view effective_id) {
  if (forge) {
    ensure_ignore_list_entry(list, effective_id);
    list = split_problematic_module_options(list).kept;
  }
  // The Java the version requires decides here, not the one found on disk; build_jvm_args strips
  // again by the actual executable. For a required major of 8, Forge versions get no --add-opens
  // at all.
  if (required_major < 9) list = strip_add_opens(list);
  else if (forge) ensure_forge_add_opens(list);
}

// One log4j-core older than 2.7 that the rules allow on this system is enough for refuse_lookups.
// Libraries excluded by their rules are not counted, and a version without log4j-core gets the
// plain kind.
Log4jConfig log4j_config_for(const versions::VersionDetail& merged, const platform::OsIdentity& os) {
  for (const auto& lib : merged.libraries) {
    const auto parts = split_maven_coordinate(lib.name);
    if (!parts || parts->group != "org.apache.logging.log4j" || parts->artifact != "log4j-core") continue;
    if (!library_rules_allow(lib, os)) continue;
    // Keeps the version alone, dropping whatever follows a further colon, such as a classifier.
    const std::string version = parts->rest.substr(0, parts->rest.find(':'));
    if (versions::compare_version_strings(version, "2.7") == std::strong_ordering::less)
      return Log4jConfig::refuse_lookups;
  }
  return Log4jConfig::plain;
}

std::string_view log4j_config_text(Log4jConfig kind) {
  // The game's own two appenders: plain text lines on standard output, as the console reads them,
  // and logs/latest.log in the game's working folder, rolled over at start-up (and at midnight) to
  // logs/<date>-<n>.log.gz, with the game's own line pattern. "nolookups" writes the message as it
  // is in both; the releases that lack it get the filter on the root logger that refuses a message
  // holding "${" before any appender sees it.
  const auto config = [](std::string_view message, std::string_view root_filters) {
    const std::string pattern = "[%d{HH:mm:ss}] [%t/%level]: " + std::string(message) + "%n";
    // The raw string has to begin directly with the XML declaration, since XML allows nothing
    // before it, not even a line break.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration status="WARN">
  <Appenders>
    <Console name="SysOut" target="SYSTEM_OUT">
      <PatternLayout pattern=")") +
           pattern + R"(" />
    </Console>
    <RollingRandomAccessFile name="File" fileName="logs/latest.log" filePattern="logs/%d{yyyy-MM-dd}-%i.log.gz">
      <PatternLayout pattern=")" +
           pattern + R"(" />
      <Policies>
        <TimeBasedTriggeringPolicy />
        <OnStartupTriggeringPolicy />
      </Policies>
    </RollingRandomAccessFile>
  </Appenders>
  <Loggers>
    <Root level="info">
)" + std::string(root_filters) +
           R"(      <AppenderRef ref="SysOut" />
      <AppenderRef ref="File" />
    </Root>
  </Loggers>
</Configuration>
)";
  };
  // Each text is built once, on first use, and lives as long as the process, which is what makes
  // returning a view of it valid.
  static const std::string plain = config("%msg{nolookups}", "");
  // The (?s) lets the dot match line breaks, so "${" is also found in a message of several lines.
  // NEUTRAL passes other messages on to the usual level check.
  static const std::string refuse = config("%msg", R"(      <filters>
        <RegexFilter regex="(?s).*\$\{.*" onMatch="DENY" onMismatch="NEUTRAL" />
      </filters>
)");
  return kind == Log4jConfig::refuse_lookups ? refuse : plain;
}

std::string_view log4j_config_file_name(Log4jConfig kind) {
  return kind == Log4jConfig::refuse_lookups ? kLegacyLogConfigFileName : kLogConfigFileName;
}

std::vector<std::string> log4j_arguments(std::string_view logging_argument, const std::filesystem::path& config_file) {
  std::string arg(logging_argument);
  text::replace_all(arg, "${path}", config_file.string());
  return {std::string(kNoLookupsFlag), std::move(arg)};
}

// Leaves the file alone when its bytes already match, and rewrites it when they differ or it
// cannot be read. The inner scope closes the reader before the file is replaced.
std::expected<void, std::string> write_log4j_config(const std::filesystem::path& config_file, Log4jConfig kind) {
  const std::string_view want = log4j_config_text(kind);
  {
    std::ifstream in(config_file, std::ios::binary);
    if (in) {
      std::ostringstream have;
      have << in.rdbuf();
      if (have.str() == want) return {};
    }
  }
  std::error_code ec;
  // The error code is not examined: if the folder could not be made, the write below fails and its
  // error is the one returned.
  std::filesystem::create_directories(config_file.parent_path(), ec);
  return fs::write_file_atomic(config_file, std::string(want));
}

std::expected<std::vector<std::string>, std::string> prepare_log4j_arguments(const LoadedVersion& v,
                                                                             const platform::OsIdentity& os,
                                                                             const std::filesystem::path& config_dir) {
  // Without a logging argument nothing would point the game at a configuration, so no file is
  // written and the empty list is a success. Otherwise the file is written first, and a failed
  // write yields no arguments.
  if (!v.logging_argument) return std::vector<std::string>{};
  const Log4jConfig kind = log4j_config_for(v.detail, os);
  const auto file = config_dir / std::string(log4j_config_file_name(kind));
  if (auto written = write_log4j_config(file, kind); !written) return std::unexpected(written.error());
  return log4j_arguments(*v.logging_argument, file);
}

JavaMajorProbe default_java_major_probe() {
  return [](const std::filesystem::path& java) -> std::optional<std::uint32_t> {
    // The file as it is now: a Java replaced or rewritten in place is a new file, probed again.
    struct stat st{};
    if (::stat(java.c_str(), &st) != 0) return std::nullopt;
    struct Probed {
      dev_t dev;
      ino_t ino;
      off_t size;
      std::int64_t mtime_ns;
      std::uint32_t major;
    };
    // The identity is taken before Java is asked. If the file is replaced meanwhile, the entry
    // carries the old identity and the next call probes again.
    const Probed now{st.st_dev, st.st_ino, st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, 0};
    auto same_file = [&now](const Probed& p) {
      return p.dev == now.dev && p.ino == now.ino && p.size == now.size && p.mtime_ns == now.mtime_ns;
    };
    // Shared by every probe of the process: each launch asks twice, and every launch of a session
    // asks about the same runtime.
    static std::mutex lock;
    static std::map<std::filesystem::path, Probed> seen;
    {
      const std::lock_guard hold(lock);
      if (const auto it = seen.find(java); it != seen.end() && same_file(it->second)) return it->second.major;
    }
    // Runs without the lock, so a slow probe does not hold up questions about other runtimes. Two
    // threads may probe the same file at once; the later answer then replaces the earlier one.
    const auto major = java::java_major_version(java);
    // An unreadable answer is not remembered: the next launch asks again.
    if (!major) return std::nullopt;
    Probed probed = now;
    probed.major = *major;
    const std::lock_guard hold(lock);
    seen.insert_or_assign(java, probed);
    return probed.major;
  };
}

settings::JavaSettings java_settings_for_launch(const std::optional<settings::InstanceSettings>& profile,
                                                const settings::JavaSettings& launcher) {
  const bool own = profile && profile->java_settings;
  settings::JavaSettings js = own ? *profile->java_settings : launcher;
  // Explicit heap sizes survive only when the profile has its own Java settings and no ram_mb. In
  // the other cases they are cleared, so that build_jvm_args derives the heap from the effective
  // RAM figure.
  if (!(own && !profile->ram_mb)) {
    js.xms.reset();
    js.xmx.reset();
  }
  return js;
}

JvmCommand build_jvm_args(const JvmInputs& in) {
  JvmCommand out;
  // The executable.
  std::filesystem::path chosen = in.runtime_java;
  if (in.java.java_path) {
    const std::string custom(text::trim(*in.java.java_path));
    if (!custom.empty()) {
      const std::filesystem::path p(custom);
      const std::string file = text::ascii_lower(p.filename().string());
      // A bare name such as "java" is refused even if a file of that name exists, since it would
      // be looked up relative to the current folder.
      const bool bare = (file == "java" || file == "javaw" || file == "java.exe" || file == "javaw.exe") &&
                        p.parent_path().empty();
      std::error_code ec;
      const bool readable = !bare && std::filesystem::exists(std::filesystem::status(p, ec));
      if (readable) {
        chosen = p;
      } else {
        const std::string refused = "[Launch] Кастомный Java путь недоступен (" + custom + "), используем runtime лаунчера";
        log_line(in.log, refused);
        log_line(in.console, refused);
      }
    }
  }
  out.java = chosen;
  if (!chosen.parent_path().empty()) {
    // Prefers the console executable beside the chosen one when it exists, for a custom path as
    // well as the launcher's runtime.
    const auto console = chosen.parent_path() / std::string(in.os.console_java_name);
    std::error_code ec;
    if (std::filesystem::exists(console, ec)) out.java = console;
  }

  std::vector<std::string> version = in.version_jvm;
  if (in.java_major) {
    // Asks about the executable that will really start. If its major is unknown, the version's
    // arguments stay as they are.
    if (const auto major = in.java_major(out.java); major && *major < 9) version = strip_add_opens(version);
  }

  // Memory.
  const std::uint32_t ram = in.effective ? in.effective->ram_mb : 0;
  // RAM of 4096 gives 4096 and 2048; anything up to 1024, or no effective settings, gives 1024 and
  // 512.
  std::uint32_t xmx = ram > 1024 ? ram : 1024;
  std::uint32_t xms = xmx / 2;
  if (in.java.xms)
    if (auto v = parse_memory_size_mb(*in.java.xms)) xms = *v;
  if (in.java.xmx)
    if (auto v = parse_memory_size_mb(*in.java.xmx)) xmx = *v;
  // An explicit minimum may exceed the maximum: xms of 6144 against xmx of 4096 becomes 4096 and
  // 6144, so the larger figure is kept as the maximum.
  if (xms > xmx) std::swap(xms, xmx);
  if (in.memory) {
    const std::uint64_t total = in.memory->total_physical_bytes() / 1048576;
    if (total > 0) {
      // Leaves 2048 MB to the rest of the system, but never caps below 1024: 8192 MB of memory
      // caps at 6144, 3000 MB at 1024. The test before the subtraction prevents unsigned
      // wrap-around. A total of zero means no cap.
      std::uint64_t cap = total < 2048 ? 0 : total - 2048;
      cap = std::max<std::uint64_t>(cap, 1024);
      if (cap < xmx) {
        xmx = static_cast<std::uint32_t>(cap);
        xms = std::min(xms, xmx);
      }
    }
  }
  // The version's own heap flags must go because its arguments follow the computed pair, and the
  // JVM takes the last of a repeated flag.
  std::erase_if(version, [](const std::string& a) { return a.starts_with("-Xms") || a.starts_with("-Xmx"); });
  out.args.push_back("-Xms" + format_memory_size(xms));
  out.args.push_back("-Xmx" + format_memory_size(xmx));
  out.args.insert(out.args.end(), version.begin(), version.end());

  // The player's own.
  if (in.profile && *in.profile && (*in.profile)->jvm_args) {
    for (auto& a : filter_user_jvm_args(split_blanks(*(*in.profile)->jvm_args), in.values, in.log))
      out.args.push_back(std::move(a));
  }
  if (in.java.use_custom_jvm_args && in.java.jvm_args) {
    for (auto& a : filter_user_jvm_args(split_blanks(*in.java.jvm_args), in.values, in.log))
      out.args.push_back(std::move(a));
  }
  // Added last, so these two win over the same properties set earlier in the list.
  if (in.java.prefer_ipv6_network)
    out.args.insert(out.args.end(), {"-Djava.net.preferIPv4Stack=false", "-Djava.net.preferIPv6Addresses=true"});
  return out;
}

std::expected<void, std::string> check_java_version(const std::filesystem::path& java, std::uint32_t required_major,
                                                    std::string_view effective_id, const JavaMajorProbe& probe) {
  if (!probe) return {};
  const auto found = probe(java);
  // Only a known, older major refuses the launch: 17 against a required 21 fails, while an equal
  // or newer one passes. An empty probe or an unreadable version lets the launch go on.
  if (found && *found < required_major)
    return std::unexpected(text::fill(
        "Для Minecraft {} нужна Java {}, а для запуска выбрана Java {}. Проверьте путь к Java в настройках — для "
        "Fabric/Forge используется встроенная Java Mojang.",
        effective_id, std::to_string(required_major), std::to_string(*found)));
  return {};
}

}  // namespace tarnwick::launch
