// mbx: send and receive mailbox datagrams from the shell.
//
//   mbx listen [--count N] MBX
//   mbx send --from MBX NODE:INST:MBX (TEXT | --hex HEX)
//   mbx request [--timeout MS] --from MBX NODE:INST:MBX (TEXT | --hex HEX)
//
// Each received datagram prints as "from NODE:INST:MBX len L: TEXT" (the payload in
// hex when it is not printable).  send exits with the send's errno (0 on success);
// request prints the first datagram that comes back, or fails with ETIMEDOUT.
#include <poll.h>
#include <sys/socket.h>
#include <sysexits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/kpost.h"

namespace {

void Usage() {
    fprintf(stderr,
            "usage: mbx listen [--count N] MBX\n"
            "       mbx send [--secure] --from MBX NODE:INST:MBX (TEXT | --hex HEX)\n"
            "       mbx request [--timeout MS] [--secure] --from MBX NODE:INST:MBX (TEXT | --hex "
            "HEX)\n"
            "--secure: the send asks for the route's encryption (message flags 0x800)\n");
}

bool ParseNumber(const std::string& s, long lo, long hi, long* out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool ParseAddress(const std::string& s, sockaddr_quor_kpost* a) {
    size_t c1 = s.find(':'), c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
    long node, inst, mbx;
    if (c2 == std::string::npos || !ParseNumber(s.substr(0, c1), -32768, 32767, &node) ||
        !ParseNumber(s.substr(c1 + 1, c2 - c1 - 1), -32768, 32767, &inst) ||
        !ParseNumber(s.substr(c2 + 1), -32768, 32767, &mbx))
        return false;
    memset(a, 0, sizeof *a);
    a->smk_family = AF_QUOR_KPOST;
    a->smk_node = (int16_t)node;
    a->smk_node_instance = (int16_t)inst;
    a->smk_mailbox = (int16_t)mbx;
    return true;
}

bool ParseHex(const std::string& s, std::string* out) {
    if (s.size() % 2)
        return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        if (!isxdigit((unsigned char)s[i]) || !isxdigit((unsigned char)s[i + 1]))
            return false;
        out->push_back((char)strtol(s.substr(i, 2).c_str(), nullptr, 16));
    }
    return true;
}

void PrintDatagram(const sockaddr_quor_kpost& from, const char* data, size_t len) {
    bool printable = true;
    for (size_t i = 0; i < len; ++i) {
        if (!isprint((unsigned char)data[i]))
            printable = false;
    }
    printf("from %d:%d:%d len %zu: ", from.smk_node, from.smk_node_instance, from.smk_mailbox, len);
    if (printable) {
        fwrite(data, 1, len, stdout);
    } else {
        for (size_t i = 0; i < len; ++i)
            printf("%02x", (unsigned char)data[i]);
    }
    printf("\n");
    fflush(stdout);
}

int OpenMailbox(long id) {
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    if (fd < 0) {
        int err = errno;
        fprintf(stderr, "mbx: socket: %s\n", strerror(err));
        exit(err);
    }
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = (int16_t)id;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = errno;
        fprintf(stderr, "mbx: bind %ld: %s\n", id, strerror(err));
        exit(err);
    }
    return fd;
}

// Receives one datagram; false on time-out (timeout_ms < 0: wait for ever).
bool ReceiveOne(int fd, int timeout_ms) {
    if (timeout_ms >= 0) {
        pollfd p = {fd, POLLIN, 0};
        int r;
        do {
            r = poll(&p, 1, timeout_ms);
        } while (r < 0 && errno == EINTR);
        if (r <= 0)
            return false;
    }
    std::vector<char> buf(65536);
    sockaddr_quor_kpost from{};
    socklen_t flen = sizeof from;
    ssize_t n = recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &flen);
    if (n < 0) {
        int err = errno;
        fprintf(stderr, "mbx: recvfrom: %s\n", strerror(err));
        exit(err);
    }
    PrintDatagram(from, buf.data(), (size_t)n);
    return true;
}

int Listen(int argc, char** argv) {
    long count = -1, id = 0;
    std::string mbx;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 1, 1L << 30, &count))
                return EX_USAGE;
        } else if (mbx.empty()) {
            mbx = a;
        } else {
            return EX_USAGE;
        }
    }
    if (!ParseNumber(mbx, -32768, 32767, &id))
        return EX_USAGE;
    int fd = OpenMailbox(id);
    for (long n = 0; count < 0 || n < count; ++n)
        ReceiveOne(fd, -1);
    close(fd);
    return 0;
}

int Send(int argc, char** argv, bool request) {
    long from = 0, timeout = 5000;
    bool have_from = false, have_payload = false;
    int flags = 0;
    sockaddr_quor_kpost to{};
    bool have_to = false;
    std::string payload;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--from" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], -32768, 32767, &from))
                return EX_USAGE;
            have_from = true;
        } else if (a == "--secure") {
            flags = 0x800;
        } else if (request && a == "--timeout" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 0, 3600000, &timeout))
                return EX_USAGE;
        } else if (a == "--hex" && i + 1 < argc && !have_payload) {
            if (!ParseHex(argv[++i], &payload))
                return EX_USAGE;
            have_payload = true;
        } else if (!have_to) {
            if (!ParseAddress(a, &to))
                return EX_USAGE;
            have_to = true;
        } else if (!have_payload) {
            payload = a;
            have_payload = true;
        } else {
            return EX_USAGE;
        }
    }
    if (!have_from || !have_to || !have_payload)
        return EX_USAGE;
    int fd = OpenMailbox(from);
    if (sendto(fd, payload.data(), payload.size(), flags, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
        int err = errno;
        fprintf(stderr, "mbx: send: %s\n", strerror(err));
        close(fd);
        return err;
    }
    if (request && !ReceiveOne(fd, (int)timeout)) {
        fprintf(stderr, "mbx: no answer within %ld ms\n", timeout);
        close(fd);
        return ETIMEDOUT;
    }
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return EX_USAGE;
    }
    std::string cmd = argv[1];
    int rc;
    if (cmd == "listen")
        rc = Listen(argc - 2, argv + 2);
    else if (cmd == "send")
        rc = Send(argc - 2, argv + 2, false);
    else if (cmd == "request")
        rc = Send(argc - 2, argv + 2, true);
    else
        rc = EX_USAGE;
    if (rc == EX_USAGE)
        Usage();
    return rc;
}
