// Kills a writer process at random moments and checks that a complete document can always be read
// back: the main file, or its ".bak" copy when the main file is missing, blank or unparsable.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::fs {
namespace {

// A settings-sized document (about 1.5 KB in its pretty form); `version` changes every value a little.
nlohmann::ordered_json settings_document(int version) {
    nlohmann::ordered_json doc;
    doc["language"] = version ? "en" : "ru";
    doc["theme"] = version ? "light" : "dark";
    doc["game_directory"] = version ? nlohmann::ordered_json("/home/player/Games/Minecraft") : nlohmann::ordered_json(nullptr);
    doc["memory_mb"] = version ? 6144 : 4096;
    for (int i = 0; i < 28; ++i) {
        doc["setting_number_" + std::to_string(i)] = (version ? "значение-" : "value-number-") + std::to_string(i * 7);
    }
    return doc;
}

std::optional<nlohmann::json> parse_complete(const std::filesystem::path& p) {
    const auto text = testing::read_file(p);
    if (!text || text::is_blank(*text)) return std::nullopt;
    auto value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

TEST(FsCrash, KilledWriterAlwaysLeavesACompleteVersion) {
    testing::TempDir dir{"crash"};
    const auto target = dir / "settings.json";
    const std::string docs[2] = {settings_document(0).dump(2), settings_document(1).dump(2)};
    ASSERT_GT(docs[0].size(), 1200u);
    ASSERT_LT(docs[1].size(), 2200u);
    const nlohmann::json parsed[2] = {nlohmann::json::parse(docs[0]), nlohmann::json::parse(docs[1])};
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
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer failed on its own in round " << round;

        auto seen = parse_complete(target);
        if (!seen) {
            ++from_backup;
            seen = parse_complete(dir / "settings.json.bak");
        }
        ASSERT_TRUE(seen) << "no complete version after round " << round;
        EXPECT_TRUE(*seen == parsed[0] || *seen == parsed[1]) << "round " << round;

        // What a crashed process leaves behind is its own temporary file, never a damaged target.
        std::filesystem::remove(dir / (".settings.json.tmp-" + std::to_string(child)));
    }
    const long writes = completed->load();
    ::munmap(shared, sizeof(std::atomic<long>));
    EXPECT_GT(writes, kills) << "the writer hardly ran; the kills tested nothing";
    std::printf("[crash] %d kills, %ld completed writes, %d rounds read from .bak\n", kills, writes, from_backup);
}

}  // namespace
}  // namespace tarnwick::fs
