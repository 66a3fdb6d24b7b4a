// Fuzz target: one request as a client sends it, read by the server's own reader from a
// connected socket (header block, announced body, request line, header lines, query and
// form fields, cookies), the front end's Station and LocalAddr lines and the Host line
// read back, the uploaded file found in a multipart/form-data body (the bytes an upload
// would write must lie inside the request read), and the URL table's choice of handler
// with the session check's reroutes.  A body in the chunked coding is decoded: what the
// reader keeps is the header block and the decoded body (never the framing), within the
// body limit; bodies past the limit are refused, and so is framing that reads two ways.
// The first byte picks the listener and the controller's role; the rest is the request.
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ws_server.h"

namespace {

using namespace Quor::Ws;

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sslport = 443;
    httpport = 80;
    dnatport = 8080;
    ssldnatport = 8443;
    offboxdnatport = 8081;
    offboxssldnatport = 8444;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 128 * 1024)
        return 0;
    static const int* const kPorts[] = {&sslport, &httpport, &dnatport, &offboxssldnatport};
    // Roles whose session check needs no answer from the security manager.
    static const int kRoles[] = {SLAVE, CLUSTER};
    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0)
        return 0;
    int sndbuf = 256 * 1024;
    setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    bool sent = WriteAll(fd[0], data + 1, size - 1);
    shutdown(fd[0], SHUT_WR);
    if (sent) {
        ServerThread st;
        memset(&st, 0, sizeof st);
        std::string text;
        std::vector<char*> headers;
        st.text = &text;
        st.headers = &headers;
        st.sock = fd[1];
        st.port = *kPorts[data[0] & 3];
        ctype = kRoles[(data[0] >> 2) & 1];
        st.station_ix = st.local_ix = st.cookie = st.authorization = st.referer = st.host_ix = -1;
        bool read = getAHeaders(&st) > 0;
        if (read) {
            // A request read has one framing: at most one length line, and none beside a
            // coding, whatever the lines' case.
            size_t head = text.find("\r\n\r\n");
            int lengths = 0, codings = 0;
            for (size_t at = text.find("\r\n"); at < head; at = text.find("\r\n", at + 2)) {
                std::string line = text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
                // A line without a colon is no header field, whatever it says.
                size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string name = line.substr(0, colon);
                lengths += strcasecmp(name.c_str(), "content-length") == 0;
                codings += strcasecmp(name.c_str(), "transfer-encoding") == 0;
            }
            Check(lengths <= 1 && codings <= 1 && (lengths == 0 || codings == 0));
        }
        if (read && st.cnt_lgth >= 0 && st.ctype_ix != -1) {
            // The kept body is the announced (or decoded) one, within the limit.
            size_t head = text.find("\r\n\r\n");
            Check(head != std::string::npos && st.cnt_lgth <= kBodyCap &&
                  text.size() <= head + 4 + static_cast<size_t>(st.cnt_lgth));
        }
        if (read && getBHeaders(&st)) {
            char address[128];
            int port = 0;
            for (int (*line)(ServerThread*, char*, int*) : {getHost, getStation, getLocalAddr})
                if (line(&st, address, &port))
                    Check(strlen(address) < sizeof address);
            Check(strlen(st.method) < sizeof st.method && strlen(st.url) < sizeof st.url);
            if (getMultipart(&st) && st.updata != nullptr) {
                const char* begin = text.data();
                Check(st.updata >= begin && st.upcnt_lgth >= 0 &&
                      st.updata + st.upcnt_lgth <= begin + text.size());
                // What an upload would write, read as it would be.
                std::string upload(st.updata, static_cast<size_t>(st.upcnt_lgth));
                Check(upload.size() == static_cast<size_t>(st.upcnt_lgth));
            }
            CGI_T row{};
            if (getCGI(&row, &st))
                Check(row.cgi != nullptr);
            Field(&st, "directcmd");
        }
        FreeTable(st.lh);
        FreeTable(st.lhc);
    }
    close(fd[1]);
    close(fd[0]);
    return 0;
}
