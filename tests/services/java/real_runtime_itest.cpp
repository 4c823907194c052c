// A managed install of a real runtime: the manifest is made from this machine's JDK 17, served by
// the fake, installed, and the installed bin/java runs.
#include <gtest/gtest.h>

#include "services/java/install.hpp"
#include "services/java/jdk_manifest.hpp"
#include "services/java/java_fixture.hpp"
#include "services/java/process.hpp"

namespace tarnwick::java {
namespace {

namespace fsys = std::filesystem;

struct RealRuntime : testing::JavaHome {};

TEST_F(RealRuntime, TheMachinesJdkInstallsAndRuns) {
  auto home = testing::machine_jdk_home();
  if (!home) GTEST_SKIP() << "no JDK on this machine";
  testing::JdkLayout jdk = testing::scan_jdk(*home);
  jdk.links.push_back({"bin/java-link", "java"});  // a link inside the runtime, as macOS builds have
  ASSERT_GT(jdk.files.size(), 20u);
  testing::serve_jdk(server, jdk, "/jdk");
  server.route("/manifests/jdk.json", {.body = testing::jdk_manifest_json(jdk, server.url("/jdk"))});
  server.route(std::string(kRuntimeIndexPath),
               {.body = nlohmann::json{{"linux", {{"java-runtime-gamma", {{{"manifest", {{"url", server.url("/manifests/jdk.json")}}}}}}}}}.dump()});

  auto exe = ensure_java_runtime_serialized(folders, source(), "java-runtime-gamma", 17);
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(*exe, runtime_dir("java-runtime-gamma", 17) / "bin" / "java");
  for (const fsys::path& program : {*exe, exe->parent_path() / "java-link"}) {
    SCOPED_TRACE(program.string());
    auto run = run_captured(program.string(), {"-version"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->exited && run->code == 0) << run->err;
    EXPECT_NE(run->err.find("version \"17"), std::string::npos) << run->err;
  }
  EXPECT_TRUE(fsys::is_symlink(exe->parent_path() / "java-link"));
  // The second call takes the ready runtime and fetches nothing.
  server.clear_log();
  ASSERT_TRUE(ensure_java_runtime_serialized(folders, source(), "java-runtime-gamma", 17));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tarnwick::java
