#pragma once
// A recording `xdg-open` placed first on PATH: each call appends its arguments, one per line, to a
// log file, which the tests wait for.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace tarnwick::testing {

class RecordingXdgOpen {
public:
  explicit RecordingXdgOpen(const std::filesystem::path& folder) : bin_(folder / "bin"), log_(folder / "opened.log") {
    const std::filesystem::path script = bin_ / "xdg-open";
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + log_.string() + ".tmp\"\nmv \"" + log_.string() +
                           ".tmp\" \"" + log_.string() + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* old = std::getenv("PATH");
    if (old) old_path_ = old;
    ::setenv("PATH", (bin_.string() + ":" + old_path_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  ~RecordingXdgOpen() {
    if (old_path_) ::setenv("PATH", old_path_->c_str(), 1);
    else ::unsetenv("PATH");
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
  std::optional<std::string> old_path_;
};

}  // namespace tarnwick::testing
