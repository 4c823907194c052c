/*
 * Exercises the export of an instance folder to .mrpack and .zip archives, and its preview, from
 * the chosen files to the bytes on disk. Most tests fill a Home with files, run the export with a
 * fake Modrinth lookup and a fixed time, and read the result back, mostly through inspect_zip, so
 * that outside tools judge the archive. Progress and finish callbacks append to lists in the Home,
 * where they can be compared with the archive's contents. Index text, output paths and format
 * names are checked directly, without an archive. Injected file system faults outlast a single
 * call, so they are cleared between cases.
 */
#include "services/export/archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fs_faults.hpp"
#include "core/zip.hpp"
#include "core/zip_stream_writer.hpp"
#include "services/export/archive_check.hpp"
#include "services/export/export_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::exporting {
namespace {
namespace stdfs = std::filesystem;
using namespace std::chrono;
using test::FakeModrinth;
using test::inspect_zip;
using testing::read_file;
using testing::write_file;

// 2024-05-06 07:08:10 UTC
const system_clock::time_point start = sys_days{year{2024} / 5 / 6} + hours{7} + minutes{8} + seconds{10};

// An empty loader version leaves the key out altogether, which is how a config without a version
// looks.
std::string config_json(std::string_view name, std::string_view loader, std::string_view loader_version = "") {
  nlohmann::json c = {{"id", "p1"}, {"name", name}, {"game_version", "1.20.1"}, {"loader", loader}, {"created_at", 1}};
  if (!loader_version.empty()) c["loader_version"] = loader_version;
  return c.dump();
}

// One temporary instance "p1" with its surroundings. The callbacks made by host() hold a pointer
// to this object, so it must outlive every host taken from it and must not be moved meanwhile.
struct Home {
  testing::TempDir dir{"export-arc"};
  Folders folders = testing::folders_under(dir.path());
  stdfs::path profile = folders.data / "game" / "instances" / "p1";
  // Only the path is set; the folder is not created here, so an export to the default place has to
  // create it.
  stdfs::path downloads = dir / "Downloads";
  FakeModrinth fake;
  std::vector<ExportProgress> progress;
  std::vector<ExportFinished> finished;

  void put(const std::string& rel, std::string_view bytes = "x") const { write_file(profile / rel, bytes); }

  // Hosts from one Home append to the same lists, so a second run adds its events after those of
  // the first unless the test clears them.
  ExportHost host(system_clock::time_point at = start) {
    return ExportHost{fake.lookup(), platform::UserFolders{downloads, dir / "Desktop"}, at,
                      [this](const ExportProgress& p) { progress.push_back(p); },
                      [this](const ExportFinished& f) { finished.push_back(f); }};
  }
  // The default selection "." takes in the whole instance folder. With no output path the archive
  // goes to the default place under Downloads.
  std::expected<ExportResult, std::string> run(std::string format, std::optional<std::string> out = std::nullopt,
                                               std::vector<std::string> selected = {"."}) {
    return export_build(folders, host(), ExportBuildRequest{"p1", std::move(selected), {}, std::move(format), out});
  }
  // Every file of a folder that is not an archive or a leftover.
  std::vector<std::string> leftovers(const stdfs::path& folder) const {
    // Lists each entry, the finished archive included, so a caller compares against the folder's
    // full expected contents. The sort is needed because directory_iterator promises no order.
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Keeps the order in which the archive lists its entries, so comparing the result also pins that
// order.
std::vector<std::string> names(const nlohmann::json& inspected) {
  std::vector<std::string> out;
  for (const auto& e : inspected["entries"]) out.push_back(e["name"]);
  return out;
}

TEST(MrpackIndex, GoldenTexts) {
  auto cfg = [](std::string loader, std::optional<std::string> version) {
    profiles::InstanceConfig c;
    c.name = "Pack";
    c.game_version = "1.20.1";
    c.loader = std::move(loader);
    c.loader_version = std::move(version);
    return std::optional<profiles::InstanceConfig>(c);
  };
  const std::string files_empty = "  \"files\": [],\n  \"formatVersion\": 1,\n  \"game\": \"minecraft\",\n";
  // Builds the expected text around the two parts that vary. The keys stand in alphabetical order,
  // which is why the fixed "files" to "game" block sits between the dependencies and the name.
  auto golden = [&](std::string deps, std::string name = "Pack") {
    return "{\n  \"dependencies\": " + deps + ",\n" + files_empty + "  \"name\": \"" + name +
           "\",\n  \"summary\": \"\",\n  \"versionId\": \"p1\"\n}";
  };
  // The loader version is trimmed: " 0.15.11 " becomes "0.15.11".
  EXPECT_EQ(build_mrpack_index("p1", cfg("fabric", " 0.15.11 "), {}).value(),
            golden("{\n    \"fabric-loader\": \"0.15.11\",\n    \"minecraft\": \"1.20.1\"\n  }"));
  EXPECT_EQ(build_mrpack_index("p1", cfg("fabric", std::nullopt), {}).value(),
            golden("{\n    \"fabric-loader\": \"*\",\n    \"minecraft\": \"1.20.1\"\n  }"));
  // The loader name is matched without regard to case, and a version of only spaces counts as
  // missing, which gives "*".
  EXPECT_EQ(build_mrpack_index("p1", cfg("NeoForge", "  "), {}).value(),
            golden("{\n    \"minecraft\": \"1.20.1\",\n    \"neoforge\": \"*\"\n  }"));
  // Unlike the version, the loader name is not trimmed. "fabric " matches no loader, so its
  // version is dropped and only the Minecraft dependency remains.
  EXPECT_EQ(build_mrpack_index("p1", cfg("fabric ", "1"), {}).value(), golden("{\n    \"minecraft\": \"1.20.1\"\n  }"));
  // Without a config there is nothing to depend on, and the id stands in for the name.
  EXPECT_EQ(build_mrpack_index("p1", std::nullopt, {}).value(), golden("{}", "p1"));
  const ExportDownload d{"mods/a.jar", "s1", "s512", {"https://cdn.test/a.jar"}, 7};
  EXPECT_EQ(build_mrpack_index("p1", std::nullopt, {d}).value(),
            "{\n  \"dependencies\": {},\n  \"files\": [\n    {\n      \"downloads\": [\n        "
            "\"https://cdn.test/a.jar\"\n      ],\n      \"env\": {\n        \"client\": \"required\",\n        "
            "\"server\": \"required\"\n      },\n      \"fileSize\": 7,\n      \"hashes\": {\n        \"sha1\": "
            "\"s1\",\n        \"sha512\": \"s512\"\n      },\n      \"path\": \"mods/a.jar\"\n    }\n  ],\n"
            "  \"formatVersion\": 1,\n  \"game\": \"minecraft\",\n  \"name\": \"p1\",\n  \"summary\": \"\",\n"
            "  \"versionId\": \"p1\"\n}");
}

TEST(ExportOutputPath, NamesAndFolders) {
  profiles::InstanceConfig c;
  c.name = "My:Pack?";
  const platform::UserFolders both{"/dl", "/desk"};
  // The colon and the question mark each become an underscore, so "My:Pack?" turns into
  // "My_Pack_", and "-p1" follows it.
  EXPECT_EQ(export_output_path(ExportFormat::mrpack, std::nullopt, "p1", c, both).value(), "/dl/My_Pack_-p1.mrpack");
  EXPECT_EQ(export_output_path(ExportFormat::zip, std::nullopt, "p1", std::nullopt, both).value(), "/dl/p1-p1.zip");
  // The desktop is used only when there is no downloads folder.
  EXPECT_EQ(export_output_path(ExportFormat::zip, std::nullopt, "p1", std::nullopt, {std::nullopt, "/desk"}).value(),
            "/desk/p1-p1.zip");
  EXPECT_EQ(export_output_path(ExportFormat::zip, std::nullopt, "p1", std::nullopt, {}).error(),
            "No download/desktop dir");
  // A path given by the caller is taken as it stands; even the extension ".bin" is kept for a zip.
  EXPECT_EQ(export_output_path(ExportFormat::zip, "/x/out.bin", "p1", c, both).value(), "/x/out.bin");
}

TEST(ExportFormats, Settled) {
  EXPECT_EQ(preview_format(std::nullopt), ExportFormat::mrpack);
  EXPECT_EQ(preview_format(""), ExportFormat::mrpack);
  // An unknown name falls back differently in the two functions: a preview takes mrpack, while a
  // build takes zip, as "tar" shows below. The empty string follows the same split.
  EXPECT_EQ(preview_format("tar"), ExportFormat::mrpack);
  EXPECT_EQ(preview_format(" ZIP "), ExportFormat::zip);
  EXPECT_EQ(build_format("MrPack"), ExportFormat::mrpack);
  EXPECT_EQ(build_format("tar"), ExportFormat::zip);
  EXPECT_EQ(build_format(""), ExportFormat::zip);
}

TEST(ExportBuild, ZipEntriesAndTheirOptions) {
  Home h;
  h.put("b.txt", "bee");
  h.put("a/c.txt", std::string(300000, 'c'));  // more than one chunk
  h.put("Привет.txt", "hi");
  auto r = h.run("zip");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->path, (h.downloads / "p1-p1.zip").string());  // no config: the id twice, folder created
  EXPECT_EQ(r->override_count, 3u);
  EXPECT_TRUE(r->skipped_files.empty());
  const auto z = inspect_zip(r->path);
  ASSERT_FALSE(z.contains("error")) << z.dump();
  EXPECT_TRUE(z["bad"].is_null());
  EXPECT_TRUE(z["unzip"].get<bool>());
  EXPECT_EQ(names(z), (std::vector<std::string>{"a/c.txt", "b.txt", "Привет.txt"}));
  for (const auto& e : z["entries"]) {
    EXPECT_EQ(e["method"], 8);
    // The upper 16 bits of the external attributes hold the Unix mode, here a regular file with
    // permissions 644. They are read that way only when the creating system is 3, Unix, which is
    // checked next.
    EXPECT_EQ(e["attr"], 0100644u << 16);
    EXPECT_EQ(e["system"], 3);
    EXPECT_EQ(e["date"], (std::vector<int>{2024, 5, 6, 7, 8, 10}));
    // Bit 0x800 marks a name as UTF-8. It must be set for the Cyrillic name and clear for the
    // plain ASCII ones.
    EXPECT_EQ((e["flags"].get<int>() & 0x800) != 0, e["name"] == "Привет.txt") << e["name"];
  }
  EXPECT_EQ(z["entries"][1]["data"], "bee");
  // progress: before each file and after each chunk, ending at the total
  ASSERT_FALSE(h.progress.empty());
  // The total is the sum of the three files: 300000 for a/c.txt, 3 for b.txt and 2 for the last.
  // The first event precedes any copying, so it stands at 0, and the next one follows the first
  // chunk of 131072 bytes.
  EXPECT_EQ(h.progress.front(), (ExportProgress{0, "a/c.txt", 300005}));
  EXPECT_EQ(h.progress[1], (ExportProgress{131072, "a/c.txt", 300005}));
  EXPECT_EQ(h.progress.back().bytes_written, 300005u);
  ASSERT_EQ(h.finished.size(), 1u);
  EXPECT_EQ(json::to_compact(h.finished[0]),
            R"({"override_count":3,"path":")" + r->path + R"(","resolved_count":0,"skipped_files":[]})");
  // Seeing only the archive here proves that no temporary file was left beside it.
  EXPECT_EQ(h.leftovers(h.downloads), std::vector<std::string>{"p1-p1.zip"});

  // Before 1980: the DOS floor.
  auto old = export_build(h.folders, h.host(system_clock::time_point{}),
                          ExportBuildRequest{"p1", {"b.txt"}, {}, "zip", (h.dir / "old.zip").string()});
  ASSERT_TRUE(old) << old.error();
  EXPECT_EQ(inspect_zip(old->path)["entries"][0]["date"], (std::vector<int>{1980, 1, 1, 0, 0, 0}));
}

TEST(ExportBuild, MrpackWithPlanIndexAndEvents) {
  Home h;
  h.put("config.json", config_json("My:Pack?", "fabric", "0.15.11"));
  h.put("mods/known.jar", "K");
  h.put("mods/unknown.jar", "U");
  h.put("mods/off.jar.disabled", "K");
  h.put("config/mod.toml", "a = 1");
  h.put("logs/latest.log", "log");
  h.put("saves/w/level.dat", "level");
  // The lookup goes by content, so the known jar and the disabled one, both holding "K", would
  // match. Only the enabled jar may become a download; the disabled one has to travel as an
  // override.
  h.fake.know("K", {"https://cdn.test/k.jar", std::string(128, 'e')});
  auto r = h.run("MrPack");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->path, (h.downloads / "My_Pack_-p1.mrpack").string());
  EXPECT_EQ(r->resolved_count, 1u);
  // Of the seven files, one is resolved and four are overrides. The instance's config.json and the
  // log are left out of the pack.
  EXPECT_EQ(r->override_count, 4u);
  const auto z = inspect_zip(r->path);
  ASSERT_FALSE(z.contains("error")) << z.dump();
  EXPECT_TRUE(z["bad"].is_null());
  EXPECT_TRUE(z["unzip"].get<bool>());
  EXPECT_EQ(names(z), (std::vector<std::string>{"modrinth.index.json", "overrides/config/mod.toml",
                                                "overrides/mods/off.jar.disabled", "overrides/mods/unknown.jar",
                                                "overrides/saves/w/level.dat"}));
  const auto index = nlohmann::json::parse(z["entries"][0]["data"].get<std::string>());
  EXPECT_EQ(index["dependencies"], (nlohmann::json{{"fabric-loader", "0.15.11"}, {"minecraft", "1.20.1"}}));
  ASSERT_EQ(index["files"].size(), 1u);
  EXPECT_EQ(index["files"][0]["path"], "mods/known.jar");

  // The lifecycle: the two phases, the index, then each file before its copy and after its chunk.
  std::vector<std::string> order;
  for (const auto& p : h.progress) order.push_back(p.current_file + "@" + std::to_string(p.bytes_written));
  // The index is generated text, so its length is measured from the archive rather than written
  // down here.
  const std::uint64_t index_len = z["entries"][0]["data"].get<std::string>().size();
  // Offsets count from the end of the index. The overrides hold 5, 1, 1 and 5 bytes, which gives
  // the steps 5, 6, 7 and 12.
  const auto at = [&](std::uint64_t n) { return "@" + std::to_string(index_len + n); };
  // The index is reported once, when its bytes are already counted, while each file is reported
  // before and after its copy. The names come without the "overrides/" prefix that the archive
  // entries carry.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "Хеширование модов…@0", "Поиск на Modrinth…@0", "modrinth.index.json" + at(0),
                       "config/mod.toml" + at(0), "config/mod.toml" + at(5), "mods/off.jar.disabled" + at(5),
                       "mods/off.jar.disabled" + at(6), "mods/unknown.jar" + at(6), "mods/unknown.jar" + at(7),
                       "saves/w/level.dat" + at(7), "saves/w/level.dat" + at(12)}));
  EXPECT_EQ(h.progress.back().total_bytes, index_len + 12);
  EXPECT_EQ(h.finished.size(), 1u);
}

TEST(ExportBuild, EmptySelection) {
  Home h;
  // The folder must exist even with nothing selected, because an export of a missing instance is
  // refused.
  stdfs::create_directories(h.profile);
  auto zip = h.run("zip", (h.dir / "e.zip").string(), {});
  ASSERT_TRUE(zip) << zip.error();
  EXPECT_TRUE(inspect_zip(zip->path)["entries"].empty());
  auto pack = h.run("mrpack", (h.dir / "e.mrpack").string(), {});
  ASSERT_TRUE(pack) << pack.error();
  const auto z = inspect_zip(pack->path);
  EXPECT_EQ(names(z), std::vector<std::string>{"modrinth.index.json"});
  // The list must be present and empty, not left out.
  EXPECT_EQ(nlohmann::json::parse(z["entries"][0]["data"].get<std::string>())["files"], nlohmann::json::array());
}

// A file that changed while copied is skipped; one past what 32 bits hold goes in as a ZIP64 entry.
TEST(ExportBuild, ChangedFilesAreSkippedAndFilesPastFourGibibytesKept) {
  Home h;
  h.put("a.txt", "aaaa");
  h.put("b.txt", "bbbbbbbb");
  h.put("c.txt", "cc");
  {
    // A sparse file one byte past what a plain entry can hold.
    std::ofstream(h.profile / "big.bin").put('\0');
    stdfs::resize_file(h.profile / "big.bin", 4294967296ull);
  }
  bool shrunk = false;
  ExportHost host = h.host();
  // Replaces the recording callback and keeps one event per file. At 131072 bytes a chunk, the 4
  // GiB file alone would otherwise add 32768 events.
  host.progress = [&](const ExportProgress& p) {
    if (h.progress.empty() || h.progress.back().current_file != p.current_file) h.progress.push_back(p);
    // The first event for b.txt comes after its size of 8 was taken but before its copy, so
    // cutting it to 3 bytes here makes the copy come up short. The flag keeps this to one time.
    if (p.current_file == "b.txt" && !shrunk) {
      stdfs::resize_file(h.profile / "b.txt", 3);
      shrunk = true;
    }
  };
  // Calls export_build directly because run() would make a fresh host without the callback set
  // above.
  auto r = export_build(h.folders, host, ExportBuildRequest{"p1", {"."}, {}, "zip", (h.dir / "s.zip").string()});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->skipped_files, (std::vector<std::string>{"b.txt"}));
  // The three are a.txt, big.bin and c.txt; a skipped file is not counted.
  EXPECT_EQ(r->override_count, 3u);
  // `unzip -t` inflates every entry; the names come from the central directory.
  EXPECT_EQ(std::system(("unzip -tq '" + r->path + "' >/dev/null").c_str()), 0);
  std::vector<std::string> listed;
  auto reader = zip::Reader::open(r->path);
  ASSERT_TRUE(reader);
  while (auto next = reader->next()) {
    if (!*next) break;
    listed.push_back((*next)->name);
    if ((*next)->name == "big.bin") {
      EXPECT_EQ((*next)->size, 4294967296ull);
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "big.bin", "c.txt"}));
}

TEST(ExportBuild, FailuresLeaveTheOldFileAndNoTemporary) {
  Home h;
  h.put("a.txt", "new content");
  const stdfs::path out = h.dir / "out" / "pack.zip";
  write_file(out, "old archive");
  // Declared before the loop because a failed ASSERT leaves the test at once, past the clear()
  // calls below.
  fs::faults::ScopedClear clear;
  struct Row {
    fs::faults::Op op;
    std::errc error;
    std::string expected;
  };
  // A full disk gets its own message whichever step hits it, while other errors keep the system's
  // text. The rename row fails after the temporary has been written, so it also proves that a
  // complete temporary is removed.
  for (const Row& row : {Row{fs::faults::Op::write, std::errc::no_space_on_device, "Недостаточно места"},
                         Row{fs::faults::Op::write, std::errc::io_error, "Input/output error"},
                         Row{fs::faults::Op::create, std::errc::no_space_on_device, "Недостаточно места"},
                         Row{fs::faults::Op::create, std::errc::permission_denied, "Permission denied"},
                         Row{fs::faults::Op::rename, std::errc::io_error, "Input/output error"}}) {
    fs::faults::clear();
    // The faults are aimed at the ".part" temporary. The old archive survives because the target
    // name is touched only by the final rename.
    fs::faults::inject(row.op, ".part", row.error);
    h.finished.clear();
    auto r = h.run("zip", out.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), row.expected);
    EXPECT_EQ(read_file(out), "old archive");
    EXPECT_EQ(h.leftovers(out.parent_path()), std::vector<std::string>{"pack.zip"});
    EXPECT_TRUE(h.finished.empty());
  }
  fs::faults::clear();
  auto ok = h.run("zip", out.string());
  // The same target must work once the faults are gone, and the new archive then replaces the old
  // one.
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(inspect_zip(out)["entries"][0]["data"], "new content");

  // A path the result cannot name is refused before anything is written.
  const std::string bad = (h.dir / "out" / "bad\xff.zip").string();
  auto invalid = h.run("zip", bad);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Invalid path");
  EXPECT_EQ(h.leftovers(out.parent_path()), std::vector<std::string>{"pack.zip"});

  auto missing = export_build(h.folders, h.host(), ExportBuildRequest{"nope", {"."}, {}, "zip", out.string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Папка не найдена");
}

TEST(PreviewExport, LinesAndTotals) {
  Home h;
  h.put("mods/known.jar", "K");
  h.put("mods/zz.jar", "ZZ");
  h.put("a.txt", "aaa");
  h.put("logs/latest.log", "l");
  h.fake.know("K", {"https://cdn.test/k.jar", std::string(128, 'e')});
  auto zip = preview_export(h.folders, h.fake.lookup(), "p1", {"."}, {}, " ZIP ");
  ASSERT_TRUE(zip) << zip.error();
  // A zip preview counts each file as an override, the log and the known jar included: 3 + 1 + 1 +
  // 2 = 7 bytes. Nothing is looked up, as the empty request log confirms.
  EXPECT_EQ(json::to_compact(*zip),
            R"({"files":[{"path":"a.txt","size":3,"source":"override"},)"
            R"({"path":"logs/latest.log","size":1,"source":"override"},)"
            R"({"path":"mods/known.jar","size":1,"source":"override"},)"
            R"({"path":"mods/zz.jar","size":2,"source":"override"}],)"
            R"("total_bytes":7,"download_bytes":0,"resolved_count":0,"override_count":4})");
  EXPECT_TRUE(h.fake.server.requests().empty());

  auto pack = preview_export(h.folders, h.fake.lookup(), "p1", {"."}, {}, std::nullopt);
  ASSERT_TRUE(pack) << pack.error();
  ASSERT_EQ(pack->files.size(), 3u);
  // Resolved files come first and overrides after them, so "mods/known.jar" stands ahead of
  // "a.txt". The log is gone because a missing format means mrpack.
  EXPECT_EQ(pack->files[0], (ExportPreviewFile{"mods/known.jar", 1, "modrinth"}));
  EXPECT_EQ(pack->files[1], (ExportPreviewFile{"a.txt", 3, "override"}));
  EXPECT_EQ(pack->files[2], (ExportPreviewFile{"mods/zz.jar", 2, "override"}));
  EXPECT_EQ(pack->download_bytes, 1u);
  EXPECT_EQ(pack->resolved_count, 1u);
  EXPECT_EQ(pack->override_count, 2u);
  const ExportDownload d{"mods/known.jar", hashing::sha1_hex("K"), std::string(128, 'e'), {"https://cdn.test/k.jar"}, 1};
  // The total is what the archive holds: the index plus the overrides of 3 and 2 bytes. The
  // resolved jar counts in download_bytes only, though its entry does lengthen the index. The
  // instance has no config.json, hence the nullopt.
  EXPECT_EQ(pack->total_bytes, build_mrpack_index("p1", std::nullopt, {d}).value().size() + 5);
}

}  // namespace
}  // namespace tarnwick::exporting
