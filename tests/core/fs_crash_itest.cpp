// Kills a writer process at random moments and checks that a complete document can always be read
// back as the settings record: the main file, or its ".bak" copy when the main file is missing, blank
// or unparsable.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/record_file.hpp"
#include "services/settings/records.hpp"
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

    // The child counts its completed writes here, so the parent knows real work was interrupted.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* completed = new (shared) std::atomic<long>(0);

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delay_us(0, 8000);
    constexpr int kills = 220;
    int from_backup = 0;
    for (int round = 0; round < kills; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (long i = round;; ++i) {
                if (!write_file_atomic(target, docs[i % 2])) ::_exit(3);
                completed->fetch_add(1, std::memory_order_relaxed);
            }
        }
        // Let the writer get going (a busy machine may start it late), then kill it at a random moment.
        int status = 0;
        const long before = completed->load();
        while (completed->load() == before) {
            ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "writer failed on its own in round " << round;
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer failed on its own in round " << round;

        if (!json::from_text<settings::Settings>(testing::read_file(target).value_or(""))) ++from_backup;
        auto seen = read_record_with_backup<settings::Settings>(target);
        ASSERT_TRUE(seen) << "no complete version after round " << round;
        EXPECT_TRUE(*seen == versions[0] || *seen == versions[1]) << "round " << round;

        // What a crashed process leaves behind is its own temporary file, never a damaged target.
        std::filesystem::remove(dir / (".settings.json.tmp-" + std::to_string(child)));
    }
    const long writes = completed->load();
    ::munmap(shared, sizeof(std::atomic<long>));
    EXPECT_GE(writes, kills) << "the writer hardly ran; the kills tested nothing";
    std::printf("[crash] %d kills, %ld completed writes, %d rounds read from .bak\n", kills, writes, from_backup);
}

}  // namespace
}  // namespace tarnwick::fs
