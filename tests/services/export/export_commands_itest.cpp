/*
 * Runs the export commands by name with JSON arguments on a profile holding one six-byte file, and
 * compares their answers with the expected JSON. One home serves all the runs and its event hook
 * appends to one shared vector, so the event count at the end covers the earlier calls too. The
 * file is not a kind that gets looked up, so it is counted as one override and zero resolved
 * throughout.
 */
#include "commands/export_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env_guard.hpp"
#include "support/profile_fixture.hpp"

namespace tarnwick::exporting {
namespace {

TEST(ExportCommands, RowsDecodeTheirArgumentsAndSendEvents) {
  testing::ProfileHome home(commands::export_group::commands);
  // Modrinth is never reached: nothing here is a candidate, and the address points nowhere.
  testing::EnvGuard env("TARNWICK_MODRINTH_API_URL", "http://127.0.0.1:1");
  home.put("options.txt", "fov:70");
  std::vector<std::string> events;
  home.env.send_event = [&](std::string_view name, std::string_view payload) {
    events.push_back(std::string(name) + " " + std::string(payload));
  };

  auto tree = home.run("list_build_files", {{"buildId", "p1"}});
  ASSERT_TRUE(tree.ok) << tree.text;
  EXPECT_NE(tree.text.find(R"({"path":"options.txt","name":"options.txt","is_dir":false,"size":6,"children":null})"),
            std::string::npos);

  auto preview = home.run("preview_export", {{"buildId", "p1"}, {"selected", {"options.txt"}}, {"ignores", nlohmann::json::array()}});
  ASSERT_TRUE(preview.ok) << preview.text;
  EXPECT_NE(preview.text.find(R"("resolved_count":0,"override_count":1)"), std::string::npos) << preview.text;

  const std::string out = (home.root() / "out" / "b.zip").string();
  // With buildId left out the command must fail and name the missing key. The count of three
  // events further down would grow if this refused call had sent any.
  auto missing = home.run("export_build", {{"selected", nlohmann::json::array()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("buildId"), std::string::npos) << missing.text;

  auto built = home.run("export_build", {{"buildId", "p1"},
                                         {"selected", {"options.txt"}},
                                         {"ignores", nlohmann::json::array()},
                                         {"format", "zip"},
                                         {"outPath", out}});
  ASSERT_TRUE(built.ok) << built.text;
  // Compared as text, so key order matters: the reply starts with path, while the event payloads
  // below have their keys in alphabetical order. The path is pasted in raw, so it must contain no
  // character that JSON would escape.
  EXPECT_EQ(built.text, R"({"path":")" + out + R"(","skipped_files":[],"resolved_count":0,"override_count":1})");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], R"(export-progress {"bytes_written":0,"current_file":"options.txt","total_bytes":6})");
  EXPECT_EQ(events[1], R"(export-progress {"bytes_written":6,"current_file":"options.txt","total_bytes":6})");
  EXPECT_EQ(events[2],
            R"(export-finished {"override_count":1,"path":")" + out + R"(","resolved_count":0,"skipped_files":[]})");
}

}  // namespace
}  // namespace tarnwick::exporting
