/*
 * Checks a downloaded update against a minisign public key. The key and the signature text are
 * first parsed into fixed-size arrays, with every length checked before bytes are copied; then the
 * file's signature is verified, and after it the second signature that covers the trusted comment.
 * Parsing alone proves nothing, so the comment, and the version taken from it, should be relied on
 * only after verification has succeeded.
 */
#include "services/updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace tarnwick::updater {
namespace {

// sodium_init answers 1 when the library is already initialised, so only a negative value is a
// failure. The static runs it once, even with several threads calling.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // Decoded data is never longer than its base64 text, so this buffer always suffices; it is cut
  // to the real length at the end.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, so a space or line break inside the text is an error. Because an
  // end pointer is passed, the decoder may stop early and still report success; comparing it with
  // the end of the text rejects trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("not base64"));
  }
  out.resize(len);
  return out;
}

namespace {

// The text's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // The last line had no line end. A text that does end in "\n" leaves nothing to read, so
    // "a\r\nb\n" gives "a" and "b" without an extra empty line.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// `bytes` must hold at least N bytes; nothing is checked here, so callers compare the decoded size
// first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(bytes[i]);
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

// Prints the bytes from last to first, as a little-endian number is written: 01 02 03 04 05 06 07
// 08 gives "0807060504030201".
std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = id.size(); i-- > 0;) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}

std::expected<PublicKey, std::string> read_public_key(std::string_view text) {
  std::string decoded;
  // Accepts the two-line key file itself or that whole file wrapped once more in base64. Text that
  // does not begin with the comment line is taken as the wrapped form.
  if (!text::trim(text).starts_with(kUntrusted)) {
    auto b = base64_decode(text::trim(text));
    if (!b) return std::unexpected("the update key is not a minisign public key: " + b.error());
    decoded = std::move(*b);
    // From here on the view points into `decoded`, which therefore lives at function level; the
    // returned key holds copies.
    text = decoded;
  }
  auto lines = lines_of(text::trim(text));
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected(std::string("the update key is not a minisign public key"));
  }
  auto raw = base64_decode(text::trim(lines[1]));
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") {
    return std::unexpected(std::string("the update key is not a minisign public key"));
  }
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

std::expected<MinisignSignature, std::string> read_signature(std::string_view text) {
  auto lines = lines_of(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // In order: untrusted comment, signature, trusted comment, and the signature over that comment.
  // Empty lines at the end have already been dropped.
  if (lines.size() != 4) return std::unexpected(std::string("the signature is not a minisign signature file"));
  if (!lines[0].starts_with(kUntrusted)) {
    return std::unexpected(std::string("the signature has no untrusted comment line"));
  }
  if (!lines[2].starts_with(kTrusted)) return std::unexpected(std::string("the signature has no trusted comment"));
  auto raw = base64_decode(lines[1]);
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!raw || raw->size() != 74) return std::unexpected(std::string("the signature line is malformed"));
  MinisignSignature sig;
  std::string_view alg = std::string_view(*raw).substr(0, 2);
  // Case matters: "ED" signs a hash of the file, "Ed" the file's own bytes.
  if (alg == "ED") sig.prehashed = true;
  else if (alg != "Ed") return std::unexpected("unsupported signature algorithm \"" + std::string(alg) + "\"");
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  // Kept byte for byte, without trimming, since these exact bytes are part of the message verified
  // later.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::unexpected(std::string("the trusted comment's signature is malformed"));
  copy_into(sig.global_signature, *global);
  return sig;
}

std::expected<void, std::string> verify_file(const PublicKey& key, const MinisignSignature& sig,
                                             const std::filesystem::path& file) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  // Gives a clear message for a wrong key. Equal ids prove nothing by themselves; the signature
  // checks below decide.
  if (sig.key_id != key.key_id) {
    return std::unexpected("the update is signed with another key (" + key_id_text(sig.key_id) + ", expected " +
                           key_id_text(key.key_id) + ")");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + fs::display(file));
  bool good = false;
  if (sig.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buf(1 << 16);
    // The last, short read puts the stream in a failed state but still delivers bytes, so the
    // count is tested too. A file of 100000 bytes is hashed as 65536 and then 34464; the next read
    // delivers none and ends the loop.
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(in.gcount()));
    }
    // Reaching the end of the file is expected here; only a real read error sets this flag.
    if (in.bad()) return std::unexpected("cannot read " + fs::display(file));
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, digest, sizeof digest);
    good = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data()) == 0;
  } else {
    // The legacy form signs the whole file, which libsodium needs in one piece.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected("cannot read " + fs::display(file));
    good = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), key.key.data()) == 0;
  }
  if (!good) return std::unexpected(std::string("the update's signature does not match the file"));
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // "trusted comment: " prefix. This ties the comment to this very signature, so one taken from
  // another release does not pass.
  std::string global_message(sig.signature.begin(), sig.signature.end());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("the signature's trusted comment has been altered"));
  }
  return {};
}

// Splits at tabs and spaces and answers the first field that starts with "version:":
// "timestamp:1\tversion:1.2.0" gives "1.2.0". Without such a field the answer is empty.
std::string trusted_comment_version(std::string_view comment) {
  std::size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == '\t' || comment[i] == ' ')) ++i;
    std::size_t end = i;
    while (end < comment.size() && comment[end] != '\t' && comment[end] != ' ') ++end;
    std::string_view field = comment.substr(i, end - i);
    if (field.starts_with("version:")) return std::string(field.substr(8));
    i = end;
  }
  return {};
}

}  // namespace tarnwick::updater
