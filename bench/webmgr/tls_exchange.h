// One HTTP exchange over a new TLS connection, as a browser's first request to the web
// front end makes it: connect to 127.0.0.1:port in the calling thread's network namespace,
// the TLS handshake, the request, and the answer read until the server closes.  The
// certificate is not checked (the front end's own is self-signed); a peer that stops
// answering for 30 seconds ends the exchange.
#ifndef QUOR_BENCH_WEBMGR_TLS_EXCHANGE_H
#define QUOR_BENCH_WEBMGR_TLS_EXCHANGE_H

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace QuorBench {

class TlsClient {
  public:
    TlsClient() : ctx_(SSL_CTX_new(TLS_client_method())) {}
    ~TlsClient() { SSL_CTX_free(ctx_); }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // The whole answer, or "" when the connection or the handshake failed.
    std::string Exchange(const std::string& request, int port = 443) const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ctx_ == nullptr)
            return "";
        timeval limit = {30, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string out;
        SSL* ssl = nullptr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            (ssl = SSL_new(ctx_)) != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1 &&
            SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
            char buf[16384];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof buf)) > 0)
                out.append(buf, static_cast<size_t>(n));
        }
        SSL_free(ssl);
        close(fd);
        return out;
    }

  private:
    SSL_CTX* ctx_;
};

}  // namespace QuorBench

#endif
