#include <gtest/gtest.h>

#include <thread>

#include "modrinth_fake.hpp"
#include "services/modrinth/content_metadata.hpp"
#include "support/query_text.hpp"
#include "support/zip_fixture.hpp"

namespace tarnwick::modrinth {
namespace {

namespace stdfs = std::filesystem;
using namespace testing;  // the fake Modrinth home and its helpers
using nlohmann::json;

class ItemMetadata : public ContentHome {
 protected:
  void SetUp() override {
    server.route("/v2/version_files", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      const auto asked = asked_hashes(r);
      const int batch = static_cast<int>(identify_sizes.size());
      identify_sizes.push_back(asked.size());
      if (modrinth_status != 200 || failing_identify == batch) return FakeResponse{.status = 502};
      json out = json::object();
      for (const auto& h : asked)
        if (auto it = known.find(h); it != known.end()) out[it->first] = version(it->second);
      if (batch == 0)
        for (const auto& [h, pid] : first_batch_extra) out[h] = version(pid);
      return FakeResponse{.body = out.dump()};
    });
    server.route("/v2/projects", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      EXPECT_TRUE(r.query.starts_with("ids=%5B%22")) << r.query;
      const json ids = json::parse(tarnwick::testing::query_param(r.query, "ids"));
      project_sizes.push_back(ids.size());
      if (projects_status != 200) return FakeResponse{.status = projects_status};
      json out = json::array();
      for (const auto& id : ids)
        if (auto it = projects.find(id.get<std::string>()); it != projects.end()) out.push_back(it->second);
      return FakeResponse{.body = out.dump()};
    });
    serve_cf_fingerprints();
    // CurseForge's "Get Mods" (no answer of it is kept; its API reference gives POST /v1/mods with
    // {"modIds": [...], "filterPcOnly": ...} answering {"data": [Mod]}): the asked ones of `cf_mods`.
    server.route(cf_base + "/mods", [this](const FakeRequest& r) {
      std::lock_guard lock(mu);
      cf_mods_asked.push_back(r.method + " " + r.target + " " + r.body);
      if (cf_status != 200) return FakeResponse{.status = cf_status};
      const json body = json::parse(r.body, nullptr, false);
      if (r.method != "POST" || !body.is_object() || !body.contains("modIds")) return FakeResponse{.status = 404};
      json out = json::array();
      for (const auto& mod : cf_mods)
        if (std::find(body["modIds"].begin(), body["modIds"].end(), mod["id"]) != body["modIds"].end()) out.push_back(mod);
      return FakeResponse{.body = json{{"data", out}}.dump()};
    });
  }

  static json version(const std::string& project) {
    json v = version_json("v-" + project, "https://cdn/" + project + ".jar");
    v["project_id"] = project;
    return v;
  }
  // A CurseForge fingerprint match (no answer of that lookup is kept: the FingerprintMatch of
  // CurseForge's API reference) for file `file_name` of mod `mod_id`, made of CurseForge's real file
  // record; its `fileFingerprint` that of `bytes` when given (else the kept record's, matching nothing
  // installed).
  static json cf_match(std::uint32_t mod_id, const std::string& file_name, std::optional<std::string> bytes = std::nullopt) {
    json file = tarnwick::testing::cf_file(mod_id * 10, mod_id, file_name);
    if (bytes) file["fileFingerprint"] = curseforge_fingerprint(*bytes);
    return {{"id", mod_id}, {"file", file}, {"latestFiles", json::array({file})}};
  }
  // A mod that Modrinth knows as project `pid`.
  void modrinth_mod(const std::string& name, const std::string& pid, const std::string& title, json icon = nullptr) {
    home.put("mods/" + name, "bytes of " + name);
    known[hashing::sha1_hex("bytes of " + name)] = pid;
    projects[pid] = project_json(pid, title, icon);
  }
  // A jar whose fabric.mod.json names it.
  void titled_jar(const std::string& relative, const std::string& title) {
    tarnwick::testing::write_archive(home.profile() / relative,
                                     {{"fabric.mod.json", json{{"name", title}, {"icon", "icon.png"}}.dump()}, {"icon.png", "PNG"}});
  }
  json resolve(const std::string& category = "mods") {
    auto a = home.run("resolve_profile_item_metadata", {{"profileId", home.id()}, {"category", category}});
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? json::parse(a.text) : json();
  }
  // filename to title ("-" when the answer has none).
  static std::map<std::string, std::string> titles(const json& answer) {
    std::map<std::string, std::string> out;
    for (const auto& item : answer) out[item["filename"]] = item.value("title", "-");
    return out;
  }
  stdfs::path cache_file(const std::string& category = "mods") {
    return home.profile() / ".launcher" / "item-metadata" / (category + ".json");
  }

  std::map<std::string, std::string> known;  // SHA-1 to project id
  std::map<std::string, json> projects;
  std::vector<std::pair<std::string, std::string>> first_batch_extra;
  json cf_mods = json::array();
  std::vector<std::string> cf_mods_asked;  // method, target and body of each projects request
  std::vector<std::size_t> identify_sizes, project_sizes;
  int projects_status = 200, failing_identify = -1;
};

TEST_F(ItemMetadata, BatchesAndTheModrinthRecord) {
  for (int i = 0; i < 200; ++i) home.put("mods/m" + std::to_string(1000 + i) + ".jar", "mod " + std::to_string(i));
  std::vector<std::string> asked_first;
  const InstalledHashes installed = hash_content_folder(home.profile() / "mods").value();
  for (const auto& [name, sha1] : installed.entries) asked_first.push_back(sha1);
  asked_first.resize(96);
  for (int i = 0; i < 150; ++i) {
    const std::string pid = "proj" + std::to_string(i);
    first_batch_extra.emplace_back(i < 96 ? asked_first[i] : std::string(40, 'f') + std::to_string(i), pid);
    projects[pid] = project_json(pid, "Title " + pid, i == 0 ? json("https://cdn/i.png") : json());
  }
  cf_status = 500;
  const json answer = resolve();
  EXPECT_EQ(identify_sizes, (std::vector<std::size_t>{96, 96, 8}));
  std::sort(project_sizes.begin(), project_sizes.end());
  EXPECT_EQ(project_sizes, (std::vector<std::size_t>{50, 100}));
  ASSERT_EQ(answer.size(), 200u);
  std::size_t described = 0;
  for (const auto& item : answer) {
    if (!item.contains("source")) {
      EXPECT_EQ(item.size(), 1u) << item;  // only the file name: none of the other keys as null
      continue;
    }
    ++described;
    EXPECT_EQ(item["source"], "modrinth");
    EXPECT_TRUE(item["title"].get<std::string>().starts_with("Title proj"));
  }
  EXPECT_EQ(described, 96u);
  for (const auto& r : server.requests()) {
    if (!r.path.starts_with("/v2/")) continue;
    EXPECT_EQ(r.header("User-Agent"), modrinth_user_agent);
    EXPECT_FALSE(r.has_header("Accept") && !r.header("Accept").empty());
  }
  EXPECT_TRUE(server.requests().front().body.ends_with(R"(],"algorithm":"sha1"})"));
}

TEST_F(ItemMetadata, CacheSparesRequestsUntilAFileChanges) {
  modrinth_mod("sodium.jar", "AANobbMI", "Sodium", "https://cdn/sodium.png");
  modrinth_mod("lithium.jar", "gvQqBUqZ", "Lithium");
  const json first = resolve();
  EXPECT_EQ(first, json::parse(R"([
    {"filename":"lithium.jar","title":"Lithium","source":"modrinth"},
    {"filename":"sodium.jar","title":"Sodium","iconUrl":"https://cdn/sodium.png","source":"modrinth"}])"));
  server.clear_log();
  EXPECT_EQ(resolve(), first);
  EXPECT_TRUE(server.requests().empty());

  home.put("mods/sodium.jar", "a newer sodium");
  known[hashing::sha1_hex("a newer sodium")] = "AANobbMI";
  projects["AANobbMI"]["title"] = "Sodium 2";
  identify_sizes.clear();
  EXPECT_EQ(titles(resolve())["sodium.jar"], "Sodium 2");
  EXPECT_EQ(identify_sizes, std::vector<std::size_t>{1});

  // A removed file's entry leaves the cache; an entry is kept under the enabled name.
  stdfs::remove(home.profile() / "mods" / "lithium.jar");
  stdfs::rename(home.profile() / "mods" / "sodium.jar", home.profile() / "mods" / "sodium.jar.disabled");
  server.clear_log();
  EXPECT_EQ(titles(resolve()), (std::map<std::string, std::string>{{"sodium.jar", "Sodium 2"}}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(load_item_metadata_cache(cache_file()).entries.size(), 1u);
}

TEST_F(ItemMetadata, EntriesWithoutASourceAreLookedUpAgainAndKept) {
  home.put("mods/old.jar", "old bytes");
  write_file(cache_file(), json{{"entries", {{"old.jar", {{"sha1", hashing::sha1_hex("old bytes")}, {"title", "Old"}}}}}}.dump());
  modrinth_status = 500;
  cf_status = 500;
  EXPECT_EQ(titles(resolve())["old.jar"], "Old");
  EXPECT_EQ(identify_sizes.size(), 1u);
  EXPECT_EQ(load_item_metadata_cache(cache_file()).entries.at("old.jar").title, "Old");

  modrinth_status = 200;
  known[hashing::sha1_hex("old bytes")] = "P";
  projects["P"] = project_json("P", "Found");
  EXPECT_EQ(titles(resolve())["old.jar"], "Found");
}

TEST_F(ItemMetadata, AFailedBatchOrProjectsRequestLeavesTheRest) {
  for (int i = 0; i < 100; ++i) modrinth_mod("m" + std::to_string(100 + i) + ".jar", "p" + std::to_string(i), "T" + std::to_string(i));
  failing_identify = 0;
  cf_status = 500;
  ::testing::internal::CaptureStderr();
  const auto got = titles(resolve());
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t described = 0;
  for (const auto& [name, title] : got) described += title != "-";
  EXPECT_EQ(described, 4u);  // the second batch's
  EXPECT_NE(err.find("resolve_profile_item_metadata: Modrinth: Modrinth version_files: HTTP 502 Bad Gateway\n"),
            std::string::npos)
      << err;

  // Projects fail: the files go on to CurseForge and the archives.
  stdfs::remove_all(home.profile() / "mods");
  stdfs::remove_all(home.profile() / ".launcher");
  modrinth_mod("cf.jar", "pcf", "Modrinth title");
  titled_jar("mods/archive.jar", "From the archive");
  known[hashing::sha1_hex(tarnwick::testing::read_file(home.profile() / "mods/archive.jar").value())] = "parc";
  failing_identify = -1;
  projects_status = 500;
  cf_status = 200;
  cf_matches = json::array({cf_match(5, "cf.jar")});
  cf_mods = json::array({tarnwick::testing::cf_mod(5, "CF title")});
  ::testing::internal::CaptureStderr();
  const json answer = resolve();
  const std::string err2 = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, json::parse(R"([
    {"filename":"archive.jar","title":"From the archive","iconDataUri":"data:image/png;base64,UE5H"},
    {"filename":"cf.jar","title":"CF title","iconUrl":"https://media.forgecdn.net/avatars/thumbnails/29/69/256/256/635838945588716414.jpeg","source":"curseforge"}])"));
  EXPECT_NE(err2.find("resolve_profile_item_metadata: Modrinth projects: Modrinth projects: Modrinth HTTP 500"),
            std::string::npos)
      << err2;
}

TEST_F(ItemMetadata, CurseForgeMatchesByFileName) {
  home.put("mods/sodium.jar.disabled", "sodium bytes");
  home.put("mods/other.jar", "other bytes");
  home.put("mods/plain.jar", "plain bytes");
  cf_matches = json::array({cf_match(1, " Sodium.JAR "), cf_match(2, "other-1.2.jar"), cf_match(3, "PLAIN.jar"),
                            cf_match(4, "  ")});
  json full_logo = tarnwick::testing::cf_mod(1, "Sodium")["logo"];
  full_logo["thumbnailUrl"] = nullptr;
  full_logo["url"] = "https://cf/full.png";
  cf_mods = json::array({tarnwick::testing::cf_mod(1, "Sodium", {{"logo", full_logo}}), tarnwick::testing::cf_mod(2, "Other"),
                         tarnwick::testing::cf_mod(3, "Plain", {{"logo", nullptr}})});
  EXPECT_EQ(resolve(), json::parse(R"([
    {"filename":"other.jar"},
    {"filename":"plain.jar","title":"Plain","source":"curseforge"},
    {"filename":"sodium.jar","title":"Sodium","iconUrl":"https://cf/full.png","source":"curseforge"}])"));
  ASSERT_EQ(cf_mods_asked.size(), 1u);
  const std::string& asked = cf_mods_asked[0];
  EXPECT_TRUE(asked == "POST " + cf_base + R"(/mods {"modIds":[1,3],"filterPcOnly":true})" ||
              asked == "POST " + cf_base + R"(/mods {"modIds":[3,1],"filterPcOnly":true})")
      << asked;
}

// A match names the installed file by its fingerprint (the matched file's `fileFingerprint`), however
// CurseForge names the file; the name is compared only for a match whose fingerprint is no installed file's.
TEST_F(ItemMetadata, CurseForgeMatchesByFingerprintFirst) {
  home.put("mods/renamed.jar", "renamed bytes");
  home.put("mods/named.jar", "named bytes");
  cf_matches = json::array({cf_match(1, "Original-1.0.jar", "renamed bytes"), cf_match(2, "named.jar")});
  cf_mods = json::array({tarnwick::testing::cf_mod(1, "Original", {{"logo", nullptr}}),
                         tarnwick::testing::cf_mod(2, "Named", {{"logo", nullptr}})});
  EXPECT_EQ(resolve(), json::parse(R"([
    {"filename":"named.jar","title":"Named","source":"curseforge"},
    {"filename":"renamed.jar","title":"Original","source":"curseforge"}])"));
}

TEST_F(ItemMetadata, EqualContentDescribesTheNameKept) {
  home.put("mods/a.jar", "same");
  home.put("mods/b.jar", "same");
  known[hashing::sha1_hex("same")] = "P";
  projects["P"] = project_json("P", "Same");
  const auto got = titles(resolve());
  const std::string kept = hash_content_folder(home.profile() / "mods")->entries.back().first;
  EXPECT_EQ(got.at(kept), "Same");
  EXPECT_EQ(got.at(kept == "a.jar" ? "b.jar" : "a.jar"), "-");
  EXPECT_EQ(identify_sizes, std::vector<std::size_t>{2});
}

TEST_F(ItemMetadata, OutageStillAnswersFromTheArchives) {
  std::string closed;
  {
    fakes::FakeServer gone;
    closed = gone.url();
  }
  env_.set("TARNWICK_MODRINTH_API_URL", closed);
  env_.set("PLATFORM_API_BASE_URL", closed);
  titled_jar("mods/b.jar", "Bee");
  home.put("mods/B.jar", "not a zip");
  home.put("mods/a.jar", "not a zip either");
  ::testing::internal::CaptureStderr();
  const json answer = resolve();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], json::parse(R"({"filename":"B.jar"})"));
  EXPECT_EQ(answer[1], json::parse(R"({"filename":"a.jar"})"));
  EXPECT_EQ(answer[2]["title"], "Bee");
  EXPECT_TRUE(err.starts_with("resolve_profile_item_metadata: Modrinth: Modrinth version_files: сеть: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(ItemMetadata, FoldersCategoriesAndErrors) {
  EXPECT_EQ(resolve(), json::array());  // no mods folder
  stdfs::create_directories(home.profile() / "mods");
  EXPECT_EQ(resolve(), json::array());
  EXPECT_FALSE(stdfs::exists(home.profile() / ".launcher"));
  EXPECT_TRUE(server.requests().empty());

  home.put("shaderpacks/s.zip", "shader bytes");
  cf_status = 404;
  EXPECT_EQ(resolve("shader"), json::parse(R"([{"filename":"s.zip"}])"));
  EXPECT_TRUE(stdfs::exists(cache_file("shader")));
  EXPECT_FALSE(stdfs::exists(cache_file("shaderpacks")));

  auto bad = home.run("resolve_profile_item_metadata", {{"profileId", home.id()}, {"category", "Mods"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "Неизвестная категория контента: Mods. Ожидается mod, resourcepack или shader.");
  auto unknown = home.run("resolve_profile_item_metadata", {{"profileId", "nobody"}, {"category", "mods"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "Папка сборки не найдена");
}

TEST_F(ItemMetadata, TwoResolutionsAtOnceLeaveAValidCache) {
  for (int i = 0; i < 40; ++i) modrinth_mod("m" + std::to_string(i) + ".jar", "p" + std::to_string(i), "T" + std::to_string(i));
  std::vector<std::expected<std::vector<ProfileItemMetadata>, std::string>> got(2);
  {
    std::jthread a([&] { got[0] = resolve_profile_item_metadata(ctx(), home.id(), "mods"); });
    std::jthread b([&] { got[1] = resolve_profile_item_metadata(ctx(), home.id(), "mods"); });
  }
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_EQ(json::parse(tarnwick::json::to_compact(*got[0])), json::parse(tarnwick::json::to_compact(*got[1])));
  EXPECT_EQ(load_item_metadata_cache(cache_file()).entries.size(), 40u);
  EXPECT_EQ(tarnwick::testing::names_in(cache_file().parent_path()), std::vector<std::string>{"mods.json"});
}

}  // namespace
}  // namespace tarnwick::modrinth
