#include "fakes/tls_hello_recorder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tarnwick::fakes {

struct TlsHelloRecorder::Impl {
  int listener = -1;
  std::uint16_t port = 0;
  SSL_CTX* ctx = nullptr;
  std::thread thread;
  std::atomic<bool> stopping{false};
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::vector<std::vector<std::string>> offers;

  static int select_alpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                         unsigned inlen, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    std::vector<std::string> list;
    for (unsigned i = 0; i < inlen;) {
      unsigned len = in[i++];
      if (i + len > inlen) break;
      list.emplace_back(reinterpret_cast<const char*>(in + i), len);
      i += len;
    }
    {
      std::lock_guard lock(self->mu);
      self->offers.push_back(std::move(list));
    }
    self->cv.notify_all();
    *out = in + 1;
    *outlen = in[0];
    return SSL_TLSEXT_ERR_OK;
  }

  void make_context() {
    ctx = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    SSL_CTX_set_alpn_select_cb(ctx, &Impl::select_alpn, this);
  }

  void loop() {
    while (!stopping) {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) {
        if (stopping) return;
        continue;
      }
      timeval tv{2, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      SSL_accept(ssl);  // the client refuses the certificate; the offer is already recorded
      SSL_free(ssl);
      ::close(fd);
    }
  }
};

TlsHelloRecorder::TlsHelloRecorder() : impl_(std::make_unique<Impl>()) {
  auto& i = *impl_;
  i.make_context();
  i.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(i.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(i.listener, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(i.listener, reinterpret_cast<sockaddr*>(&addr), &len);
  i.port = ntohs(addr.sin_port);
  i.thread = std::thread([&i] { i.loop(); });
}

TlsHelloRecorder::~TlsHelloRecorder() {
  auto& i = *impl_;
  i.stopping = true;
  ::shutdown(i.listener, SHUT_RDWR);
  if (i.thread.joinable()) i.thread.join();
  ::close(i.listener);
  SSL_CTX_free(i.ctx);
}

std::uint16_t TlsHelloRecorder::port() const { return impl_->port; }

std::string TlsHelloRecorder::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<std::vector<std::string>> TlsHelloRecorder::alpn_offers() const {
  std::lock_guard lock(impl_->mu);
  return impl_->offers;
}

bool TlsHelloRecorder::wait_for_hellos(std::size_t n) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, std::chrono::seconds(5), [&] { return impl_->offers.size() >= n; });
}

}  // namespace tarnwick::fakes
