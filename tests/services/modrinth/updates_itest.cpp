/*
 * Exercises content updates for a profile from hashing up to the finished command: fingerprints
 * and SHA1s are computed from installed files, sent to Modrinth and CurseForge, and the answers
 * become update rows or file replacements. The pure rules are tested first with fixed vectors and
 * tables, then the folder scan, then the apply and check commands against a fake home and fake
 * server. Tests steer the check through fixture state such as `modrinth_status`, `cf_status` and
 * `cf_matches`, which must be set before the call, and read the server's log afterwards. Expected
 * error texts are compared literally, so rewording a message breaks them.
 */
#include <gtest/gtest.h>

#include "core/fs_faults.hpp"
#include "modrinth_fake.hpp"
#include "services/modrinth/curseforge.hpp"
#include "services/modrinth/updates.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;
using namespace testing;  // the fake Modrinth home and its helpers
using nlohmann::json;

TEST(Fingerprint, Vectors) {
  // Nothing is kept here, so only the seed and the final mix count: h = 1 stays 1 after the first
  // shift, times m is 0x5BD1E995, and xor with its own top bits (0xB7A3) gives 0x5BD15E36 =
  // 1540447798. An input of blanks alone must give the same value.
  EXPECT_EQ(curseforge_fingerprint(""), 1540447798u);
  EXPECT_EQ(curseforge_fingerprint(" \t\r\n  "), 1540447798u);
  EXPECT_EQ(curseforge_fingerprint("abc"), 1621425345u);
  EXPECT_EQ(curseforge_fingerprint("a b\r\nc"), 1621425345u);
  EXPECT_EQ(curseforge_fingerprint("abcd"), 3376380438u);
  // Vertical tab, form feed and the two bytes of a UTF-8 no-break space are hashed, not skipped,
  // so a general "is space" test would be wrong. The last literal is split because `c` is a hex
  // digit and would otherwise be read as part of `\xA0`.
  for (std::string kept : {"ab\vc", "ab\fc", "ab\xC2\xA0" "c"}) EXPECT_NE(curseforge_fingerprint(kept), 1621425345u);
  FingerprintMap map;
  map.put("a.jar", 1621425345u);
  map.put("b.jar", 3376380438u);
  // Fingerprints go out as signed 32-bit numbers: 3376380438 is above 2^31 - 1 and becomes
  // 3376380438 - 4294967296 = -918586858, while 1621425345 fits and stays as it is.
  EXPECT_EQ(cf_fingerprint_body(map), R"({"fingerprints":[1621425345,-918586858]})");
}

// The fingerprint as first written: two byte-by-byte passes.
std::uint32_t bytewise_fingerprint(std::string_view bytes) {
  // Exactly tab, line feed, carriage return and space. The count and the hash must use the same
  // set, or the length mixed into the seed would not match the bytes hashed.
  const auto skipped = [](unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; };
  constexpr std::uint32_t m = 0x5BD1E995u;
  std::uint32_t n = 0;
  // A pass of its own, because the number of kept bytes goes into the starting value of `h` before
  // the first byte is mixed.
  for (unsigned char c : bytes) n += skipped(c) ? 0 : 1;
  std::uint32_t h = 1u ^ n, k = 0;
  int have = 0;
  for (unsigned char c : bytes) {
    if (skipped(c)) continue;
    // Packs four kept bytes little-endian into `k`, whatever blanks lay between them: "a b\r\nc"
    // ends the loop with k = 0x636261 and have = 3, the same as "abc".
    k |= static_cast<std::uint32_t>(c) << (8 * have);
    if (++have == 4) {
      k *= m, k ^= k >> 24, k *= m, h *= m, h ^= k, k = 0, have = 0;
    }
  }
  // One to three bytes left over are mixed in without the multiply-shift-multiply that full words
  // get. With none left this step must not run, as even a zero `k` would multiply `h` once more.
  if (have > 0) h ^= k, h *= m;
  h ^= h >> 13, h *= m, h ^= h >> 15;
  return h;
}

// Random bytes where about one in `blank_every` is a skipped byte (0: none chosen on purpose).
std::string random_bytes(std::size_t n, unsigned blank_every, std::uint64_t& x) {
  static constexpr char blanks[] = {'\t', '\n', '\r', ' '};
  std::string out(n, '\0');
  for (auto& c : out) {
    // A xorshift step. `x` belongs to the caller and moves on, so successive calls give different
    // bytes yet each run repeats them. It must not start at 0, which this step maps to 0 for good.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x >> 8);
    // The zero test has to come first, since `x % 0` is undefined. With `blank_every` 1 the
    // remainder is always 0 and each byte becomes a blank.
    if (blank_every != 0 && x % blank_every == 0) c = blanks[(x >> 32) % 4];
  }
  return out;
}

TEST(Fingerprint, MatchesTheBytewiseFormOnRandomData) {
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  // Blank density: none on purpose (random ones only), sparse, dense, every byte.
  for (unsigned blank_every : {0u, 40u, 3u, 1u}) {
    for (std::size_t n : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u, 16383u, 16384u, 16389u, 70001u}) {
      // Seven spare bytes leave room for the largest shift: `substr(5, n)` still yields n bytes
      // instead of being cut short.
      const std::string bytes = random_bytes(n + 7, blank_every, x);
      for (std::size_t shift : {0u, 1u, 5u}) {  // unaligned starts
        const std::string_view v = std::string_view(bytes).substr(shift, n);
        const std::uint32_t want = bytewise_fingerprint(v);
        ASSERT_EQ(curseforge_fingerprint(v), want) << n << " every " << blank_every << " shift " << shift;
        // In pieces of odd sizes, each stripped in place.
        std::string copy(v);
        auto* p = reinterpret_cast<unsigned char*>(copy.data());
        std::size_t kept = 0;
        // Pieces of 1, 4, 13, 40, ... bytes. `at` must advance before `piece` grows, or bytes
        // would be skipped between pieces.
        for (std::size_t at = 0, piece = 1; at < copy.size(); at += piece, piece = piece * 3 + 1) {
          const std::size_t len = std::min(piece, copy.size() - at);
          // Stripping in place works because `kept` can't exceed `at`: the output never gets ahead
          // of the input still to be read. Afterwards the first `kept` bytes of `copy` are the
          // stripped text.
          kept += fingerprint_strip(p + at, len, p + kept);  // writes over the bytes already consumed
        }
        ASSERT_EQ(kept, fingerprint_kept_count(reinterpret_cast<const unsigned char*>(v.data()), v.size()));
        // The hash needs the full kept length up front, as it is part of the seed. That is why the
        // stripped bytes are counted first, and why the count is checked against the one taken
        // from the untouched view.
        FingerprintHash hash(kept);
        // Pieces of 2, 5, 8, ... bytes rarely end on a four-byte word, so the hash has to carry a
        // partial word from one call to the next.
        for (std::size_t at = 0, piece = 2; at < kept; at += piece, piece += 3) hash.feed_kept(p + at, std::min(piece, kept - at));
        ASSERT_EQ(hash.finish(), want) << n << " every " << blank_every << " shift " << shift;
      }
    }
  }
}

TEST(CurseForgeRecords, ReadingRules) {
  // Only the file's `id` and `modId` are given. The match's own id then reads as 0, the names as
  // empty, a null URL as unset, and the unknown key `x` is ignored.
  auto ok = tarnwick::json::from_text<updates::CfFingerprintResponse>(
      R"({"data":{"exactMatches":[{"file":{"id":5,"modId":7,"downloadUrl":null,"x":1}}]}})");
  ASSERT_TRUE(ok) << ok.error();
  const auto& m = ok->data.exactMatches.at(0);
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(m.file.displayName, "");
  EXPECT_EQ(m.file.fileName, "");
  EXPECT_FALSE(m.file.downloadUrl);
  // `exactMatches` may be missing, but `data` may not. Below, a file without `id` or `modId`, or
  // with a fractional id, makes the whole answer unreadable instead of being dropped from it.
  EXPECT_TRUE(tarnwick::json::from_text<updates::CfFingerprintResponse>(R"({"data":{}})"));
  for (const char* bad : {R"({})", R"({"data":{"exactMatches":[{"file":{"modId":7}}]}})",
                          R"({"data":{"exactMatches":[{"file":{"id":5}}]}})",
                          R"({"data":{"exactMatches":[{"file":{"id":5.5,"modId":7}}]}})"}) {
    EXPECT_FALSE(tarnwick::json::from_text<updates::CfFingerprintResponse>(bad)) << bad;
  }
  auto briefs = tarnwick::json::from_text<CfApiResponse>(
      R"({"data":[{"id":1,"name":"a"},{"id":2,"name":"b","logo":null},{"id":3,"name":"c","logo":{"thumbnailUrl":"t"}}]})");
  ASSERT_TRUE(briefs);
  // An absent logo and a null one both read as unset, while a logo object without `url` is set and
  // only its `url` is empty.
  EXPECT_FALSE(briefs->data[0].logo);
  EXPECT_FALSE(briefs->data[1].logo);
  EXPECT_FALSE(briefs->data[2].logo->url);
}

TEST(UpdateRules, LoaderAccepts) {
  struct Row {
    std::vector<std::string> tags;
    std::string file, loader;
    bool accepted;
  };
  // Tags come first, and only a loader tag counts: with just "1.20.1" the name decides, and there
  // x-neoforge.jar must not pass as "forge" although it contains the word. Tags are trimmed and
  // compared without regard to case. Quilt takes Fabric-tagged files, and an empty or "vanilla"
  // loader filters nothing.
  const Row rows[] = {
      // A file tagged for a loader is judged by its tags alone, whatever its name says.
      {{"Forge"}, "examplemod-1.2.jar", "fabric", false},
      {{"Forge"}, "examplemod-forge-1.2.jar", "fabric", false},
      {{"1.20.1", "Forge"}, "examplemod-fabric-1.2.jar", "fabric", false},
      {{"Fabric", "Forge"}, "examplemod-1.2.jar", "forge", true},
      {{"Fabric"}, "x.jar", "quilt", true},
      {{"Fabric"}, "x.jar", "fabric", true},
      {{"1.20.1"}, "x-neoforge.jar", "forge", false},
      {{" NeoForge "}, "x.jar", "neoforge", true},
      {{}, "x-forge.jar", "neoforge", false},
      {{}, "x-neoforge.jar", "neoforge", true},
      {{}, "x-quilt.jar", "fabric", true},
      {{"Forge"}, "anything-fabric.jar", "", true},
      {{"Forge"}, "anything-fabric.jar", "vanilla", true},
      {{"Quilt"}, "x.jar", "fabric", false},  // Fabric Loader does not load Quilt-only mods
      {{"Quilt"}, "x-fabric.jar", "quilt", true},
      {{"NeoForge"}, "x-forge.jar", "forge", false},
  };
  for (const auto& r : rows) EXPECT_EQ(loader_accepts(r.tags, r.file, r.loader), r.accepted) << r.file << " " << r.loader;
  // A blank wanted value is met even by an empty list, while a real one has to be listed. Entries
  // are trimmed before they are compared.
  EXPECT_TRUE(list_contains_ignore_case({}, "  "));
  EXPECT_FALSE(list_contains_ignore_case({}, "1.20.1"));
  EXPECT_TRUE(list_contains_ignore_case({" 1.20.1 "}, "1.20.1"));
  // Pairs are a hash and its algorithm number. Number 2 is passed over, and the first entry with
  // number 1 is trimmed and lowercased.
  EXPECT_EQ(curseforge_file_sha1({{"x", 2}, {" ABC ", 1}, {"def", 1}}), "abc");
  // A blank first entry with number 1 ends the search with no hash; the later "def" is not used in
  // its place.
  EXPECT_EQ(curseforge_file_sha1({{"  ", 1}, {"def", 1}}), std::nullopt);
}

// Adds nothing to the base; GoogleTest takes the suite name from the fixture class, so this gives
// the scan tests a name of their own.
class ContentScan : public ContentHome {};

// Files across the scan's 1 MiB read blocks, mostly blanks or none, give the hashes of their bytes.
TEST_F(ContentScan, OneReadGivesTheSha1AndFingerprintOfEachFile) {
  std::uint64_t x = 7;
  // Braced initialisers are evaluated left to right, so the calls sharing `x` always produce the
  // same files. blanks.jar consists of skipped bytes only: its SHA1 covers over 1 MiB, while its
  // fingerprint equals that of the empty file.
  std::map<std::string, std::string> files = {{"empty.jar", ""},
                                              {"blanks.jar", random_bytes((1 << 20) + 3, 1, x)},
                                              {"dense.jar", random_bytes(3 * (1 << 20) + 5, 2, x)},
                                              {"plain.jar.disabled", random_bytes((1 << 20) - 1, 0, x)},
                                              {"small.jar", random_bytes(37, 9, x)}};
  for (const auto& [name, bytes] : files) home.put("mods/" + name, bytes);
  auto scan = scan_content_folder(home.profile() / "mods");
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->hashes.entries.size(), files.size());
  for (const auto& [name, bytes] : files) {
    // Entries are keyed by the name without ".disabled" (9 characters), so plain.jar.disabled is
    // looked up as plain.jar.
    const std::string key = name.ends_with(".disabled") ? name.substr(0, name.size() - 9) : name;
    EXPECT_EQ(*scan->hashes.find(key), hashing::sha1_hex(bytes)) << name;
    // The scan computes both hashes from one read, so its SHA1 is also held against the function
    // that hashes a single file by path.
    EXPECT_EQ(*scan->hashes.find(key), *hashing::compute_file_sha1(home.profile() / "mods" / name)) << name;
    const auto fp = std::find_if(scan->fingerprints.entries.begin(), scan->fingerprints.entries.end(),
                                 [&](const auto& e) { return e.first == key; });
    ASSERT_NE(fp, scan->fingerprints.entries.end());
    EXPECT_EQ(fp->second, bytewise_fingerprint(bytes)) << name;
  }
}

TEST_F(ContentScan, Rows) {
  // Nothing has been put into mods yet: that is an empty result, not an error.
  EXPECT_TRUE(hash_content_folder(home.profile() / "mods")->empty());
  home.put("mods/sub/inner.jar", "i");
  home.put("mods/notes.txt", "t");
  home.put("mods/.disabled", "d");
  home.put("mods/mod.jar.Disabled", "m");
  auto hashes = hash_content_folder(home.profile() / "mods");
  ASSERT_TRUE(hashes) << hashes.error();
  // Four files were put, but the one in sub/ doesn't count because the scan does not descend. File
  // type is no filter, so notes.txt is hashed as well.
  EXPECT_EQ(hashes->entries.size(), 3u);
  EXPECT_EQ(*hashes->find("notes.txt"), hashing::sha1_hex("t"));
  // Stripping ".disabled" from a file with just that name leaves the empty string, which is a
  // valid key.
  EXPECT_EQ(*hashes->find(""), hashing::sha1_hex("d"));
  // The suffix is matched case-sensitively: ".Disabled" stays part of the name, and the file
  // counts as enabled below.
  EXPECT_TRUE(hashes->find("mod.jar.Disabled"));
  auto states = list_content_enabled_states(home.profile() / "mods");
  EXPECT_EQ(states->at(""), false);
  EXPECT_EQ(states->at("mod.jar.Disabled"), true);

  fs::faults::ScopedClear clear;
  fs::faults::inject(fs::faults::Op::read, "notes.txt", std::errc::permission_denied);
  // One unreadable file fails the whole scan. Leaving it out would make an installed file look
  // absent to the caller.
  auto failed = hash_content_folder(home.profile() / "mods");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Не удалось прочитать файл '")) << failed.error();

  EXPECT_EQ(content_category_folder("Mods").error(), "Неизвестная категория: Mods. Ожидается mods, resourcepacks или shaderpacks.");
  EXPECT_EQ(category_to_content_type("shaderpacks").value(), "shader");
  // With only the backup present, loading has to succeed and also put config.json back in its
  // place.
  stdfs::rename(home.profile() / "config.json", home.profile() / "config.json.bak");
  EXPECT_TRUE(load_profile_config_checked(home.env.folders, home.id()));
  EXPECT_TRUE(stdfs::exists(home.profile() / "config.json"));
  stdfs::remove(home.profile() / "config.json");
  // The backup has to go too, or the load could recover from it again. `remove` does not throw if
  // the file is already gone.
  stdfs::remove(home.profile() / "config.json.bak");
  EXPECT_EQ(load_profile_config_checked(home.env.folders, home.id()).error(), "config.json сборки не найден");
}

class ApplyUpdates : public ContentHome {
 protected:
  tarnwick::testing::CommandAnswer apply(json updates, std::string category = "mods") {
    return home.run("apply_profile_content_updates", {{"profileId", home.id()}, {"category", category}, {"updates", updates}});
  }
  // Builds one entry of the command's `updates` list and also makes the server offer "NEW" as the
  // download. Without a `sha1` argument `latestSha1` is null, and the update goes through
  // unchecked.
  json update(std::string filename, bool enabled, std::string latest, json sha1 = nullptr) {
    return {{"filename", filename}, {"enabled", enabled}, {"latestUrl", serve("new.jar", "NEW")},
            {"latestFilename", latest}, {"latestSha1", sha1}};
  }
  // Sorted, because directory iteration has no fixed order and the tests compare whole lists.
  std::vector<std::string> mods() { return testing::names_sorted(home.profile() / "mods"); }
};

TEST_F(ApplyUpdates, Rows) {
  struct Row {
    std::string name;
    std::vector<std::string> before;
    json update;
    std::vector<std::string> after;
  };
  // The `enabled` flag alone decides the final suffix: a disabled update ends as a-2.jar.disabled,
  // and a ".disabled" in the new name is dropped for an enabled one. The twin of the target in the
  // other state is removed, so a-1.jar beside a-2.jar.disabled leaves just a-2.jar. A blank new
  // name keeps the current name.
  const Row rows[] = {
      {"enabled", {"a-1.jar", "a-2.jar.disabled"}, update("a-1.jar", true, "a-2.jar"), {"a-2.jar"}},
      {"disabled", {"a-1.jar.disabled", "a-2.jar"}, update("a-1.jar", false, "a-2.jar"), {"a-2.jar.disabled"}},
      {"disabled, named disabled", {"a-1.jar.disabled"}, update("a-1.jar.disabled", false, "a-2.jar"), {"a-2.jar.disabled"}},
      {"blank new name", {"a-1.jar", "a-1.jar.disabled"}, update("a-1.jar", true, "  "), {"a-1.jar"}},
      {"new name disabled", {"a-1.jar"}, update("a-1.jar", true, "a-2.jar.disabled"), {"a-2.jar"}},
      {"current missing", {}, update("a-1.jar", true, "a-2.jar"), {"a-2.jar"}},
      {"right sha1", {"a-1.jar"}, update("a-1.jar", true, "a-2.jar", hashing::sha1_hex("NEW")), {"a-2.jar"}},
  };
  for (const auto& r : rows) {
    // Removes the folder itself, so no row sees another's files. The "current missing" row puts
    // nothing back, and the command then has to work without a mods folder.
    stdfs::remove_all(home.profile() / "mods");
    for (const auto& f : r.before) home.put("mods/" + f, "OLD");
    auto a = apply(json::array({r.update}));
    ASSERT_TRUE(a.ok) << r.name << ": " << a.text;
    // The answer is the number of updates applied, as text.
    EXPECT_EQ(a.text, "1") << r.name;
    EXPECT_EQ(mods(), r.after) << r.name;
    // "OLD" turning into "NEW" tells a real replacement from a mere rename.
    for (const auto& f : r.after) EXPECT_EQ(home.text("mods/" + f), "NEW") << r.name;
  }
}

TEST_F(ApplyUpdates, Failures) {
  // An empty list is answered with 0 before the category is looked at; the same kind of bad
  // category is an error once there is something to apply.
  EXPECT_EQ(apply(json::array(), "nonsense").text, "0");
  EXPECT_EQ(apply(json::array({update("a.jar", true, "b.jar")}), "mod").text,
            "Неизвестная категория: mod. Ожидается mods, resourcepacks или shaderpacks.");
  home.put("mods/a-1.jar", "OLD");
  auto mismatch = apply(json::array({update("a-1.jar", true, "a-2.jar", hashing::sha1_hex("OTHER"))}));
  EXPECT_TRUE(mismatch.text.starts_with("SHA1 не совпал для a-2.jar")) << mismatch.text;
  // The hash is checked before the installed file is touched: the old one stays and nothing of the
  // download is left in the folder.
  EXPECT_EQ(mods(), std::vector<std::string>{"a-1.jar"});

  stdfs::remove_all(home.profile() / "mods");
  for (const char* f : {"a.jar", "b.jar", "c.jar"}) home.put(std::string("mods/") + f, "OLD");
  server.route("/files/broken.jar", FakeResponse{.status = 500});
  json second = update("b.jar", true, "b-2.jar");
  second["latestUrl"] = server.url("/files/broken.jar");
  // Updates are applied in list order and stop at the first failure, without undoing earlier ones:
  // a.jar is already replaced, b.jar is kept, and c.jar is never reached.
  auto partial = apply(json::array({update("a.jar", true, "a-2.jar"), second, update("c.jar", true, "c-2.jar")}));
  EXPECT_EQ(partial.text, "Сервер Modrinth вернул ошибку 500 Internal Server Error при скачивании файла.");
  EXPECT_EQ(mods(), (std::vector<std::string>{"a-2.jar", "b.jar", "c.jar"}));
}

// A profile with installed files, Modrinth's hash lookups and the CurseForge lookup, all served.
using testing::UpdateCheck;

// The lookups go out together, so the log is read by path, each path's bodies in batch order.
std::vector<json> bodies_of(const std::vector<FakeRequest>& log, std::string_view path) {
  std::vector<json> out;
  for (const auto& r : log)
    if (r.path == path) out.push_back(json::parse(r.body));
  // Larger bodies first, which is batch order as long as only the last batch is short, such as 96
  // then 1. Each body must have `hashes`, because `[]` on a const json requires the key to exist.
  std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["hashes"].size() > b["hashes"].size(); });
  return out;
}

TEST_F(UpdateCheck, BatchesOf96WithTheProfilesFilters) {
  // 97 files are one more than a batch holds, giving batches of 96 and 1. Two lookups per batch
  // make the four posts expected below.
  for (int i = 0; i < 97; ++i) home.put("mods/m" + std::to_string(i) + ".jar", "mod " + std::to_string(i));
  ASSERT_TRUE(check().ok);
  std::size_t modrinth_posts = 0;
  for (const auto& r : server.requests()) modrinth_posts += r.path.starts_with("/v2/") && r.method == "POST";
  EXPECT_EQ(modrinth_posts, 4u);
  const std::vector<json> current = bodies_of(server.requests(), "/v2/version_files");
  const std::vector<json> latest = bodies_of(server.requests(), "/v2/version_files/update");
  ASSERT_EQ(current.size(), 2u);
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(current[0]["hashes"].size(), 96u);
  EXPECT_EQ(current[1]["hashes"].size(), 1u);
  // Both lookups of a batch must ask about the same hashes in the same order.
  EXPECT_EQ(latest[0]["hashes"], current[0]["hashes"]);
  EXPECT_EQ(latest[1]["hashes"], current[1]["hashes"]);
  // Identifying an installed file sends no filters, so it is recognised whatever loader it was
  // made for. Only the lookup for newer versions is narrowed to the profile's loader and game
  // version.
  EXPECT_EQ(current[0]["loaders"], json::array());
  EXPECT_EQ(latest[0]["loaders"], json::array({"fabric"}));
  EXPECT_EQ(latest[1]["game_versions"], json::array({"1.20.1"}));
  for (const auto& r : server.requests()) {
    if (r.path != "/v2/version_files") continue;
    // The body is compared as text because parsing would hide its spacing and key order, both of
    // which are fixed here.
    EXPECT_EQ(r.body.find(' '), std::string::npos);
    EXPECT_TRUE(r.body.starts_with(R"({"hashes":[")"));
    EXPECT_TRUE(r.body.ends_with(R"(],"algorithm":"sha1","loaders":[],"game_versions":[]})"));
  }
  // CurseForge is not batched like Modrinth: all 97 fingerprints travel in one request.
  EXPECT_EQ(cf_bodies.size(), 1u);
  EXPECT_EQ(json::parse(cf_bodies[0])["fingerprints"].size(), 97u);

  // Without clearing, `at(0)` would still find the bodies of the previous check.
  server.clear_log();
  home.put("resourcepacks/r.zip", "r");
  ASSERT_TRUE(check("resourcepacks").ok);
  // Resource packs are not tied to a mod loader, so none is sent although the profile has one. A
  // "Vanilla" profile below sends none for mods either.
  EXPECT_EQ(bodies_of(server.requests(), "/v2/version_files/update").at(0)["loaders"], json::array());

  server.clear_log();
  write_file(home.profile() / "config.json",
             R"({"id":"p1","name":"Build","game_version":"1.20.1","loader":"Vanilla","created_at":1})");
  ASSERT_TRUE(check().ok);
  EXPECT_EQ(bodies_of(server.requests(), "/v2/version_files/update").at(0)["loaders"], json::array());
}

TEST_F(UpdateCheck, RowsModrinthWinsTitlesSortByBytes) {
  modrinth_mod("both.jar", "b title");
  modrinth_mod("zed.jar", "Zed");
  modrinth_mod("same.jar", "same");
  // The newest version now has the same id as the installed one, so same.jar must produce no row.
  latest[hashing::sha1_hex("bytes of same.jar")]["id"] = "cur-same.jar";  // up to date
  home.put("mods/cf.jar.disabled", "cf bytes");
  home.put("mods/cfnone.jar", "cf none");
  // For the CF.JAR project the first fitting file in list order wins: 10 is installed, 11 has a
  // null where the others have a value, 12 names Forge and has no loader tag, so 13 is taken and
  // 14 is not considered. cfnone.jar is offered only its own file id and gets no row.
  cf_matches = json::array({
      cf_match("bytes of both.jar", cf_file(1, "both.jar", {"1.20.1", "Fabric"}),
               json::array({cf_file(2, "both-2.jar", {"1.20.1", "Fabric"})})),
      {{"id", 0},
       {"file", cf_file(10, "CF.JAR", {"1.20.1", "Fabric"})},
       {"latestFiles", json::array({cf_file(10, "cf.jar", {"1.20.1", "Fabric"}),
                                    cf_file(11, "cf-2.jar", {"1.20.1", "Fabric"}, nullptr),
                                    cf_file(12, "cf-forge.jar", {"1.20.1"}),
                                    cf_file(13, "cf-3.jar", {"1.20.1", "Fabric"}),
                                    cf_file(14, "cf-4.jar", {"1.20.1", "Fabric"})})}},
      cf_match("cf none", cf_file(20, "cfnone.jar", {"1.20.1"}), json::array({cf_file(20, "cfnone.jar", {"1.20.1"})})),
  });
  auto a = check();
  ASSERT_TRUE(a.ok) << a.text;
  // Byte order puts capitals before small letters: "Zed" (0x5A) precedes "b title" (0x62), which
  // an ordering without case would reverse.
  EXPECT_EQ(titles(a), (std::vector<std::string>{"D13", "Zed", "b title"}));
  const json rows = json::parse(a.text);
  // The row carries the installed name without ".disabled" and reports that state in `enabled`.
  // Ids are strings here, though CurseForge sends numbers.
  EXPECT_EQ(rows[0], (json{{"filename", "cf.jar"}, {"enabled", false}, {"projectId", "77"}, {"title", "D13"},
                           {"currentVersionId", "10"}, {"currentVersionNumber", "D10"}, {"latestVersionId", "13"},
                           {"latestVersionNumber", "D13"}, {"latestUrl", "https://cf/x"}, {"latestFilename", "cf-3.jar"},
                           {"latestSha1", "f00"}}));
  EXPECT_EQ(rows[2]["latestVersionId"], "new-both.jar");  // Modrinth's row, not CurseForge's
  EXPECT_EQ(rows[2]["latestSha1"], "abc");
  EXPECT_EQ(rows[2]["currentVersionNumber"], "1.0-cur-both.jar");
}

// A Fabric build is offered no file tagged only for Forge, even one whose name names no loader; it
// is the newest of the project's files here, the Fabric one after it is the update.
TEST_F(UpdateCheck, AFabricBuildIsOfferedNoForgeTaggedFile) {
  home.put("mods/cfmod-1.2.jar", "cfmod 1.2");
  cf_matches = json::array({cf_match("cfmod 1.2", cf_file(1, "cfmod-1.2.jar", {"1.20.1", "Fabric"}),
                                     json::array({cf_file(3, "cfmod-1.3.jar", {"1.20.1", "Forge"})}))});
  auto a = check();
  // With just the Forge file on offer the check succeeds with an empty list; it is not an error.
  EXPECT_EQ(a.text, "[]");
  cf_matches[0]["latestFiles"].push_back(cf_file(2, "cfmod-fabric-1.3.jar", {"1.20.1", "Fabric"}));
  a = check();
  ASSERT_TRUE(a.ok) << a.text;
  const json rows = json::parse(a.text);
  ASSERT_EQ(rows.size(), 1u) << a.text;
  EXPECT_EQ(rows[0]["latestFilename"], "cfmod-fabric-1.3.jar");
}

// A match pairs with the installed file whose fingerprint its file carries (`fileFingerprint`),
// whatever CurseForge calls the file; the match's own `id` is the project's, never a fingerprint.
TEST_F(UpdateCheck, CurseForgePairsByTheMatchedFilesFingerprint) {
  home.put("mods/renamed.jar", "cf renamed");
  home.put("mods/other.jar", "other bytes");
  cf_matches = json::array({cf_match("cf renamed", cf_file(1, "original-1.0.jar", {"1.20.1", "Fabric"}),
                                     json::array({cf_file(2, "original-2.0.jar", {"1.20.1", "Fabric"})}))});
  auto a = check();
  ASSERT_TRUE(a.ok) << a.text;
  const json rows = json::parse(a.text);
  ASSERT_EQ(rows.size(), 1u) << a.text;
  EXPECT_EQ(rows[0]["filename"], "renamed.jar");
  EXPECT_EQ(rows[0]["currentVersionId"], "1");
  EXPECT_EQ(rows[0]["latestVersionId"], "2");

  json by_project_id = cf_match("not installed", cf_file(3, "gone.jar", {"1.20.1", "Fabric"}),
                                json::array({cf_file(4, "gone-2.jar", {"1.20.1", "Fabric"})}));
  // The match's id is made equal to the fingerprint of the installed other.jar, in the signed
  // form. Pairing by that id would offer other.jar the file with id 4, so an empty list proves it
  // is ignored.
  by_project_id["id"] = static_cast<std::int32_t>(curseforge_fingerprint("other bytes"));
  cf_matches = json::array({by_project_id});
  auto none = check();
  ASSERT_TRUE(none.ok) << none.text;
  EXPECT_EQ(none.text, "[]");
}

TEST_F(UpdateCheck, FailedSourcesAreNeverNoUpdates) {
  home.put("mods/cf.jar", "cf bytes");
  const json cf_row =
      json::array({cf_match("cf bytes", cf_file(1, "cf.jar", {"1.20.1"}), json::array({cf_file(2, "cf-2.jar", {"1.20.1"})}))});
  modrinth_status = 500;
  cf_matches = cf_row;
  // One source failing is tolerated while the other yields a row. The CurseForge file has neither
  // a loader tag nor a loader in its name, and that does not rule it out.
  auto with_row = check();
  ASSERT_TRUE(with_row.ok) << with_row.text;
  EXPECT_EQ(titles(with_row), std::vector<std::string>{"D2"});

  cf_matches = json::array();
  // With no row from either source the failure has to surface, because "[]" would claim that
  // everything is up to date.
  auto no_match = check();
  EXPECT_EQ(no_match.text, "Не удалось проверить обновления: Modrinth: идентификация файлов Modrinth: Modrinth HTTP 500 "
                           "Internal Server Error");

  cf_status = 503;
  // If both fail, both messages are reported, Modrinth first, joined by "; ".
  auto both = check();
  EXPECT_EQ(both.text, "Не удалось проверить обновления: Modrinth: идентификация файлов Modrinth: Modrinth HTTP 500 "
                       "Internal Server Error; CurseForge: проверка обновлений CurseForge: HTTP 503 Service Unavailable: cf down")
      << both.text;
  modrinth_status = 200;
  EXPECT_EQ(check().text, "Не удалось проверить обновления: CurseForge: проверка обновлений CurseForge: HTTP 503 Service "
                          "Unavailable: cf down");

  cf_status = 200;
  fs::faults::ScopedClear clear;
  fs::faults::inject(fs::faults::Op::read, "cf.jar", std::errc::permission_denied);
  // Both services answer again, so the unreadable file alone makes the check fail.
  auto unreadable = check();
  EXPECT_FALSE(unreadable.ok);
  EXPECT_NE(unreadable.text.find("Ошибка чтения файла "), std::string::npos) << unreadable.text;
}

// The lookups go out together but fail as they would one by one: batch 1's identify (sent after
// batch 0's newer-versions lookup) failing too does not hide batch 0's failure.
TEST_F(UpdateCheck, TheFirstFailureInSendingOrderIsReported) {
  for (int i = 0; i < 97; ++i) home.put("mods/m" + std::to_string(i) + ".jar", "mod " + std::to_string(i));
  // The number of hashes tells the batches apart: 96 is batch 0 and 1 is batch 1. Values are
  // captured by copy because the handler runs after `by_size` has returned.
  const auto by_size = [](std::size_t failing_size, int status) {
    return [=](const FakeRequest& r) {
      if (json::parse(r.body)["hashes"].size() == failing_size) return FakeResponse{.status = status};
      return FakeResponse{.body = "{}"};
    };
  };
  // In sending order the lookups are identify 0, newer 0, identify 1, newer 1. The second and
  // third fail, so the 503 must be reported and the 404 must not.
  server.route("/v2/version_files", by_size(1, 404));
  server.route("/v2/version_files/update", by_size(96, 503));
  cf_status = 500;
  // Replies may arrive in a different order each time, so several rounds make a result that
  // depends on timing more likely to show.
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(check().text, "Не удалось проверить обновления: Modrinth: проверка обновлений Modrinth: Modrinth HTTP 503 "
                            "Service Unavailable; CurseForge: проверка обновлений CurseForge: HTTP 500 Internal Server "
                            "Error: cf down");
  }
}

TEST_F(UpdateCheck, ProfileErrorsAndEmptyFolders) {
  EXPECT_EQ(check().text, "[]");  // no mods folder
  stdfs::create_directories(home.profile() / "mods");
  EXPECT_EQ(check().text, "[]");
  // An empty folder leaves nothing to ask, so neither service is contacted.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(check("Mods").text, "Неизвестная категория: Mods. Ожидается mods, resourcepacks или shaderpacks.");
  write_file(home.profile() / "config.json", R"({"id":"p1","name":"Build","game_version":"  ","loader":"","created_at":1})");
  // The category is still the bad "Mods", yet the version error is reported: the profile is
  // checked before the category. A version of blanks counts as missing.
  EXPECT_EQ(check("Mods").text, "В сборке не указана версия Minecraft.");
}

TEST_F(UpdateCheck, CurseForgeColumnFailures) {
  home.put("mods/a.jar", "a");
  auto c = ctx();
  ScannedContent scan = *scan_content_folder(home.profile() / "mods");
  // JSON cut off in the middle, sent with a success status, so the failure comes from parsing and
  // not from HTTP.
  server.route("/platform/integrations/curseforge/v1/fingerprints/432", FakeResponse{.body = "{\"data\":"});
  auto bad = check_curseforge_installed_content(c, scan, "1.20.1", "fabric", {});
  EXPECT_TRUE(bad.error().starts_with("проверка обновлений CurseForge: ошибка разбора JSON: ")) << bad.error();
  EXPECT_EQ(server.requests().back().header("Accept"), "application/json");
  std::string closed;
  {
    // The server lives only inside this block. Its address stays well-formed afterwards but
    // nothing answers there, which provokes a network error instead of an HTTP one.
    testing::FakeServer gone;
    closed = gone.url();
  }
  tarnwick::testing::EnvGuard point("PLATFORM_API_BASE_URL", closed);
  auto net = check_curseforge_installed_content(c, scan, "1.20.1", "fabric", {});
  EXPECT_TRUE(net.error().starts_with("проверка обновлений CurseForge: сеть: ")) << net.error();
  FingerprintMap none;
  // No fingerprints means success holding no value, even with the base URL still pointing at the
  // closed server. The empty id list likewise gives an empty list.
  EXPECT_FALSE(*fetch_cf_fingerprint_matches<content_metadata::CfFingerprintResponse>(c.client, none));
  EXPECT_TRUE(fetch_cf_mod_briefs(c.client, {})->empty());
}

TEST_F(UpdateCheck, ItemMetadataFamily) {
  auto c = ctx();
  FingerprintMap map;
  map.put("a.jar", 3376380438u);
  server.route("/platform/integrations/curseforge/v1/fingerprints/432", FakeResponse{.status = 404});
  // A 404 is treated as "nothing found": success without a value. An unreadable body below is an
  // error, with a different prefix from that of the update check.
  EXPECT_FALSE(*fetch_cf_fingerprint_matches<content_metadata::CfFingerprintResponse>(c.client, map));
  EXPECT_EQ(server.requests().back().body, R"({"fingerprints":[-918586858]})");
  server.route("/platform/integrations/curseforge/v1/fingerprints/432", FakeResponse{.body = "nope"});
  EXPECT_TRUE(fetch_cf_fingerprint_matches<content_metadata::CfFingerprintResponse>(c.client, map)
                  .error()
                  .starts_with("CurseForge fingerprints: JSON: "));
  // Projects by id: CurseForge's "Get Mods", POST /v1/mods with {"modIds": [...], "filterPcOnly": true}
  // (its API reference, GetModsByIdsListRequestBody), answering {"data": [Mod]}.
  server.route("/platform/integrations/curseforge/v1/mods", [](const testing::FakeRequest& r) {
    if (r.method != "POST") return FakeResponse{.status = 404};
    return FakeResponse{.body = json{{"data", {tarnwick::testing::cf_mod(12, "A")}}}.dump()};
  });
  auto briefs = fetch_cf_mod_briefs(c.client, {12, 345});
  ASSERT_TRUE(briefs) << briefs.error();
  // Two ids were asked for and one project came back. Ids without an answer are simply absent, so
  // results must be matched by id and not by position.
  ASSERT_EQ(briefs->size(), 1u);
  EXPECT_EQ(briefs->at(0).name, "A");
  // Copied before the next lookup adds to the log, so the checks below look at this request.
  const fakes::FakeRequest asked = server.requests().back();
  EXPECT_EQ(asked.target, "/platform/integrations/curseforge/v1/mods");
  EXPECT_EQ(asked.method, "POST");
  EXPECT_EQ(asked.header("Content-Type"), "application/json");
  EXPECT_EQ(asked.header("Accept"), "application/json");
  EXPECT_EQ(json::parse(asked.body), json::parse(R"({"modIds":[12,345],"filterPcOnly":true})"));
  server.route("/platform/integrations/curseforge/v1/mods", FakeResponse{.status = 500});
  // A failed project lookup gives an empty list instead of an error, unlike the fingerprint
  // lookup, so a caller cannot tell it from "no such projects".
  EXPECT_TRUE(fetch_cf_mod_briefs(c.client, {12})->empty());
}

}  // namespace
}  // namespace tarnwick::modrinth
