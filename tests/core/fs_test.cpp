/*
 * Checks the atomic write, the reads that fall back to a ".bak" copy and the small file helpers
 * around them, on real files in temporary folders. A write fills a temporary file beside the
 * target, moves the old target to the backup, then moves the temporary file into place. Injected
 * faults break chosen steps, and the tests compare the error text and what is left on disk. Faults
 * stay in force until they are cleared, so a test that goes on after a failure has to clear them
 * first.
 */
#include "core/fs.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs_faults.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::fs {
namespace {

namespace stdfs = std::filesystem;
using faults::Op;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sorted because directory_iterator gives entries in no fixed order. Names that start with a dot
// are listed too, so a temporary file left behind makes the comparison fail.
std::vector<std::string> names_in(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Must match the name the writer builds: "settings.json" in process 4321 gives
// ".settings.json.tmp-4321". All threads of a process share that number, so two writes of one
// target would use the same temporary file if no lock kept them apart.
std::string temp_name_of(const std::string& name) { return "." + name + ".tmp-" + std::to_string(::getpid()); }

// Asks the library for the text, so the expected errors hold no system wording of their own.
std::string message_of(std::errc e) { return std::make_error_code(e).message(); }

// Members are built from top to bottom, so dir has to stay above the two paths derived from it.
// clear_faults comes last and is therefore destroyed before the folder.
class FsWrite : public ::testing::Test {
protected:
    TempDir dir{"fs"};
    stdfs::path target = dir / "settings.json";
    stdfs::path backup = dir / "settings.json.bak";
    faults::ScopedClear clear_faults;
};

TEST_F(FsWrite, FirstWriteMakesNoBackupAndSecondKeepsThePrevious) {
    ASSERT_TRUE(write_file_atomic(target, "{\n  \"v\": 1\n}"));
    EXPECT_EQ(read_file(target), "{\n  \"v\": 1\n}");
    // The first write had nothing to keep, so there is no ".bak", and the temporary file is gone
    // as well.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.json"});

    ASSERT_TRUE(write_file_atomic(target, "two"));
    EXPECT_EQ(read_file(target), "two");
    // The backup holds exactly one version back. The third write below replaces it with "two", and
    // the first text is then lost.
    EXPECT_EQ(read_file(backup), "{\n  \"v\": 1\n}");

    ASSERT_TRUE(write_file_atomic(target, ""));  // empty content is still a valid write
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(read_file(backup), "two");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"settings.json", "settings.json.bak"}));
    // The table of path locks must be empty once no write is running; an entry kept for each path
    // would make it grow with every new file.
    EXPECT_EQ(detail::path_lock_count(), 0u);
}

// The second spelling ends in a separator, for which std::filesystem reports an empty file name.
// The write has to drop it before taking the name, or it would refuse a path that is fine.
TEST_F(FsWrite, CreatesMissingFoldersAndIgnoresRedundantSeparators) {
    const stdfs::path deep = dir / "a" / "b" / "c" / "config.json";
    ASSERT_TRUE(write_file_atomic(deep, "x"));
    EXPECT_EQ(read_file(deep), "x");

    // "a//b/./c/config.json/" names the same file.
    ASSERT_TRUE(write_file_atomic(dir.path().string() + "/a//b/./c/config.json/", "y"));
    EXPECT_EQ(read_file(deep), "y");
    EXPECT_EQ(read_file(dir / "a" / "b" / "c" / "config.json.bak"), "x");
}

TEST_F(FsWrite, RefusesPathsWithoutFolderOrName) {
    // An empty path and the root fail as paths. A last part of ".." fails as a name and is not
    // resolved first: "sub/.." would otherwise stand for the folder itself.
    const std::pair<stdfs::path, std::string> cases[] = {
        {"", "Некорректный путь для записи: "},
        {"/", "Некорректный путь для записи: /"},
        {dir / "sub" / "..", "Некорректное имя файла: " + (dir / "sub" / "..").string()},
        {"..", "Некорректное имя файла: .."},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.string());
        auto result = write_file_atomic(path, "data");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
    }
    // A refused path must not leave a lock entry behind either.
    EXPECT_EQ(detail::path_lock_count(), 0u);
}

// "plain.json" has an empty parent path, which must count as the current folder and not as a
// missing one.
TEST_F(FsWrite, BareFileNameIsWrittenInTheCurrentFolder) {
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(dir.path());
    auto result = write_file_atomic("plain.json", "1");
    auto again = write_file_atomic("plain.json", "2");
    // The current folder belongs to the whole process, so it is restored before the first ASSERT.
    // An early return would leave later tests inside a folder that is being deleted.
    stdfs::current_path(previous);
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(read_file(dir / "plain.json"), "2");
    EXPECT_EQ(read_file(dir / "plain.json.bak"), "1");
}

TEST_F(FsWrite, TemporaryFileIsNamedAfterTheTargetAndProcess) {
    // The middle argument is a part of the path to match, and ".tmp-" picks out the temporary
    // file. The fault also hits the second write below, until clear() is called.
    faults::inject(Op::write, ".tmp-", std::errc::no_space_on_device);
    auto result = write_file_atomic(target, "data");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Не удалось записать временный файл " + (dir / temp_name_of("settings.json")).string() +
                                  ": " + message_of(std::errc::no_space_on_device));

    // A name that is not UTF-8 shows U+FFFD in the temporary name and in error texts.
    auto odd = write_file_atomic(dir / "bad\xFF.json", "data");
    ASSERT_FALSE(odd);
    EXPECT_NE(odd.error().find((dir / ".bad\uFFFD.json.tmp-").string()), std::string::npos) << odd.error();

    faults::clear();
    ASSERT_TRUE(write_file_atomic(dir / "bad\xFF.json", "data"));
    // The file itself keeps the raw byte 0xFF; the replacement character appears only in the
    // temporary name and in shown text.
    EXPECT_EQ(read_file(dir / "bad\xFF.json"), "data");
    EXPECT_EQ(display(dir / "bad\xFF.json"), (dir / "bad\uFFFD.json").string());
}

// One row per way a write can fail, or recover through the copy fallback, after a first good write of
// "old" (and a ".bak" holding "older").
struct FailureRow {
    const char* name;
    // Operation, part of the path to match, and error to raise. All faults of a row are active at
    // once, which is how a rename and its copy fallback can both fail.
    std::vector<std::tuple<Op, std::string, std::errc>> faults;
    std::string error;                   // empty: the write succeeds
    std::optional<std::string> target;   // content afterwards, nothing when absent
    std::optional<std::string> backup;
    bool into_new_folder = false;        // writes <dir>/newdir/settings.json instead of the target
};

TEST_F(FsWrite, FailureTableLeavesThePromisedState) {
    const std::string tmp = (dir / temp_name_of("settings.json")).string();
    const std::string rename_msg = message_of(std::errc::cross_device_link);
    const std::string copy_msg = message_of(std::errc::no_space_on_device);
    // Up to the flush, a failure leaves both files untouched. From the backup step on, "older" is
    // given up: if rename and copy both fail there, "old" is still the target and no backup
    // exists. If the last step fails both ways, the target is gone and "old" is in the backup. The
    // slash in "/settings.json" keeps that pattern from matching the temporary name, where a dot
    // follows the slash.
    const std::vector<FailureRow> rows = {
        {"folder cannot be created",
         {{Op::create, "newdir", std::errc::permission_denied}},
         "Не удалось создать папку " + (dir / "newdir").string() + ": " + message_of(std::errc::permission_denied),
         "old", "older", true},
        {"temporary file cannot be created",
         {{Op::create, ".tmp-", std::errc::read_only_file_system}},
         "Не удалось записать временный файл " + tmp + ": " + message_of(std::errc::read_only_file_system),
         "old", "older"},
        {"temporary file write fails halfway",
         {{Op::write, ".tmp-", std::errc::no_space_on_device}},
         "Не удалось записать временный файл " + tmp + ": " + copy_msg,
         "old", "older"},
        {"temporary file cannot reach stable storage",
         {{Op::flush, ".tmp-", std::errc::io_error}},
         "Не удалось записать временный файл " + tmp + ": " + message_of(std::errc::io_error),
         "old", "older"},
        {"backup rename fails, copy succeeds",
         {{Op::rename, "/settings.json", std::errc::cross_device_link}},
         "", "new", "old"},
        {"backup rename and copy fail",
         {{Op::rename, "/settings.json", std::errc::cross_device_link},
          {Op::copy, "/settings.json", std::errc::no_space_on_device}},
         "Не удалось создать бэкап " + backup.string() + ": " + rename_msg + "; copy: " + copy_msg,
         "old", std::nullopt},
        {"replace rename fails, copy succeeds",
         {{Op::rename, ".tmp-", std::errc::cross_device_link}},
         "", "new", "old"},
        {"replace rename and copy fail",
         {{Op::rename, ".tmp-", std::errc::cross_device_link}, {Op::copy, ".tmp-", std::errc::no_space_on_device}},
         "Не удалось заменить " + target.string() + ": " + rename_msg + "; copy: " + copy_msg,
         std::nullopt, "old"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        faults::clear();
        // Both files are in place before any fault is set, so the faults can only meet the write
        // under test.
        write_file(backup, "older");
        write_file(target, "old");
        for (const auto& [op, where, err] : row.faults) faults::inject(op, where, err);

        auto result = write_file_atomic(row.into_new_folder ? dir / "newdir" / "settings.json" : target, "new");
        // Cleared before the checks, so the reads below run without injected errors.
        faults::clear();
        if (row.error.empty()) {
            ASSERT_TRUE(result) << result.error();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), row.error);
        }
        EXPECT_EQ(read_file(target), row.target);
        EXPECT_EQ(read_file(backup), row.backup);
        EXPECT_FALSE(stdfs::exists(tmp)) << "temporary file left behind";
        EXPECT_FALSE(stdfs::exists(dir / "newdir"));
        // Whatever failed, a reader finds a complete version: the new one or the one before it.
        const auto seen = read_text_with_backup(target);
        // In the last row the target is missing, and "old" is found only through the backup.
        EXPECT_EQ(seen, row.error.empty() ? "new" : "old");
        // remove() returns false for a missing file and does not throw, so rows that lost one of
        // the files get through here as well.
        stdfs::remove(target);
        stdfs::remove(backup);
    }
    EXPECT_EQ(detail::path_lock_count(), 0u);
}

TEST_F(FsWrite, WritesOfOnePathNeverInterleave) {
    // Big uniform payloads: any overlap on the shared temporary file would show mixed bytes, a short
    // file or a failed rename. Different spellings of the path must share one lock.
    stdfs::create_directories(dir / "sub");
    // The last spelling can be resolved on disk only while "sub" exists, which is why the folder
    // is created above.
    const std::vector<stdfs::path> spellings = {target, dir / "." / "settings.json", dir / "sub" / ".." / "settings.json"};
    constexpr int threads = 6;
    constexpr int writes_each = 15;
    constexpr std::size_t size = 256 * 1024;
    // Workers only count failures; the checks run in the main thread after the join.
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < writes_each; ++i) {
                // Thread 0 starts with the first spelling, thread 1 with the second, and each
                // moves on by one per write, so threads name the same file in different ways while
                // they compete for it.
                const auto& path = spellings[static_cast<std::size_t>(t + i) % spellings.size()];
                // Each thread writes its own letter, 'A' to 'F', so a file made of one letter can
                // only come from one thread.
                if (!write_file_atomic(path, std::string(size, static_cast<char>('A' + t)))) ++failures;
            }
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    for (const auto& p : {target, backup}) {
        const auto content = read_file(p);
        ASSERT_TRUE(content);
        ASSERT_EQ(content->size(), size);
        // Counts how often the first byte occurs. Fewer than 262144 hits would mean that bytes of
        // two writers were mixed.
        EXPECT_EQ(std::count(content->begin(), content->end(), content->front()), static_cast<long>(size));
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"settings.json", "settings.json.bak", "sub"}));
    EXPECT_EQ(detail::path_lock_count(), 0u);
}

// A file counts when it can be read, is valid UTF-8 and holds more than white space. Unicode
// spaces such as U+00A0 and U+3000 are blank, U+200B is not. JSON syntax is not looked at, so a
// broken but non-blank main file wins over a good backup. The backup has to pass the same tests,
// or the result is empty.
TEST(FsRead, FallsBackToTheBackupCopy) {
    struct Row {
        const char* name;
        std::optional<std::string> main;  // nothing: missing
        std::optional<std::string> bak;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"main is returned untrimmed", "  {\"a\": 1}\n", "{}", "  {\"a\": 1}\n"},
        {"main missing", std::nullopt, "{\"b\": 2}", "{\"b\": 2}"},
        {"main blank", " \n\t\r\u00A0\u3000", "{\"b\": 2}", "{\"b\": 2}"},
        {"main empty", "", "{\"b\": 2}", "{\"b\": 2}"},
        {"main not UTF-8", "{\"name\": \"\xFF\"}", "{\"b\": 2}", "{\"b\": 2}"},
        {"main corrupt but not blank is returned", "{\"a\": ", "{\"b\": 2}", "{\"a\": "},
        {"zero width space is not blank", "\u200B", "{}", "\u200B"},
        {"both missing", std::nullopt, std::nullopt, std::nullopt},
        {"both blank", "  ", "\n", std::nullopt},
        {"backup not UTF-8", std::nullopt, "\xC3", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so a file that the row leaves out is really missing.
        TempDir dir{"read"};
        if (row.main) write_file(dir / "config.json", *row.main);
        if (row.bak) write_file(dir / "config.json.bak", *row.bak);
        EXPECT_EQ(read_text_with_backup(dir / "config.json"), row.expected);
    }
}

TEST(FsRead, UnreadableMainFallsBackToTheBackup) {
    TempDir dir{"read"};
    stdfs::create_directories(dir / "config.json");  // a folder where the file should be
    write_file(dir / "config.json.bak", "{}");
    // Any failure to read the main file leads to the backup, not just a missing file.
    EXPECT_EQ(read_text_with_backup(dir / "config.json"), "{}");
    EXPECT_EQ(read_text_with_backup(dir / "nothing" / "config.json"), std::nullopt);
}

TEST(FsRead, WholeFileReadersSayWhyTheyFail) {
    TempDir dir{"read"};
    // Ends in a byte that is not valid UTF-8. read_whole_file must not reject it, as it returns
    // bytes without checking their encoding.
    write_file(dir / "big.bin", std::string(200 * 1024, 'x') + "\xFF");
    write_file(dir / "notes.txt", "ёлка\n");
    write_file(dir / "bad.txt", "a\xC3");
    stdfs::create_directories(dir / "folder");

    EXPECT_EQ(read_whole_file(dir / "big.bin").value().size(), 200 * 1024 + 1);  // more than one block
    EXPECT_EQ(read_whole_file(dir / "missing").error(), ENOENT);
    // On Linux a folder can be opened for reading and the error shows only at the first read, so
    // that step has to report its error too.
    EXPECT_EQ(read_whole_file(dir / "folder").error(), EISDIR);

    EXPECT_EQ(read_utf8_file(dir / "notes.txt"), "ёлка\n");
    EXPECT_EQ(read_utf8_file(dir / "bad.txt").error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_utf8_file(dir / "missing").error(), message_of(std::errc::no_such_file_or_directory));
    EXPECT_EQ(read_utf8_file(dir / "folder").error(), message_of(std::errc::is_a_directory));
}

// path_exists asks about what a link points to, path_exists_no_follow about the entry itself. For
// a path below a plain file the system reports "not a directory" instead of "no such file", and
// both functions must still answer false.
TEST(FsQuiet, ExistenceFollowsLinksOrNotByName) {
    TempDir dir{"exists"};
    write_file(dir / "file", "x");
    stdfs::create_symlink(dir / "file", dir / "to-file");
    stdfs::create_symlink(dir / "gone", dir / "dangling");
    struct Row {
        const char* name;
        bool follows;
        bool no_follow;
    };
    const std::pair<Row, stdfs::path> rows[] = {
        {{"plain file", true, true}, dir / "file"},
        {{"link to a file", true, true}, dir / "to-file"},
        {{"dangling link is there only as itself", false, true}, dir / "dangling"},
        {{"missing", false, false}, dir / "missing"},
        {{"below a file", false, false}, dir / "file" / "x"},
    };
    for (const auto& [row, path] : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(path_exists(path), row.follows);
        EXPECT_EQ(path_exists_no_follow(path), row.no_follow);
    }
    remove_quietly(dir / "dangling");  // the link goes, not what it names
    // Needs the variant that does not follow links: path_exists would be false for a dangling link
    // even if it were still there.
    EXPECT_FALSE(path_exists_no_follow(dir / "dangling"));
    remove_quietly(dir / "missing");  // nothing to do, nothing said
}

TEST(FsWriteAll, WritesEveryByteThroughShortWritesAndReportsTheError) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // More than a pipe holds at once: the writer sees short writes while the reader drains it.
    const std::string data(1 << 20, 'q');
    std::string received;
    // Reading needs its own thread. A blocking write of 1 MiB fills the pipe and would wait
    // forever if nobody drained it.
    std::thread reader([&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(write_all(pipe_fds[1], data), 0);
    ::close(pipe_fds[1]);
    // The read loop ends when read() returns 0, which happens only after the write end is closed.
    // Joining before that close would hang.
    reader.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(received.size(), data.size());
    // This descriptor was closed above. Nothing may open a file in between, because the system
    // could hand out the same number again.
    EXPECT_EQ(write_all(pipe_fds[1], "x"), EBADF);
    EXPECT_EQ(write_all(-1, ""), 0);  // nothing to write is no error
}

}  // namespace
}  // namespace tarnwick::fs
