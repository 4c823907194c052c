#pragma once
// A stand-in for the Forge and NeoForge installers: a Java program compiled here with the machine's
// JDK and packed with the ZIP writer into a jar of at least 1,000,000 bytes. The properties entry
// packed with it says what it does; every start appends "start", its working folder ("cwd="), its
// arguments ("arg=") and the names of its environment ("env=") to the record file, so a missing
// record shows that a jar never ran.
//
// With "--help" it prints its help text on the chosen stream and exits 0. Otherwise it writes the
// version description into versions/<folder>/ of the folder after "--installClient" (else of its
// working folder), writes log lines to installer.jar.log in its working folder, writes `output_bytes`
// to each of its outputs in alternating pieces, and exits with the given code.
#include <filesystem>
#include <optional>
#include <string>

#include "core/zip.hpp"
#include "services/game/game_fixture.hpp"
#include "services/install/install_support.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

inline constexpr std::string_view kFakeInstallerSource = R"JAVA(
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class FakeInstaller {
  public static void main(String[] args) throws Exception {
    Properties p = new Properties();
    try (InputStream in = FakeInstaller.class.getResourceAsStream("/fake.properties")) {
      p.load(new InputStreamReader(in, StandardCharsets.UTF_8));
    }
    List<String> rec = new ArrayList<>();
    rec.add("start");
    rec.add("cwd=" + Paths.get("").toAbsolutePath());
    for (String a : args) rec.add("arg=" + a);
    for (String k : new TreeSet<>(System.getenv().keySet())) rec.add("env=" + k);
    Files.write(Paths.get(p.getProperty("record")), rec, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    if (Arrays.asList(args).contains("--help")) {
      PrintStream s = "err".equals(p.getProperty("help.stream")) ? System.err : System.out;
      s.print(p.getProperty("help", ""));
      s.flush();
      return;
    }
    Path target = Paths.get("");
    for (int i = 0; i + 1 < args.length; i++) if (args[i].equals("--installClient")) target = Paths.get(args[i + 1]);
    String folder = p.getProperty("version.folder", "");
    if (!folder.isEmpty()) {
      Path d = target.resolve("versions").resolve(folder);
      Files.createDirectories(d);
      Files.write(d.resolve(folder + ".json"), p.getProperty("version.json", "{}").getBytes(StandardCharsets.UTF_8));
    }
    int lines = Integer.parseInt(p.getProperty("log.lines", "0"));
    if (lines > 0) {
      StringBuilder b = new StringBuilder();
      for (int i = 1; i <= lines; i++) b.append("log line ").append(i).append('\n');
      Files.write(Paths.get("installer.jar.log"), b.toString().getBytes(StandardCharsets.UTF_8));
    }
    long bytes = Long.parseLong(p.getProperty("output.bytes", "0"));
    byte[] o = new byte[65536];
    Arrays.fill(o, (byte) 'o');
    byte[] e = new byte[65536];
    Arrays.fill(e, (byte) 'e');
    for (long done = 0; done < bytes; done += 65536) {
      int n = (int) Math.min(65536, bytes - done);
      System.out.write(o, 0, n);
      System.out.flush();
      System.err.write(e, 0, n);
      System.err.flush();
    }
    System.exit(Integer.parseInt(p.getProperty("exit", "0")));
  }
}
)JAVA";

struct FakeInstaller {
  std::string help = "Options:\n  --installClient [dir]\n  --installServer [dir]\n  --mirror <url>\n";
  bool help_on_stderr = false;
  int exit = 0;
  std::string version_folder;  // empty: no description is written
  std::string version_json;
  int log_lines = 0;
  std::size_t output_bytes = 0;
  std::filesystem::path record;
  std::size_t size = 1'100'000;  // at least; the padding entry is stored
};

// The folder of the compiled class; nothing without a JDK. Compiled once and kept beside the test
// executable under the source's hash, so the test processes after the first one skip javac.
inline const std::optional<std::filesystem::path>& fake_installer_classes() {
  static const std::optional<std::filesystem::path> classes = []() -> std::optional<std::filesystem::path> {
    namespace fsys = std::filesystem;
    auto jdk = machine_jdk();
    if (!jdk) return std::nullopt;
    static TempDir work{"fake-installer"};
    fsys::path home = work.path();
    std::error_code ec;
    if (const auto exe = fsys::read_symlink("/proc/self/exe", ec); !ec)
      home = exe.parent_path() / "test-cache" / ("fake-installer-" + hashing::sha1_hex(kFakeInstallerSource).substr(0, 12));
    const fsys::path classes = home / "classes";
    if (fsys::exists(classes / "FakeInstaller.class", ec)) return classes;
    const fsys::path building = work / "build";
    write_file(building / "src" / "FakeInstaller.java", kFakeInstallerSource);
    const std::string javac = (jdk->bin / "javac").string() + " --release 17 -d '" + (building / "classes").string() +
                              "' '" + (building / "src" / "FakeInstaller.java").string() + "' 2>&1";
    if (std::system(javac.c_str()) != 0) return std::nullopt;
    // Another test process may have put its copy in place meanwhile; either copy is the same.
    fsys::create_directories(home, ec);
    const fsys::path staged = home / ("classes.tmp-" + std::to_string(::getpid()));
    fsys::copy(building / "classes", staged, fsys::copy_options::recursive, ec);
    if (!ec) fsys::rename(staged, classes, ec);
    fsys::remove_all(staged, ec);
    if (fsys::exists(classes / "FakeInstaller.class", ec)) return classes;
    return building / "classes";
  }();
  return classes;
}

inline std::string properties_value(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The installer jar's bytes.
inline std::string pack_fake_installer(const FakeInstaller& f) {
  const auto& classes = fake_installer_classes();
  EXPECT_TRUE(classes);
  if (!classes) return {};
  std::string props;
  auto put = [&](std::string_view k, std::string_view v) { props += std::string(k) + "=" + properties_value(v) + "\n"; };
  put("help", f.help);
  put("help.stream", f.help_on_stderr ? "err" : "out");
  put("exit", std::to_string(f.exit));
  put("version.folder", f.version_folder);
  put("version.json", f.version_json);
  put("log.lines", std::to_string(f.log_lines));
  put("output.bytes", std::to_string(f.output_bytes));
  put("record", f.record.string());
  const auto tmp = std::filesystem::temp_directory_path() /
                   ("tw-fake-installer-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()) + ".jar");
  {
    auto w = zip::Writer::create(tmp);
    EXPECT_TRUE(w);
    EXPECT_TRUE(w->add_bytes("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: FakeInstaller\n"));
    EXPECT_TRUE(w->add_file("FakeInstaller.class", *classes / "FakeInstaller.class"));
    EXPECT_TRUE(w->add_bytes("fake.properties", props));
    EXPECT_TRUE(w->add_bytes("padding.bin", bytes_of(f.size, 77), {.store = true}));
    EXPECT_TRUE(w->finish());
  }
  std::string bytes = *read_file(tmp);
  std::filesystem::remove(tmp);
  return bytes;
}

// What the installer's starts appended to their record, one start each.
struct InstallerStart {
  std::string cwd;
  std::vector<std::string> args;
  std::vector<std::string> env;
};
inline std::vector<InstallerStart> read_starts(const std::filesystem::path& record) {
  std::vector<InstallerStart> out;
  std::ifstream in(record);
  for (std::string l; std::getline(in, l);) {
    if (l == "start") out.emplace_back();
    else if (out.empty()) continue;
    else if (l.starts_with("cwd=")) out.back().cwd = l.substr(4);
    else if (l.starts_with("arg=")) out.back().args.push_back(l.substr(4));
    else if (l.starts_with("env=")) out.back().env.push_back(l.substr(4));
  }
  return out;
}

}  // namespace tarnwick::testing
