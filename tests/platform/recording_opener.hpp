#pragma once
// A recording `xdg-open` placed first on PATH: each call appends its arguments, one per line, to a
// log file, which the tests wait for.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "core/dotenv.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class RecordingXdgOpen {
public:
  explicit RecordingXdgOpen(const std::filesystem::path& folder) : bin_(folder / "bin"), log_(folder / "opened.log") {
    const std::filesystem::path script = bin_ / "xdg-open";
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log_.string() + ".tmp\"\nmv \"" + log_.string() +
                           ".tmp\" \"" + log_.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    path_.set("PATH", bin_.string() + ":" + dotenv::get_env("PATH").value_or("/usr/bin:/bin"));
  }
  RecordingXdgOpen(const RecordingXdgOpen&) = delete;
  RecordingXdgOpen& operator=(const RecordingXdgOpen&) = delete;

  // The arguments of the first call, once it has run (nothing after a generous wait).
  std::optional<std::string> wait_for_call() const {
    for (int i = 0; i < 1000; ++i) {
      if (auto text = read_file(log_)) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

private:
  std::filesystem::path bin_;
  std::filesystem::path log_;
  EnvGuard path_;
};

}  // namespace tarnwick::testing
