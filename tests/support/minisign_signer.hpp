#pragma once
// A minisign key pair made by the `minisign` tool in a folder of its own, and signatures made with
// it, for the updater's tests (scripts/setup installs the tool).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/data_uri.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::testing {

// A minisign key pair in a folder of its own; signs with `minisign -S`.
class Signer {
 public:
  Signer() {
    const std::string cmd = "minisign -G -W -f -p '" + (dir_ / "k.pub").string() + "' -s '" +
                            (dir_ / "k.sec").string() + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "minisign is needed (scripts/setup installs it)";
    public_key_b64 = data_uri::base64_encode(read_file(dir_ / "k.pub").value_or(""));
  }
  // The ".minisig" text of `bytes`; `legacy` writes the "Ed" form (over the file itself).
  std::string sign(std::string_view bytes, std::string_view trusted_comment, bool legacy = false) {
    const std::filesystem::path file = dir_ / "artifact";
    write_file(file, bytes);
    const std::string cmd = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + (dir_ / "k.sec").string() +
                            "' -m '" + file.string() + "' -x '" + (dir_ / "a.minisig").string() + "' -t '" +
                            std::string(trusted_comment) + "' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return read_file(dir_ / "a.minisig").value_or("");
  }
  std::string public_key_b64;

 private:
  TempDir dir_{"signer"};
};

}  // namespace tarnwick::testing
