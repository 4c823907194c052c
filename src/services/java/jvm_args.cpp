/*
 * Checks the JVM arguments a player typed, first by fixed rules and then by a real run of Java.
 * The text is split at white space, and each piece is refused as an error, kept with a warning or
 * kept silently. Only the kept pieces reach the test run, whose output and exit status are added
 * to the same result. Warnings never change the verdict: it is good exactly when the list of
 * errors is empty at the end.
 */
#include "services/java/jvm_args.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <limits>

#include "core/text.hpp"
#include "services/java/process.hpp"

namespace tarnwick::java {

namespace {

// Matched as prefixes because the value follows directly, as in "-agentlib:name=options"; the two
// agent flags load native code into the JVM.
constexpr std::array<std::string_view, 4> refused_prefixes = {"-agentlib:", "-agentpath:", "-Xrun", "-Xdebug"};
constexpr std::string_view refused_exact = "-XX:+DisableAttachMechanism";
constexpr std::array<std::string_view, 2> experimental_flags = {"-XX:+AggressiveOpts", "-XX:+UnlockExperimentalVMOptions"};
// In MiB, so 64 GiB. The comparison is strict: "-Xmx64g" gives 65536 and passes silently,
// "-Xmx65g" gives 66560 and warns.
constexpr std::uint32_t large_heap_mb = 65536;

constexpr std::string_view refused_text = "Флаг \"{}\" не может быть использован по соображениям безопасности.";
constexpr std::string_view experimental_text = "Флаг \"{}\" является экспериментальным и может вызывать нестабильность JVM.";
constexpr std::string_view large_heap_text =
    "Указан очень большой Xmx (более 64ГБ). Убедитесь, что это соответствует объёму вашей ОЗУ.";
constexpr std::string_view memory_flag_text =
    "Флаг \"{}\" задаёт память игры, а её задаёт ползунок ОЗУ: этот флаг заменит его значение. Уберите его из "
    "аргументов и выберите память ползунком.";
constexpr std::string_view open_quote_text =
    "В аргументах незакрытая кавычка ({}). Аргументы делятся по пробелам, кавычки не объединяют их и передаются "
    "Java как есть.";

// The heap sizes the launcher sets itself from the RAM slider.
bool memory_flag(std::string_view arg) { return arg.starts_with("-Xms") || arg.starts_with("-Xmx"); }

// The first quote character left open in the text, if any.
std::optional<char> open_quote(std::string_view args) {
  // While one kind of quote is open the other kind is ordinary text: in "a 'b" the double quotes
  // pair up and the single one inside is ignored, while it's leaves the single quote open.
  std::optional<char> open;
  for (char c : args) {
    if (c != '"' && c != '\'') continue;
    if (!open) open = c;
    else if (*open == c) open.reset();
  }
  return open;
}

bool refused(std::string_view arg) {
  if (arg == refused_exact) return true;
  for (std::string_view p : refused_prefixes)
    if (arg.starts_with(p)) return true;
  return false;
}

bool experimental(std::string_view arg) {
  for (std::string_view f : experimental_flags)
    if (arg == f) return true;
  return false;
}

}  // namespace

// Digits and all other characters are gathered separately, then the unit is judged as a whole.
// "1.5G" becomes the digits 15 and the unit ".g", which no branch accepts, so a fraction is
// rejected rather than rounded.
std::optional<std::uint32_t> parse_memory_size_mb(std::string_view text) {
  const std::string_view s = text::trim(text);
  if (s.empty()) return std::nullopt;
  std::string digits;
  std::string unit;
  for (char c : s) {
    if (c >= '0' && c <= '9') digits += c;
    else unit += c;
  }
  unit = text::ascii_lower(unit);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently and a huge
    // number could come out as a small, plausible one.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  if (unit == "g" || unit == "gb") {
    if (n > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
    n *= 1024;
  } else if (!(unit.empty() || unit == "m" || unit == "mb")) {
    return std::nullopt;
  }
  // The bound protects the narrowing below: "4194304g" is 4294967296 MiB, one more than 32 bits
  // hold, and yields nothing.
  if (n == 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

std::vector<std::string> split_jvm_args(std::string_view args) {
  std::vector<std::string> out;
  std::string current;
  const auto* s = reinterpret_cast<const std::uint8_t*>(args.data());
  const auto length = static_cast<std::int32_t>(args.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // U8_NEXT moves i past one whole code point and gives a negative c for malformed bytes; those
    // count as text and are copied unchanged.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next argument is
      // collected.
      current.clear();
    } else {
      current.append(args.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

RuledArgs apply_jvm_arg_rules(const std::vector<std::string>& args) {
  RuledArgs r;
  for (const std::string& arg : args) {
    if (refused(arg)) {
      r.errors.push_back(text::fill(refused_text, arg));
      // A refused argument is left out of kept, so it never reaches the Java test run.
      continue;
    }
    if (experimental(arg)) r.warnings.push_back(text::fill(experimental_text, arg));
    // A size that cannot be parsed gives no warning here; the argument is still kept, and the test
    // run shows what Java makes of it.
    if (arg.starts_with("-Xmx")) {
      auto mb = parse_memory_size_mb(std::string_view(arg).substr(4));
      if (mb && *mb > large_heap_mb) r.warnings.emplace_back(large_heap_text);
    }
    r.kept.push_back(arg);
  }
  return r;
}

std::string exit_code_text(std::uint32_t code) {
  char buf[32];
  if (code & 0x80000000u) std::snprintf(buf, sizeof buf, "exit code: 0x%x", code);
  else std::snprintf(buf, sizeof buf, "exit code: %u", code);
  return buf;
}

std::expected<JavaArgsValidation, std::string> validate_java_args(std::optional<std::string> java_path,
                                                                  std::string_view args) {
  const std::string program = java_path && !text::is_blank(*java_path) ? *java_path : std::string("java");
  RuledArgs ruled = apply_jvm_arg_rules(split_jvm_args(args));
  // The launcher stops reading options at "-version", so the arguments under test go before it.
  std::vector<std::string> run_args{"-XshowSettings:vm"};
  run_args.insert(run_args.end(), ruled.kept.begin(), ruled.kept.end());
  run_args.emplace_back("-version");
  auto run = run_captured(program, run_args);
  // Only a Java that cannot be started fails the call, and the rule findings are then dropped; one
  // that starts and rejects its arguments still gives a result, with ok false.
  if (!run) return std::unexpected(text::fill("Не удалось запустить Java для проверки: {}", run.error()));

  JavaArgsValidation v;
  v.warnings = std::move(ruled.warnings);
  v.errors = std::move(ruled.errors);
  // What the page says the box is not for, and text the launch would split where the player did
  // not mean it: both are named here, though the launch itself passes them on.
  for (const std::string& arg : ruled.kept)
    if (memory_flag(arg)) v.warnings.push_back(text::fill(memory_flag_text, arg));
  // Looks at the raw text, because a quoted value containing spaces is already spread over several
  // arguments after the split.
  if (auto q = open_quote(args)) v.warnings.push_back(text::fill(open_quote_text, std::string(1, *q)));
  v.output = text::decode_utf8_lossy(run->out);
  if (!run->err.empty()) {
    if (!v.output.empty()) v.output += '\n';
    v.output += text::decode_utf8_lossy(run->err);
  }
  if (!run->exited) {
    // Without a normal exit the code is a signal number, so it is labelled as such.
    v.errors.push_back(text::fill("Команда Java завершилась с кодом: {}", "signal: " + std::to_string(run->code)));
  } else if (run->code != 0) {
    v.errors.push_back(
        text::fill("Команда Java завершилась с кодом: {}", exit_code_text(static_cast<std::uint32_t>(run->code))));
  }
  // Must stay last, as both the fixed rules and the test run add errors.
  v.ok = v.errors.empty();
  return v;
}

}  // namespace tarnwick::java
