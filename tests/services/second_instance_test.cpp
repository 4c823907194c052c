/*
 * Checks how command-line arguments become requests to open a pack or launch a profile. The first
 * tests take the steps one at a time: turning an argument into a path, recognising a pack,
 * scanning the list for a pack, and finding a profile id. The later ones join them: a second start
 * first makes its relative pack paths absolute, then the running instance reads the list, emits
 * one JSON event per request and shows its window. No pack file is created, so the expectations
 * rest on the text of the arguments alone.
 */
#include "services/startup/second_instance.hpp"
#include "services/startup/startup_requests.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::startup {
namespace {

using Opt = std::optional<std::string>;

// Turns the parsed path back into text so that a table row can compare it directly; an argument
// that gives no path stays nullopt.
Opt path_of(const std::string& arg) {
  auto path = arg_to_path(arg);
  return path ? Opt(path_text(*path)) : std::nullopt;
}

TEST(StartupRequests, ArgToPath) {
  // The rows fix the order of the steps: outer blanks go first, then a surrounding pair of quotes,
  // and the blank check applies again to what was inside. The option check looks at the argument
  // before unquoting, which is why "-x" in quotes is a path and bare -x is not. For file URLs the
  // scheme's case is ignored, an empty host or localhost is local, a fragment is cut off, and a
  // percent sign without two hex digits after it stays as it is.
  const std::pair<std::string, Opt> cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/home/u/pack.mrpack", "/home/u/pack.mrpack"},
      {"  /home/u/pack.mrpack\t", "/home/u/pack.mrpack"},
      {"\"/home/u/my pack.mrpack\"", "/home/u/my pack.mrpack"},
      {"\"", "\""},                       // a lone quote is a path of one character
      {"\"  \"", std::nullopt},           // blank once unquoted
      {"\"-x\"", "-x"},                   // quoted text is not an option
      {"-x", std::nullopt},
      {"--launch-profile", std::nullopt},
      {"file:///home/u/My%20Pack.mrpack", "/home/u/My Pack.mrpack"},
      {"FiLe:///tmp/a.mrpack", "/tmp/a.mrpack"},
      {"file://localhost/tmp/a.mrpack", "/tmp/a.mrpack"},
      {"file://server/share/a.mrpack", std::nullopt},  // names no local path
      {"file://[bad", std::nullopt},                   // does not parse
      {"file:", std::nullopt},
      // Written as a file manager or browser hands them over: not percent-encoded.
      {"file:///home/u/Загрузки/My Pack {1}.mrpack", "/home/u/Загрузки/My Pack {1}.mrpack"},
      {"file:///home/u/a%20b.mrpack#frag", "/home/u/a b.mrpack"},
      {"file:///home/u/100%.mrpack", "/home/u/100%.mrpack"},
      {"file://Сервер/a.mrpack", std::nullopt},  // still a remote host
      {"relative/x.mrpack", "relative/x.mrpack"},
  };
  for (const auto& [arg, expected] : cases) EXPECT_EQ(path_of(arg), expected) << "arg: " << arg;
}

// The extension is compared without regard to case and must be the last one of the final path
// component. A file called just ".mrpack" has a name but no extension, so it does not count.
TEST(StartupRequests, IsMrpackPath) {
  const std::pair<std::string, bool> cases[] = {
      {"a.mrpack", true},   {"/x/y/A.MRPACK", true}, {"a.MrPack", true},       {"a.mrpack.zip", false},
      {"a.mrpac", false},   {".mrpack", false},      {"/dir/.mrpack", false},  {"mrpack", false},
      {"x.y.mrpack", true}, {"dir.mrpack/x", false}, {"a.mrpackx", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_mrpack_path(path), expected) << path;
}

TEST(StartupRequests, MrpackScanStopsAtFirstNonPath) {
  using Args = std::vector<std::string>;
  // The scan starts after the program name. An ordinary path such as /p/notes.txt is passed over
  // and the first pack wins, but an option or an empty argument ends the scan, so a pack after it
  // is not found. An argument that is not UTF-8 ends it too: /p/b.mrpack in the last row goes
  // unseen.
  const std::pair<Args, Opt> cases[] = {
      {{"/usr/bin/tarnwick", "/p/a.mrpack"}, "/p/a.mrpack"},
      {{"/usr/bin/tarnwick", "/p/notes.txt", "/p/b.mrpack", "/p/c.mrpack"}, "/p/b.mrpack"},
      {{"/usr/bin/tarnwick", "--launch-profile", "abc", "/p/a.mrpack"}, std::nullopt},
      {{"/usr/bin/tarnwick", "", "/p/a.mrpack"}, std::nullopt},
      {{"/usr/bin/tarnwick"}, std::nullopt},
      {{"/usr/bin/tarnwick", "/tmp/\xFF.mrpack", "/p/b.mrpack"}, std::nullopt},  // not UTF-8: never a request
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(find_startup_mrpack(args, ArgBytes::utf8_only), expected);
}

TEST(StartupRequests, LaunchProfile) {
  // In the single-argument form, whatever follows the prefix is the id, after an optional equals
  // sign and with blanks trimmed: "--launch-profile= x y " gives "x y". An empty remainder gives
  // no id, and the option's name is case-sensitive.
  const std::pair<std::string, Opt> single[] = {
      {"--launch-profile=abc", "abc"},    {"--launch-profile abc", "abc"}, {"--launch-profileabc", "abc"},
      {"  --launch-profile= x y ", "x y"}, {"--launch-profile", std::nullopt}, {"--launch-profile=", std::nullopt},
      {"--LAUNCH-PROFILE=abc", std::nullopt}, {"-launch-profile=abc", std::nullopt},
  };
  for (const auto& [arg, expected] : single) EXPECT_EQ(parse_launch_profile_arg(arg), expected) << arg;

  using Args = std::vector<std::string>;
  // In the pair form the id is the next argument, trimmed. A value that starts with a dash is
  // refused, yet the search goes on, so a later --launch-profile=later is still found.
  const std::pair<Args, Opt> lists[] = {
      {{"exe", "--launch-profile", "abc"}, "abc"},
      {{"exe", "--launch-profile", "  padded  "}, "padded"},
      {{"exe", "--launch-profile", "-x"}, std::nullopt},
      {{"exe", "--launch-profile", "-x", "--launch-profile=later"}, "later"},
      {{"exe", "--launch-profile"}, std::nullopt},
      {{"exe", " --launch-profile", "abc"}, std::nullopt},  // the pair form is not trimmed
      {{"exe", "--launch-profile", "   "}, std::nullopt},
  };
  for (const auto& [args, expected] : lists) EXPECT_EQ(find_launch_profile(args), expected);
}

TEST(StartupRequests, SecondInstanceSendsEachRequestOnceThenShowsWindow) {
  std::vector<std::pair<std::string, std::string>> events;
  int shown = 0;
  // The first hook records each event name with its payload. The second also checks the order,
  // because it runs while on_second_instance is still working.
  SecondStartHooks hooks{[&](std::string_view e, std::string p) { events.emplace_back(std::string(e), std::move(p)); },
                   [&] {
                     EXPECT_EQ(events.size(), 2u);  // the window comes after the events
                     ++shown;
                   }};
  // Two packs and a profile id in one list: only the first pack is sent, so two events are
  // expected and not three. The quotes in its name show that the payload is escaped as JSON.
  const std::vector<std::string> argv = {"/usr/bin/tarnwick", "/p/a \"q\".mrpack", "/p/b.mrpack",
                                         "--launch-profile", "id-1"};
  on_second_instance(hooks, argv);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "mrpack-open-request");
  EXPECT_EQ(events[0].second, R"({"path":"/p/a \"q\".mrpack"})");
  EXPECT_EQ(events[1].first, "profile-launch-request");
  EXPECT_EQ(events[1].second, R"({"profile_id":"id-1"})");
  EXPECT_EQ(shown, 1);

  events.clear();
  // The window hook is replaced because the first one expects two events, and a start without
  // arguments sends none. The emit hook is carried over, so an unexpected event would still be
  // recorded.
  on_second_instance(hooks = SecondStartHooks{hooks.emit, [&] { ++shown; }}, std::vector<std::string>{"/usr/bin/tarnwick"});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(shown, 2);
}

// A second start resolves its relative ".mrpack" path against its own working folder, so the running
// instance, whose working folder is its own, opens the file the player meant.
TEST(StartupRequests, SecondStartSendsItsMrpackPathsAbsolute) {
  using Args = std::vector<std::string>;
  const std::filesystem::path cwd = "/home/u/Downloads";
  // Only arguments that the pack scan would reach and accept are rewritten; notes.txt stays
  // relative. Parent steps are resolved as well: ../packs/a.MRPACK against /home/u/Downloads gives
  // /home/u/packs/a.MRPACK.
  const std::pair<Args, Args> cases[] = {
      {{"tarnwick", "pack.mrpack"}, {"tarnwick", "/home/u/Downloads/pack.mrpack"}},
      {{"tarnwick", "../packs/a.MRPACK"}, {"tarnwick", "/home/u/packs/a.MRPACK"}},
      {{"tarnwick", "/abs/b.mrpack"}, {"tarnwick", "/abs/b.mrpack"}},
      {{"tarnwick", "notes.txt", "c.mrpack"}, {"tarnwick", "notes.txt", "/home/u/Downloads/c.mrpack"}},
      // The scan ends at an option, and the launch-profile id is never a path.
      {{"tarnwick", "--launch-profile", "x.mrpack"}, {"tarnwick", "--launch-profile", "x.mrpack"}},
      {{"tarnwick"}, {"tarnwick"}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(second_start_arguments(in, cwd), want) << in.back();
  // The running instance reads the absolute path back out of what was sent.
  std::vector<std::string> events;
  SecondStartHooks hooks;
  hooks.emit = [&](std::string_view, std::string payload) { events.push_back(payload); };
  on_second_instance(hooks, second_start_arguments(Args{"tarnwick", "pack.mrpack"}, cwd));
  EXPECT_EQ(events, std::vector<std::string>{R"({"path":"/home/u/Downloads/pack.mrpack"})"});
}

}  // namespace
}  // namespace tarnwick::startup
