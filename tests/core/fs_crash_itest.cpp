// Kills a writer process at random moments and checks that a complete document can always be read
// back as the settings record: the main file, or its ".bak" copy when the main file is missing, blank
// or unparsable.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/record_file.hpp"
#include "services/settings/records.hpp"
#include "support/killed_writer.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::fs {
namespace {

// Two versions of the launcher settings that differ in every kind of value.
settings::Settings settings_version(int version) {
    settings::Settings s;
    if (version) {
        s.game_directory = "/home/player/Игры/Minecraft";
        s.ram_mb = 6144;
        s.resolution_width = 1920;
        s.interface_language = "en";
        s.ui_sounds_enabled = false;
        s.custom_theme_id = "midnight";
    }
    return s;
}

TEST(FsCrash, KilledWriterAlwaysLeavesACompleteVersion) {
    testing::TempDir dir{"crash"};
    const auto target = dir / "settings.json";
    const settings::Settings versions[2] = {settings_version(0), settings_version(1)};
    const std::string docs[2] = {json::to_pretty(versions[0]), json::to_pretty(versions[1])};
    ASSERT_TRUE(write_file_atomic(target, docs[0]));

    testing::KilledWriter writer(20261215, 8000);
    constexpr int kills = 220;
    int from_backup = 0;
    for (int round = 0; round < kills; ++round) {
        ASSERT_TRUE(writer.run_and_kill([&](long i) { return bool(write_file_atomic(target, docs[i % 2])); }, round))
            << "writer failed on its own in round " << round;
        const pid_t child = writer.last_child();

        if (!json::from_text<settings::Settings>(testing::read_file(target).value_or(""))) ++from_backup;
        auto seen = read_record_with_backup<settings::Settings>(target);
        ASSERT_TRUE(seen) << "no complete version after round " << round;
        EXPECT_TRUE(*seen == versions[0] || *seen == versions[1]) << "round " << round;

        // What a crashed process leaves behind is its own temporary file, never a damaged target.
        std::filesystem::remove(dir / (".settings.json.tmp-" + std::to_string(child)));
    }
    const long writes = writer.completed_writes();
    EXPECT_GE(writes, kills) << "the writer hardly ran; the kills tested nothing";
    std::printf("[crash] %d kills, %ld completed writes, %d rounds read from .bak\n", kills, writes, from_backup);
}

}  // namespace
}  // namespace tarnwick::fs
