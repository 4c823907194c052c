/*
 * Checks that the digest of "abc" is the same whether it comes from one call, from a stream fed in
 * pieces or, for SHA-1 and SHA-512, from a file. It also fixes the error text for a file that
 * cannot be read, which names the path, the algorithm and the system's reason.
 */
#include "core/hashing.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace tarnwick::hashing {
namespace {

struct DigestRow {
    Algorithm algorithm;
    // A plain function pointer, so each one-shot helper must keep exactly this signature to fit
    // the table.
    std::string (*of_bytes)(std::string_view);
    const char* abc;  // the published digest of "abc"
};

TEST(Hashing, OneShotStreamedAndFileDigestsAgree) {
    const DigestRow rows[] = {
        {Algorithm::sha1, sha1_hex, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Algorithm::sha256, sha256_hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Algorithm::sha512, sha512_hex,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    testing::TempDir dir{"hashing"};
    testing::write_file(dir / "abc", "abc");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.abc);
        EXPECT_EQ(row.of_bytes("abc"), row.abc);
        StreamHash pieces(row.algorithm);
        pieces.update("a");
        // An empty piece must leave the state unchanged: "a", "" and "bc" hash like "abc".
        pieces.update("");
        pieces.update("bc");
        EXPECT_EQ(pieces.hex(), row.abc);
    }
    // Picks rows by position: 0 is SHA-1 and 2 is SHA-512, so the table order matters here.
    EXPECT_EQ(compute_file_sha1(dir / "abc"), rows[0].abc);
    EXPECT_EQ(compute_file_sha512(dir / "abc"), rows[2].abc);
}

TEST(Hashing, FileDigestNamesTheFileAndTheReason) {
    testing::TempDir dir{"hashing"};
    const auto missing = dir / "missing.jar";
    EXPECT_EQ(compute_file_sha1(missing).error(),
              "Не удалось прочитать файл '" + missing.string() + "' для SHA1: No such file or directory");
    EXPECT_EQ(compute_file_sha512(missing).error(),
              "Не удалось прочитать файл '" + missing.string() + "' для SHA512: No such file or directory");
}

}  // namespace
}  // namespace tarnwick::hashing
