/*
 * Computes SHA digests of byte strings and files as hexadecimal text with OpenSSL's EVP functions.
 * Both routes feed a stream object: its constructor starts the digest, updates add bytes in order,
 * and asking for the text finishes it. Files share one block reader that turns a failed open or
 * read into a message naming the path and the algorithm.
 */
#include "core/hashing.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/fs_faults.hpp"
#include "core/str_cat.hpp"

namespace tarnwick::hashing {

namespace {

std::string to_hex(const unsigned char* d, unsigned n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (unsigned i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xAF gives "af".
    out[2 * i] = hex[d[i] >> 4];
    out[2 * i + 1] = hex[d[i] & 15];
  }
  return out;
}

const EVP_MD* digest_of(Algorithm a) {
  switch (a) {
    case Algorithm::sha1: return EVP_sha1();
    case Algorithm::sha256: return EVP_sha256();
    case Algorithm::sha512: return EVP_sha512();
  }
  return EVP_sha1();
}

std::string bytes_hex(std::string_view bytes, Algorithm a) {
  StreamHash hash(a);
  hash.update(bytes);
  return hash.hex();
}

std::expected<std::string, std::string> compute_file_digest(const std::filesystem::path& path, Algorithm a,
                                                            std::string_view name) {
  auto fail = [&](int err) {
    return std::unexpected(str_cat("Не удалось прочитать файл '", path.string(), "' для ", name, ": ",
                                   std::generic_category().message(err)));
  };
  // An injected fault returns before the file is opened and uses the same message as a real errno.
  if (auto ec = fs::faults::check(fs::faults::Op::read, path)) return fail(ec.value());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  StreamHash hash(a);
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read, so the read is simply repeated.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno and the message would then name the wrong
      // cause.
      int err = errno;
      ::close(fd);
      return fail(err);
    }
    // A read may fill only part of the buffer; what lies after n is left from an earlier round and
    // must stay out of the digest.
    hash.update({buf.data(), static_cast<std::size_t>(n)});
  }
  ::close(fd);
  return hash.hex();
}

}  // namespace

std::string sha1_hex(std::string_view bytes) { return bytes_hex(bytes, Algorithm::sha1); }
std::string sha256_hex(std::string_view bytes) { return bytes_hex(bytes, Algorithm::sha256); }
std::string sha512_hex(std::string_view bytes) { return bytes_hex(bytes, Algorithm::sha512); }

std::expected<std::string, std::string> compute_file_sha1(const std::filesystem::path& path) {
  return compute_file_digest(path, Algorithm::sha1, "SHA1");
}

std::expected<std::string, std::string> compute_file_sha512(const std::filesystem::path& path) {
  return compute_file_digest(path, Algorithm::sha512, "SHA512");
}

StreamHash::StreamHash(Algorithm a) : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), digest_of(a), nullptr);
}

StreamHash::~StreamHash() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void StreamHash::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string StreamHash::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // Sets len to the real digest size, for example 20 bytes for SHA-1, which become 40 digits.
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &len);
  return to_hex(digest, len);
}

}  // namespace tarnwick::hashing
