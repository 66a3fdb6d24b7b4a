// Diagnostics of sockets, outside the request path: the dotted-address parser and the
// listing of a socket's options on the debug trace.
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

thread_local char strres[128];

const char* sock_str_flag(const void* v, socklen_t len) {
    if (len != sizeof(int))
        snprintf(strres, sizeof strres, "size (%d) not sizeof(int)", static_cast<int>(len));
    else
        snprintf(strres, sizeof strres, "%s", *static_cast<const int*>(v) == 0 ? "off" : "on");
    return strres;
}

const char* sock_str_int(const void* v, socklen_t len) {
    if (len != sizeof(int))
        snprintf(strres, sizeof strres, "size (%d) not sizeof(int)", static_cast<int>(len));
    else
        snprintf(strres, sizeof strres, "%d", *static_cast<const int*>(v));
    return strres;
}

const char* sock_str_linger(const void* v, socklen_t len) {
    if (len != sizeof(linger)) {
        snprintf(strres, sizeof strres, "size (%d) not sizeof(struct linger)",
                 static_cast<int>(len));
    } else {
        const auto* l = static_cast<const linger*>(v);
        snprintf(strres, sizeof strres, "l_onoff = %d, l_linger = %d", l->l_onoff, l->l_linger);
    }
    return strres;
}

const char* sock_str_timeval(const void* v, socklen_t len) {
    if (len != sizeof(timeval)) {
        snprintf(strres, sizeof strres, "size (%d) not sizeof(struct timeval)",
                 static_cast<int>(len));
    } else {
        const auto* t = static_cast<const timeval*>(v);
        snprintf(strres, sizeof strres, "%d sec, %d usec", static_cast<int>(t->tv_sec),
                 static_cast<int>(t->tv_usec));
    }
    return strres;
}

// SO_USELOOPBACK has no Linux counterpart: it is asked for and reported as an error.
constexpr int kNoSuchOption = -1;

struct SockOpt {
    const char* name;
    int level;
    int option;
    const char* (*format)(const void*, socklen_t);
};

const SockOpt kOptions[] = {
    {"SO_BROADCAST", SOL_SOCKET, SO_BROADCAST, sock_str_flag},
    {"SO_DEBUG", SOL_SOCKET, SO_DEBUG, sock_str_flag},
    {"SO_DONTROUTE", SOL_SOCKET, SO_DONTROUTE, sock_str_flag},
    {"SO_ERROR", SOL_SOCKET, SO_ERROR, sock_str_int},
    {"SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE, sock_str_flag},
    {"SO_LINGER", SOL_SOCKET, SO_LINGER, sock_str_linger},
    {"SO_OOBINLINE", SOL_SOCKET, SO_OOBINLINE, sock_str_flag},
    {"SO_RCVBUF", SOL_SOCKET, SO_RCVBUF, sock_str_int},
    {"SO_SNDBUF", SOL_SOCKET, SO_SNDBUF, sock_str_int},
    {"SO_RCVLOWAT", SOL_SOCKET, SO_RCVLOWAT, sock_str_int},
    {"SO_SNDLOWAT", SOL_SOCKET, SO_SNDLOWAT, sock_str_int},
    {"SO_RCVTIMEO", SOL_SOCKET, SO_RCVTIMEO, sock_str_timeval},
    {"SO_SNDTIMEO", SOL_SOCKET, SO_SNDTIMEO, sock_str_timeval},
    {"SO_REUSEADDR", SOL_SOCKET, SO_REUSEADDR, sock_str_flag},
    {"SO_REUSEPORT", SOL_SOCKET, SO_REUSEPORT, nullptr},
    {"SO_TYPE", SOL_SOCKET, SO_TYPE, sock_str_int},
    {"SO_USELOOPBACK", SOL_SOCKET, kNoSuchOption, nullptr},
    {"IP_TOS", IPPROTO_IP, IP_TOS, sock_str_int},
    {"IP_TTL", IPPROTO_IP, IP_TTL, sock_str_int},
    {"TCP_MAXSEG", IPPROTO_TCP, TCP_MAXSEG, nullptr},
    {"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, nullptr},
};

}  // namespace

int hostArrayIp(const char* text, unsigned char out[4]) {
    int part[4];
    if (text == nullptr ||
        sscanf(text, "%d.%d.%d.%d", &part[0], &part[1], &part[2], &part[3]) != 4) {
        WS_ERROR("hostArrayIp: error=%d.", 1);
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (part[i] < 0 || part[i] > 255) {
            WS_TRACE(WS_DEBUG_TRFLAG, "invalid IP address.");
            WS_ERROR("hostArrayIp: error=%d.", 2);
            return 0;
        }
    }
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(part[i]);
    return 1;
}

void printSockOptions(int s) {
    WS_TRACE(WS_DEBUG_TRFLAG, "printSockOptions. socket=%d", s);
    for (const SockOpt& o : kOptions) {
        WS_TRACE(WS_DEBUG_TRFLAG, "%s: ", o.name);
        union {
            int i;
            linger l;
            timeval t;
        } val{};
        socklen_t len = sizeof val;
        if (o.option == kNoSuchOption || getsockopt(s, o.level, o.option, &val, &len) == -1)
            WS_TRACE(WS_DEBUG_TRFLAG, "getsockopt error.");
        else
            WS_TRACE(WS_DEBUG_TRFLAG, "default = %s.",
                     o.format != nullptr ? o.format(&val, len) : "(undefined)");
    }
}

}  // namespace Quor::Ws
