// The launch's refusals before the start, with a planted version and runtime and a fixture process
// list: each with its exact text, the launch records left behind, and the profile read once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/accounts/store.hpp"
#include "services/game/game_events.hpp"
#include "services/game/game_fixture.hpp"
#include "services/game/pipeline.hpp"
#include "services/profiles/instance_settings.hpp"
#include "services/profiles/lifecycle.hpp"
#include "services/profiles/store.hpp"

namespace tarnwick::game {
namespace {

namespace fsys = std::filesystem;

struct Refusals : ::testing::Test {
  testing::TempDir root{"launch-refusals"};
  Folders folders = testing::folders_under(root.path());
  fsys::path game = root / "data" / "Tarnwick" / "game";
  testing::GameVersion version;
  testing::GameEvents events;
  threads::Owner game_threads;  // after the events its threads send to
  std::vector<ProcessEntry> snapshot{{1, "init", "/sbin/init"}};
  std::string profile_id;
  fsys::path profile_dir;

  void SetUp() override {
    version.build("http://127.0.0.1:9", testing::small_jar("Main.class", "not run here"));
    version.plant(game);
    // /bin/false exits at once with a failure, so no real game could run even if a launch got past
    // its refusals.
    testing::plant_runtime(folders, "/bin/false");
    ASSERT_TRUE(accounts::add_launcher_account(folders, std::string_view("Steve")));
    auto p = make_profile("A");
    profile_id = p.id;
    profile_dir = p.directory;
    ASSERT_TRUE(profiles::set_selected_profile(folders, profile_id));
  }
  // The pid is shared by the whole test process; a leftover 4242 would reach the next test's
  // launch.
  void TearDown() override { running_game_pid() = 0; }

  profiles::ProfileSummary make_profile(const std::string& name) {
    auto p = profiles::create_profile(folders, name, "1.20.1", "vanilla", std::nullopt, std::nullopt, std::nullopt,
                                      std::chrono::system_clock::now());
    EXPECT_TRUE(p) << p.error();
    return *p;
  }

  // Starts from the launcher's own services and replaces three: silent logging, the fixture's
  // process list, and a fixed Java 17, so the planted /bin/false needn't report a version.
  LaunchServices services() {
    LaunchServices s = default_launch_services(folders, events.sink(), {}, game_threads);
    s.log = [](const std::string&) {};
    // Captures the fixture, not a copy of the list, so changes to snapshot after services() still
    // reach the launch.
    s.processes = {[this] { return snapshot; }};
    s.java_major = [](const fsys::path&) -> std::optional<std::uint32_t> { return 17; };
    return s;
  }
  std::expected<void, std::string> launch(const LaunchServices& s) { return launch_game(folders, s, {"1.20.1", {}, {}}); }
};

TEST_F(Refusals, EachRefusalWithItsText) {
  running_game_pid() = 4242;
  // A recorded pid counts as running only while the process list holds it too, so 4242 is set in
  // both places.
  snapshot.push_back({4242, "java", "java Main"});
  auto busy = launch(services());
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "Игра уже запущена из этого лаунчера. Сначала остановите её.");
  EXPECT_EQ(running_game_pid(), 4242u);
  // The full launch record is in the profile, the launcher data and the game folder.
  for (const fsys::path& dir : {profile_dir, root / "data" / "Tarnwick", game}) {
    auto record = testing::read_file(dir / "mctarn-last-launch-args.txt");
    ASSERT_TRUE(record) << dir;
    EXPECT_TRUE(record->starts_with("version_id=1.20.1\nserver_address=None\njoin_address=None\n")) << *record;
    EXPECT_NE(record->find("auth_mode=offline\n"), std::string::npos);
    EXPECT_NE(record->find("\ngame_args:\n  --username\n  Steve\n"), std::string::npos) << *record;
  }

  // A recorded game that is gone is dropped; another client on the machine still refuses.
  snapshot = {{900, "javaw.exe", "javaw -cp x net.minecraft.client.main.Main --gameDir C:/g"}};
  auto other = launch(services());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Minecraft уже запущен (другой лаунчер или другой экземпляр). Закройте игру и попробуйте снова.");
  // 4242 is no longer listed, so the record falls to 0, although this launch is refused for
  // another reason, the client with pid 900.
  EXPECT_EQ(running_game_pid(), 0u);

  // Process 900 is still listed here and in the missing-jar case below, so these two refusals also
  // show that the Java and jar checks come before the search for other clients.
  auto old_java = services();
  old_java.java_major = [](const fsys::path&) -> std::optional<std::uint32_t> { return 8; };
  auto too_old = launch(old_java);
  ASSERT_FALSE(too_old);
  EXPECT_EQ(too_old.error(),
            "Для Minecraft 1.20.1 нужна Java 17, а для запуска выбрана Java 8. Проверьте путь к Java в настройках — для "
            "Fabric/Forge используется встроенная Java Mojang.");

  fsys::remove(game / "1.20.1.jar");
  auto no_jar = launch(services());
  ASSERT_FALSE(no_jar);
  EXPECT_EQ(no_jar.error(), "Версия не установлена. Сначала нажмите «Установить».");
  // None of the four refused launches may mark the profile as played.
  EXPECT_TRUE(events.payloads("last-played-updated").empty());
}

// The selection changes while the launch fetches a missing library: the launch keeps the folder and
// the settings of the profile it started with.
TEST_F(Refusals, TheProfileIsReadOnce) {
  ASSERT_TRUE(profiles::update_profile_settings(folders, profile_id, {{"resolution_width", 800}, {"resolution_height", 600}}));
  const auto other = make_profile("B");
  ASSERT_TRUE(profiles::update_profile_settings(folders, other.id, {{"resolution_width", 1920}, {"resolution_height", 1080}}));
  // With one library gone the launch has to call fetch_library, which gives the test a moment in
  // mid-launch to switch profiles.
  const std::string missing = version.library_paths.front();
  fsys::remove(game / "libraries" / missing);
  auto s = services();
  s.fetch_library = [&](std::string_view, const fsys::path& target, const std::optional<std::string>&) -> std::expected<void, std::string> {
    EXPECT_TRUE(profiles::set_selected_profile(folders, other.id));
    // Writes the real library body, so the launch goes on past the fetch with the selection
    // already moved to B.
    testing::write_file(target, version.files.at("/lib/" + missing));
    return {};
  };
  // Ends the launch in the running-game refusal, which still writes its record: the profile used
  // can be read there without starting a game.
  running_game_pid() = 4242;
  snapshot.push_back({4242, "java", "java Main"});
  ASSERT_FALSE(launch(s));
  auto record = testing::read_file(fsys::path(profile_dir) / "mctarn-last-launch-args.txt");
  ASSERT_TRUE(record);
  EXPECT_NE(record->find("game_dir=" + profile_dir.string() + "\n"), std::string::npos) << *record;
  // 800 by 600 is A's size; 1920 by 1080 would mean the settings were read again after the switch
  // to B.
  EXPECT_NE(record->find("  --width\n  800\n  --height\n  600\n"), std::string::npos) << *record;
  EXPECT_FALSE(fsys::exists(fsys::path(other.directory) / "mctarn-last-launch-args.txt"));
}

// Spaces around an address are trimmed and a colon without a port is dropped. When nothing
// remains, as with blanks or a lone colon, the result is nullopt, not an empty string.
TEST(JoinAddress, BlankAndPortlessAddresses) {
  EXPECT_EQ(join_address_of(std::nullopt), std::nullopt);
  EXPECT_EQ(join_address_of("   "), std::nullopt);
  EXPECT_EQ(join_address_of(" mc.example:25566 "), "mc.example:25566");
  EXPECT_EQ(join_address_of("mc.example:"), "mc.example");
  EXPECT_EQ(join_address_of(":"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::game
