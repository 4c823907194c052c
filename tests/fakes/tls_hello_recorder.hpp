#pragma once
// A loopback TLS listener that records what a client offers in its TLS handshake (the ALPN
// protocol list), for checking which HTTP versions a client is willing to speak. It answers one
// handshake at a time with a throw-away self-signed certificate, which clients normally refuse;
// the offer is recorded before that.
//
//   tarnwick::fakes::TlsHelloRecorder tls;
//   (void)http::send(client, http::get(tls.url("/")));   // fails: untrusted certificate
//   tls.wait_for_hellos(1);
//   tls.alpn_offers()[0]   // {"h2", "http/1.1"}
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::fakes {

class TlsHelloRecorder {
 public:
  TlsHelloRecorder();
  ~TlsHelloRecorder();
  TlsHelloRecorder(const TlsHelloRecorder&) = delete;
  TlsHelloRecorder& operator=(const TlsHelloRecorder&) = delete;

  std::uint16_t port() const;
  std::string url(std::string_view path = "/") const;  // "https://127.0.0.1:PORT/..."
  // One list per handshake seen, in order.
  std::vector<std::vector<std::string>> alpn_offers() const;
  // Waits (up to 5 s) until at least `n` handshakes were seen; false on time-out.
  bool wait_for_hellos(std::size_t n) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick::fakes
