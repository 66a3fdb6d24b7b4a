// One HTTP exchange over a new TLS connection, as a browser makes it: connect to
// 127.0.0.1:port in the calling thread's network namespace (with TCP_NODELAY, as browsers
// set it), the TLS handshake, the request, and the answer read until the server closes.
// A client that keeps a TlsSession resumes the session of its last connection, as a
// browser's later requests to the same server do; without one every handshake is a full
// one, as a browser's first request.  The certificate is not checked (the front end's own
// is self-signed); a peer that stops answering for 30 seconds ends the exchange.
#ifndef QUOR_BENCH_WEBMGR_TLS_EXCHANGE_H
#define QUOR_BENCH_WEBMGR_TLS_EXCHANGE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace QuorBench {

// The TLS session one client resumes on its next connection; one per client thread.
class TlsSession {
  public:
    TlsSession() = default;
    ~TlsSession() { SSL_SESSION_free(session_); }
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;
    SSL_SESSION* get() const { return session_; }
    // The handshakes made with it: those that resumed the kept session, and all.
    long resumed = 0, handshakes = 0;
    // Keeps s (owned) in place of the one kept.
    void Keep(SSL_SESSION* s) {
        SSL_SESSION_free(session_);
        session_ = s;
    }

  private:
    SSL_SESSION* session_ = nullptr;
};

class TlsClient {
  public:
    TlsClient() : ctx_(SSL_CTX_new(TLS_client_method())) {
        // The sessions are kept by their TlsSession, not in the context's own cache.
        if (ctx_ != nullptr)
            SSL_CTX_set_session_cache_mode(ctx_,
                                           SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    }
    ~TlsClient() { SSL_CTX_free(ctx_); }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    // The whole answer, or "" when the connection or the handshake failed.  With session,
    // the handshake offers the one kept there, and the connection's session is kept there
    // after the answer.
    std::string Exchange(const std::string& request, int port = 443,
                         TlsSession* session = nullptr) const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ctx_ == nullptr)
            return "";
        timeval limit = {30, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string out;
        SSL* ssl = nullptr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            (ssl = SSL_new(ctx_)) != nullptr && SSL_set_fd(ssl, fd) == 1 &&
            (session == nullptr || session->get() == nullptr ||
             SSL_set_session(ssl, session->get()) == 1) &&
            SSL_connect(ssl) == 1 &&
            SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
            char buf[16384];
            int n;
            while ((n = SSL_read(ssl, buf, sizeof buf)) > 0)
                out.append(buf, static_cast<size_t>(n));
            // A TLS 1.3 server's tickets come after the handshake: the session to resume
            // is the one the connection holds once the answer is read.
            // The client's close_notify: a connection freed without one has its session
            // marked as not to be resumed.
            SSL_shutdown(ssl);
            if (session != nullptr) {
                session->handshakes++;
                session->resumed += SSL_session_reused(ssl) == 1 ? 1 : 0;
                SSL_SESSION* got = SSL_get1_session(ssl);
                if (got != nullptr && SSL_SESSION_is_resumable(got) == 1)
                    session->Keep(got);
                else
                    SSL_SESSION_free(got);
            }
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
