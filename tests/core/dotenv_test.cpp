/*
 * Writes real ".env" files into temp folders, loads them, and checks which values end up in the
 * environment. The usual path is write(), then load_file or one of the folder searches, then
 * get_env. The environment belongs to the whole test process, so the tests clear the names they
 * use, or a value left by one case could decide the next. Besides the syntax, the checks cover
 * which files are refused because of their owner or mode, which folders are searched and in what
 * order, what a child process inherits, and use from several threads.
 */
#include "core/dotenv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/dotenv_search.hpp"
#include "services/java/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using tarnwick::dotenv::get_env;
using tarnwick::testing::TempDir;

void write(const stdfs::path& p, const std::string& text) {
  // The parent must exist first, since an ofstream does not create folders.
  stdfs::create_directories(p.parent_path());
  // Binary mode keeps the line ends as given. The stream is a temporary, so the file is flushed
  // and closed when the statement ends, before a test loads it.
  std::ofstream(p, std::ios::binary) << text;
}

void clear(std::initializer_list<const char*> names) {
  for (const char* n : names) tarnwick::dotenv::unset_env(n);
}

// ok is what load_file must return. The variables are checked whether it is true or false, since a
// file that fails part-way still leaves its earlier lines in force.
struct ParseCase {
  const char* name;
  std::string text;
  bool ok;
  std::map<std::string, std::string> expect;  // value "<unset>" means not set
};

TEST(DotenvFile, ParsesTheCommonSyntax) {
  // The C++ escapes are resolved first: "\\n" puts a backslash and an n in the file, "\n" a line
  // break. "#" starts a comment after a space, so "x # tail" gives x while "a#b" stays whole. In
  // "$TWA/x" the name ends at the slash and gives base/x; "${TWA}y" needs the braces, and single
  // quotes switch substitution off. A bad line ends the load: "TWA=1, not a line, TWB=2" sets TWA,
  // leaves TWB unset and returns false.
  const std::vector<ParseCase> cases = {
      {"plain", "TWA=1\nTWB=two words\n", true, {{"TWA", "1"}, {"TWB", "two words"}}},
      {"export and comments", "# c\n\n  export TWA=x # tail\nTWB=a#b\n", true, {{"TWA", "x"}, {"TWB", "a#b"}}},
      {"byte-order mark", "\xEF\xBB\xBFTWA=bom\n", true, {{"TWA", "bom"}}},
      {"single quotes are literal", "TWA='$HOME \\n'\n", true, {{"TWA", "$HOME \\n"}}},
      {"double quotes escape", "TWA=\"a\\nb\\\"c\\\\\"\n", true, {{"TWA", "a\nb\"c\\"}}},
      {"multi-line double quotes", "TWA=\"line1\nline2\"\nTWB=after\n", true, {{"TWA", "line1\nline2"}, {"TWB", "after"}}},
      {"substitution", "TWA=base\nTWB=$TWA/x\nTWC=\"${TWA}y\"\nTWD='${TWA}'\n", true,
       {{"TWA", "base"}, {"TWB", "base/x"}, {"TWC", "basey"}, {"TWD", "${TWA}"}}},
      {"later assignment wins", "TWA=1\nTWA=2\n", true, {{"TWA", "2"}}},
      {"crlf lines", "TWA=1\r\nTWB=\"q\"\r\n", true, {{"TWA", "1"}, {"TWB", "q"}}},
      {"empty value", "TWA=\nTWB=\"\"\n", true, {{"TWA", ""}, {"TWB", ""}}},
      {"bad line keeps earlier ones", "TWA=1\nnot a line\nTWB=2\n", false, {{"TWA", "1"}, {"TWB", "<unset>"}}},
      {"unclosed quote", "TWA=ok\nTWB=\"open\n", false, {{"TWA", "ok"}, {"TWB", "<unset>"}}},
      {"junk after quote", "TWA='a' b\n", false, {{"TWA", "<unset>"}}},
  };
  TempDir dir{"dotenv"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears TWC and TWD as well, though few cases set them: a value left from the case before
    // would break an "<unset>" check or hide a missing assignment.
    clear({"TWA", "TWB", "TWC", "TWD"});
    write(dir.path() / "f.env", c.text);
    EXPECT_EQ(tarnwick::dotenv::load_file(dir.path() / "f.env", true), c.ok);
    for (const auto& [k, v] : c.expect) {
      // Unset and empty are different results: "TWA=" must give a variable that exists and is
      // empty, which the other branch compares with "".
      if (v == "<unset>") {
        EXPECT_FALSE(get_env(k).has_value()) << k;
      } else {
        EXPECT_EQ(get_env(k).value_or("<unset>"), v) << k;
      }
    }
  }
  clear({"TWA", "TWB", "TWC", "TWD"});
}

TEST(DotenvFile, OverrideDecidesOverExistingVariables) {
  TempDir dir{"dotenv"};
  write(dir.path() / ".env", "TWO_KEEP=file\n");
  tarnwick::dotenv::set_env("TWO_KEEP", "real");
  // Returns true although the existing value wins: the result tells whether the file was loaded,
  // not whether it changed a variable.
  EXPECT_TRUE(tarnwick::dotenv::load_file(dir.path() / ".env", false));
  EXPECT_EQ(get_env("TWO_KEEP"), "real");
  EXPECT_TRUE(tarnwick::dotenv::load_file(dir.path() / ".env", true));
  EXPECT_EQ(get_env("TWO_KEEP"), "file");
  // A missing file gives false and does not throw.
  EXPECT_FALSE(tarnwick::dotenv::load_file(dir.path() / "missing.env", true));
  clear({"TWO_KEEP"});
}

// A ".env" another account wrote, or could have written, steers where the player's passwords and
// tokens go: it is skipped with a line naming why. The tests run as root, so the other account is
// a uid the files are handed to.
TEST(DotenvFile, AFileAnotherAccountCouldHaveWrittenIsSkippedAndLogged) {
  struct Case {
    const char* name;
    uid_t file_owner;
    mode_t file_mode;
    uid_t folder_owner;
    mode_t folder_mode;
    const char* why;        // nothing: loaded
  };
  const uid_t me = ::geteuid();
  // Any uid but the test's own will do, so a second number stands by in case the first is the
  // current user.
  const uid_t other = me == 54321 ? 54322 : 54321;
  // Each row after the first changes one thing in the player's own setup, so a refusal has one
  // possible cause. A group's write bit counts as "writable by others". The sticky bit in 01777
  // does not help: it limits deleting and renaming, but anybody may still create a file there.
  const Case cases[] = {
      {"the player's own", me, 0644, me, 0755, nullptr},
      {"owned by another uid", other, 0644, me, 0755, "owned by uid "},
      {"writable by others", me, 0646, me, 0755, "writable by others"},
      {"writable by its group", me, 0664, me, 0755, "writable by others"},
      {"in a folder another uid owns", me, 0644, other, 0755, "its folder "},
      {"in a folder anyone can write", me, 0644, me, 0777, "its folder "},
      {"in a shared folder like /tmp", me, 0644, me, 01777, "its folder "},
  };
  TempDir dir{"dotenv"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (me != 0 && (c.file_owner != me || c.folder_owner != me)) continue;  // only root hands files over
    clear({"TWE"});
    const stdfs::path folder = dir.path() / "unpacked";
    // Starts from a new folder, since the owner and mode set for the previous case would otherwise
    // remain.
    stdfs::remove_all(folder);
    write(folder / ".env", "TWE=planted\n");
    // A group of -1 leaves the group as it is. The modes are set explicitly below because those
    // given at creation depend on the umask.
    ASSERT_EQ(::chown((folder / ".env").c_str(), c.file_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod((folder / ".env").c_str(), c.file_mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    ::testing::internal::CaptureStderr();
    const bool loaded = tarnwick::dotenv::load_file(folder / ".env", true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.why == nullptr) {
      EXPECT_TRUE(loaded);
      EXPECT_EQ(get_env("TWE"), "planted");
      EXPECT_EQ(log, "");
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_FALSE(get_env("TWE").has_value());
      // The line must carry the full path, so the player can tell which ".env" was left out, and
      // then the reason in brackets.
      EXPECT_TRUE(log.starts_with("[Tarnwick] .env skipped: " + (folder / ".env").string() + " (")) << log;
      EXPECT_NE(log.find(c.why), std::string::npos) << log;
    }
    // Reached through the start-up's upward search the same.
    clear({"TWE"});
    ::testing::internal::CaptureStderr();
    tarnwick::dotenv::find_dotenv_upwards(folder);
    (void)::testing::internal::GetCapturedStderr();
    // The search may not get round the check: the variable is set exactly in the cases where the
    // direct load accepted the file.
    EXPECT_EQ(get_env("TWE").has_value(), c.why == nullptr);
  }
  clear({"TWE"});
}

// A link in the player's folder to a file in a folder anyone can write is the other account's file.
TEST(DotenvFile, ALinkToAFileInAFolderOthersCanWriteIsSkipped) {
  TempDir dir{"dotenv"};
  write(dir.path() / "shared" / "real.env", "TWE=planted\n");
  // Opens the folder of the real file to everybody. The link's own folder, "mine", keeps its
  // normal mode, so a check of that folder alone would find nothing wrong.
  ASSERT_EQ(::chmod((dir.path() / "shared").c_str(), 0777), 0);
  stdfs::create_directories(dir.path() / "mine");
  stdfs::create_symlink(dir.path() / "shared" / "real.env", dir.path() / "mine" / ".env");
  clear({"TWE"});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(tarnwick::dotenv::load_file(dir.path() / "mine" / ".env", true));
  // The reason names "shared", which shows that the link was followed before the folder was
  // judged.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("its folder " + (dir.path() / "shared").string()),
            std::string::npos);
  EXPECT_FALSE(get_env("TWE").has_value());
}

// The launcher's own children (Java's probes) get what the game gets: nothing a ".env" set and none
// of the launcher's private variables.
TEST(DotenvEnv, ChildrenOtherThanTheGameGetTheFilteredEnvironment) {
  TempDir dir{"dotenv"};
  // Two names from the file: a plain one, dropped because a file set it, and one with the
  // launcher's prefix.
  write(dir.path() / ".env", "TWE_PRELOAD=from-file\nTARNWICK_TWE_URL=http://elsewhere\n");
  ASSERT_TRUE(tarnwick::dotenv::load_file(dir.path() / ".env", true));
  // Set directly and not by a file, this stands for a variable the player really has, which the
  // filter must let through.
  tarnwick::dotenv::set_env("TWE_REAL", "kept");
  // "env" prints the environment it was given, one NAME=value to a line, so its output is what a
  // child really sees.
  const auto run = tarnwick::java::run_captured("env", {});
  ASSERT_TRUE(run) << run.error();
  // The line break in the searched text makes sure the value is exactly "kept" and not just begins
  // with it.
  EXPECT_NE(run->out.find("TWE_REAL=kept\n"), std::string::npos);
  EXPECT_EQ(run->out.find("TWE_PRELOAD"), std::string::npos) << run->out;
  EXPECT_EQ(run->out.find("TARNWICK_TWE_URL"), std::string::npos) << run->out;
  clear({"TWE_PRELOAD", "TARNWICK_TWE_URL", "TWE_REAL"});
}

TEST(DotenvSearch, UpwardSearchStopsAfterSixteenFolders) {
  TempDir dir{"dotenv"};
  stdfs::path deep = dir.path();
  // Builds d0/d1/.../d15 below the temp root. The search looks at sixteen folders counting the one
  // it starts in: d15 is the first, d0 the sixteenth, and the temp root would be the seventeenth.
  for (int i = 0; i < 16; ++i) deep /= "d" + std::to_string(i);
  stdfs::create_directories(deep);
  // deep's ancestors: d14 is 1 up ... d0 is 15 up, the temp root 16 up.
  write(dir.path() / ".env", "TWU=sixteen-up\n");
  clear({"TWU"});
  tarnwick::dotenv::find_dotenv_upwards(deep);
  EXPECT_FALSE(get_env("TWU").has_value());

  // One folder nearer than the file just missed, so the two checks together pin the limit from
  // both sides.
  write(dir.path() / "d0" / ".env", "TWU=fifteen-up\n");
  tarnwick::dotenv::find_dotenv_upwards(deep);
  EXPECT_EQ(get_env("TWU"), "fifteen-up");

  // The nearer file stops the search; a folder named ".env" does not count.
  write(deep.parent_path() / ".env", "TWU=near\n");
  // The start folder now has a folder named ".env". The search has to pass over it and take the
  // file one level up, and the value changes from "fifteen-up" to "near".
  stdfs::create_directories(deep / ".env");
  tarnwick::dotenv::load_dotenv_walking_up(deep);
  EXPECT_EQ(get_env("TWU"), "near");
  clear({"TWU"});
}

// Folder trees for the start-up order. Each file sets TWS to its own path, so the last file loaded
// decides TWS.
struct TreeCase {
  // The three expectations belong to three different loads of the same tree, run one after the
  // other from a cleared TWS.
  const char* name;
  std::vector<std::string> files;  // relative to the tree root; each sets TWS=<its path>
  std::vector<std::string> dirs_named_env;
  std::string expect_entry;        // TWS after the entry's search
  std::string expect_env_files;    // TWS after load_env_files
  std::string expect_build_dir;    // TWS after load_build_dir_files
};

TEST(DotenvSearch, StartUpOrderOverFolderTrees) {
  // Tree: root/work/cur is the current folder, root/app/bin the executable's folder,
  // root/proj/src the build-time project folder (its parent root/proj).
  const std::vector<TreeCase> cases = {
      {"nothing anywhere", {}, {}, "<unset>", "<unset>", "<unset>"},
      {"current folder only", {"work/cur/.env"}, {}, "work/cur/.env", "work/cur/.env", "work/cur/.env"},
      {"parent of current is the fixed ../.env and last", {"work/cur/.env", "work/.env"}, {},
       "work/.env", "work/.env", "work/cur/.env"},
      {"executable's search runs after the current one", {"app/.env"}, {}, "app/.env", "app/.env", "<unset>"},
      {"back-end source folder below current", {"work/cur/src/.env", "work/cur/.env"}, {},
       "work/cur/src/.env", "work/cur/src/.env", "work/cur/.env"},
      {"build-time folders load last in load_env_files", {"proj/src/.env", "proj/.env", "work/cur/.env"}, {},
       "work/cur/.env", "proj/.env", "work/cur/.env"},
      {"folder named .env is skipped", {"work/.env"}, {"work/cur/.env"}, "work/.env", "work/.env", "<unset>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so that files of an earlier case cannot be found by a later
    // search.
    TempDir tree{"dotenv"};
    for (const char* d : {"work/cur", "app/bin", "proj/src"}) stdfs::create_directories(tree.path() / d);
    for (const auto& d : c.dirs_named_env) stdfs::create_directories(tree.path() / d);
    // For example, work/.env holds "TWS=work/.env", so the value names the file that was loaded
    // last.
    for (const auto& f : c.files) write(tree.path() / f, "TWS=" + f + "\n");
    // In order: the current folder, the executable's folder, the build-time project folder, and
    // the name of the source folder looked for below the current one.
    tarnwick::dotenv::SearchRoots roots{tree.path() / "work/cur", tree.path() / "app/bin", tree.path() / "proj/src", "src"};

    clear({"TWS"});
    tarnwick::dotenv::load_entry_env_files(roots);
    EXPECT_EQ(get_env("TWS").value_or("<unset>"), c.expect_entry);
    // Without this, a load that finds nothing would show the result of the load before it where
    // "<unset>" is expected.
    clear({"TWS"});
    tarnwick::dotenv::load_env_files(roots);
    EXPECT_EQ(get_env("TWS").value_or("<unset>"), c.expect_env_files);
    clear({"TWS"});
    tarnwick::dotenv::load_build_dir_files(roots);
    EXPECT_EQ(get_env("TWS").value_or("<unset>"), c.expect_build_dir);
  }
  clear({"TWS"});
}

TEST(DotenvSearch, LoadedValuesReplaceTheRealEnvironment) {
  TempDir tree{"dotenv"};
  stdfs::create_directories(tree.path() / "cur");
  write(tree.path() / "cur/.env", "TWR=from-file\n");
  tarnwick::dotenv::set_env("TWR", "from-environment");
  // With no executable folder and an empty project folder, cur/.env is the one file this test
  // provides. It must win over the value set just before, as load_file does with override on.
  tarnwick::dotenv::load_env_files(tarnwick::dotenv::SearchRoots{tree.path() / "cur", std::nullopt, {}, "src"});
  EXPECT_EQ(get_env("TWR"), "from-file");
  clear({"TWR"});
}

TEST(DotenvEnv, ReadsAndWritesFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread writes its own variable and reads its neighbour's, so thread 3 reads TWT_0 while
    // thread 0 changes it. The value read is dropped, since any number, or none yet, is a valid
    // result at that moment.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        tarnwick::dotenv::set_env("TWT_" + std::to_string(t), std::to_string(i));
        auto v = get_env("TWT_" + std::to_string((t + 1) % 4));
        (void)v;
      }
    });
  }
  // The final value is certain only after the join: the last round has i = 1999.
  for (auto& th : threads) th.join();
  EXPECT_EQ(get_env("TWT_0"), "1999");
  clear({"TWT_0", "TWT_1", "TWT_2", "TWT_3"});
}

}  // namespace
