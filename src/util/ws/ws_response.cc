// Response writers: each header line or block is one write on the connection; every
// line ends in CR LF.  Also the whole-file reader and the ^name^ template expander.
#include <openssl/bio.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

int Write(int sock, ServerThread* st, const char* text, size_t len) {
    return sslSend(sock, st != nullptr ? &st->addr : nullptr, text, static_cast<int>(len), 0);
}

int WriteStr(int sock, ServerThread* st, const std::string& s) {
    return Write(sock, st, s.data(), s.size());
}

bool SecurePort(int port) {
    return port == sslport || port == ssldnatport || port == offboxssldnatport;
}

// The Set-Cookie line of a session admitted during this request, taken once: "" when there
// is none, or it went out already.
std::string TakeSessionCookie(ServerThread* st) {
    if (st == nullptr || st->newsession[0] == '\0')
        return "";
    std::string line = SessionCookieLine(st, st->newsession);
    st->newsession[0] = '\0';
    return line;
}

// The pending session's cookie line written on its own; 0 when there is none.
int PendingSession(int sock, ServerThread* st) {
    std::string line = TakeSessionCookie(st);
    return line.empty() ? 0 : WriteStr(sock, st, line);
}

}  // namespace

std::string SessionCookieLine(ServerThread* st, const char* value) {
    std::string line =
        std::string("Set-Cookie: WSSESSION=") + value + "; Path=/ems; HttpOnly; SameSite=Strict";
    if (st != nullptr && SecurePort(st->port))
        line += "; Secure";
    return line + "\r\n";
}

std::string SecurityHeaders(const ServerThread* st) {
    // The pages are framesets of their own pages, and carry inline scripts, handlers and
    // timers written as text; nothing is loaded from another origin, no plug-in runs, and
    // no other site may frame them (frame-ancestors, and X-Frame-Options for browsers
    // that know only that).
    std::string h =
        "Content-Security-Policy: default-src 'self'; script-src 'self' 'unsafe-inline' "
        "'unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src "
        "'none'; base-uri 'self'; frame-ancestors 'self'\r\n"
        "X-Frame-Options: SAMEORIGIN\r\nX-Content-Type-Options: nosniff\r\n";
    // Only the management port's host is the controller's own: the captive portal's
    // ports answer for whatever host a station asked for.
    if (st != nullptr && st->port == sslport)
        h += "Strict-Transport-Security: max-age=31536000\r\n";
    return h;
}

int statusLine(int sock, ServerThread* st, int code) {
    char line[128];
    snprintf(line, sizeof line, "%s %d %s %c%cCache-Control:no-cache%c%c", "HTTP/1.1", code,
             code == 200 ? "OK" : "No Content", '\r', '\n', '\r', '\n');
    std::string head = line + SecurityHeaders(st);
    int n = WriteStr(sock, st, head);
    if (n < 0)
        return n;
    if (st != nullptr)
        st->answered = 1;
    return PendingSession(sock, st) < 0 ? -1 : n;
}

int htmlStatusLine(int sock, ServerThread* st) {
    if (statusLine(sock, st, 200) == -1)
        return -1;
    return contentTypeCTSTRING(sock, st, "text", "html");
}

int pragmaCache(int sock, ServerThread* st) {
    static const char kBlock[] =
        "HTTP/1.1 200 OK \r\nCache-Control:private\r\nLast-Modified:Wed,15 Sep 2002 12:00:00 "
        "GMT\r\nExpires: Sun,12 Jan 2040 12:00:00 GMT\r\n";
    int n = WriteStr(sock, st, kBlock + SecurityHeaders(st));
    if (n < 0)
        return n;
    if (st != nullptr)
        st->answered = 1;
    return PendingSession(sock, st) < 0 ? -1 : n;
}

int cookieSessionHeader(ServerThread* st) {
    // A fresh value for the browser to present with its credentials; it names no session
    // (a session is made only after a successful check, under a new key).
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return -1;
    char value[40];
    for (int i = 0; i < 16; ++i)
        snprintf(value + 2 * i, 3, "%02x", bytes[i]);
    return WriteStr(st->sock, st, SessionCookieLine(st, value));
}

int cookieCapacity(ServerThread* st, int capacity) {
    char line[128];
    snprintf(line, sizeof line, "Set-Cookie: CAPACITY=%d; Path=/ems; SameSite=Strict%s\r\n",
             capacity, SecurePort(st->port) ? "; Secure" : "");
    return Write(st->sock, st, line, strlen(line));
}

int contentTypeCTSTRING(int sock, ServerThread* st, const char* type, const char* subtype) {
    char line[256];
    snprintf(line, sizeof line, "Content-Type: %.100s/%.100s\r\n", type, subtype);
    return Write(sock, st, line, strlen(line));
}

int contentLength(int sock, ServerThread* st, int length) {
    char line[64];
    snprintf(line, sizeof line, "Content-Length: %d\r\n\r\n", length);
    return Write(sock, st, line, strlen(line));
}

int pragmaNoCache(int sock, ServerThread* st) {
    return Write(sock, st, "Pragma: no-cache\r\n", 18);
}

int SendText(ServerThread* st, const std::string& text) {
    return WriteStr(st->sock, st, text);
}

int SendHtml(ServerThread* st, const char* page, size_t len, int first) {
    // Status line (with a pending session's cookie), type, length and page in one write:
    // the client is woken once, not once a line.
    std::string answer = "HTTP/1.1 200 OK \r\nCache-Control:no-cache\r\n" + SecurityHeaders(st) +
                         TakeSessionCookie(st);
    char line[128];
    snprintf(line, sizeof line, "Content-Type: text/html\r\nContent-Length: %zu\r\n\r\n", len);
    answer += line;
    answer.append(page, len);
    st->answered = 1;
    return SendText(st, answer) < 1 ? first : 0;
}

int SendHtml(ServerThread* st, const std::string& page, int first) {
    return SendHtml(st, page.data(), page.size(), first);
}

int SimpleAnswer(ServerThread* st, int code, const char* reason, const std::string& body,
                 const std::string& extra) {
    char line[160];
    snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\nCache-Control:no-cache\r\n", code, reason);
    std::string head = line + SecurityHeaders(st) + TakeSessionCookie(st) + extra;
    head +=
        "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    st->answered = 1;
    if (SendText(st, head) < 0)
        return -1;
    return body.empty() ? static_cast<int>(head.size()) : SendText(st, body);
}

std::string MessagePage(const std::string& message, const std::string& onLoad) {
    std::string body = "<body bgcolor=\"#EFEFEF\"";
    if (!onLoad.empty())
        body += " onLoad=\"" + onLoad + "\"";
    return "<html><head></head>" + body +
           "><p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<center><h3>" + message +
           "</h3></center></body></html>";
}

std::string ResultPage(const char* message, int seconds) {
    return MessagePage(message,
                       "setTimeout('history.back();', " + std::to_string(seconds) + "*1000);");
}

namespace {

const char kRenderedHeader[] =
    "HTTP/1.1 200 OK \r\nContent-Type:text/html\r\nTransfer-Encoding:chunked\r\n";

// The header block of a rendered page, with the cookie of a session admitted during the
// request; it goes out in one write with what follows it.
std::string RenderedHeader(CONTEXT_T* c) {
    ServerThread* st = c->stserv;
    std::string head = kRenderedHeader + SecurityHeaders(st) + TakeSessionCookie(st) + "\r\n";
    st->answered = 1;
    c->first = 1;
    return head;
}

}  // namespace

int writeCallback(void* context, const char* data, int length) {
    auto* c = static_cast<CONTEXT_T*>(context);
    if (c == nullptr || length <= 0)
        return length;
    if (c->buffer != nullptr) {
        BIO_write(c->buffer, data, length);
        return length;
    }
    if (c->stserv == nullptr)
        return length;
    // One chunk per piece; a failed write only means the page stops reaching the client.
    std::string chunk = c->first == 0 ? RenderedHeader(c) : std::string();
    char size[16];
    snprintf(size, sizeof size, "%x\r\n", static_cast<unsigned>(length));
    chunk += size;
    chunk.append(data, static_cast<size_t>(length));
    chunk += "\r\n";
    SendText(c->stserv, chunk);
    return length;
}

std::string PageBytes(CONTEXT_T* c, const char* data, int length) {
    std::string out = c->first == 0 ? RenderedHeader(c) : std::string();
    if (length > 0) {
        char size[16];
        snprintf(size, sizeof size, "%x\r\n", static_cast<unsigned>(length));
        out.reserve(out.size() + strlen(size) + static_cast<size_t>(length) + 7);
        out += size;
        out.append(data, static_cast<size_t>(length));
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

int writePage(void* context, const char* data, int length) {
    auto* c = static_cast<CONTEXT_T*>(context);
    if (c == nullptr)
        return 0;
    if (c->buffer != nullptr) {
        if (length > 0)
            BIO_write(c->buffer, data, length);
        return 0;
    }
    if (c->stserv == nullptr)
        return 0;
    // Header block, the page as one chunk and the last chunk: one write.
    SendText(c->stserv, PageBytes(c, data, length));
    return 0;
}

void AfterRequestLock::Run() {
    if (sock >= 0) {
        // A failed write only means the page did not reach the client.
        if (!out.empty())
            sslSend(sock, nullptr, out.data(), static_cast<int>(out.size()), 0);
        CloseConnection(sock);
        sock = -1;
    }
    out.clear();
    for (xmlDocPtr d : docs)
        xmlFreeDoc(d);
    docs.clear();
}

void FreeDocAfterLock(ServerThread* st, xmlDocPtr doc) {
    if (doc == nullptr)
        return;
    if (st != nullptr && st->after != nullptr)
        st->after->docs.push_back(doc);
    else
        xmlFreeDoc(doc);
}

int writeCallbackClose(void* context) {
    auto* c = static_cast<CONTEXT_T*>(context);
    if (c == nullptr || c->buffer != nullptr || c->stserv == nullptr)
        return 0;
    std::string end = c->first == 0 ? RenderedHeader(c) : std::string();
    SendText(c->stserv, end + "0\r\n\r\n");
    return 0;
}

void timeStamp(char* buffer, size_t size, const char* text) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    localtime_r(&now.tv_sec, &t);
    // Noon and the hours after it are PM; midnight is 12 AM.
    bool pm = t.tm_hour >= 12;
    t.tm_hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char when[32] = {0};
    asctime_r(&t, when);
    snprintf(buffer, size, "%s %.19s:%u %s\n", text != nullptr ? text : "", when,
             static_cast<unsigned>(now.tv_nsec / 1000000), pm ? "PM" : "AM");
}

void pausemsec(int seconds) {
    if (seconds > 0)
        sleep(static_cast<unsigned>(seconds));
}

FILE* Popen(const char* command) {
    return command != nullptr ? popen(command, "w") : nullptr;
}

int Pclose(FILE* stream) {
    return stream != nullptr ? pclose(stream) : -1;
}

int fileContent(const char* path, char** buffer, long* length) {
    int err = 0;
    char* data = nullptr;
    struct stat sb {};
    BIO* bio = BIO_new(BIO_s_file());
    if (bio == nullptr) {
        err = 1;
    } else if (BIO_read_filename(bio, path) <= 0) {
        err = 2;
    } else if (stat(path, &sb) != 0) {
        err = 3;
    } else if ((data = static_cast<char*>(calloc(1, static_cast<size_t>(sb.st_size) + 10240))) ==
               nullptr) {
        err = 4;
    } else {
        long got = 0;
        while (err == 0 && got < sb.st_size) {
            int n = BIO_read(bio, data + got, static_cast<int>(sb.st_size - got));
            if (n <= 0)
                err = 5;
            else
                got += n;
        }
        if (sb.st_size == 0)
            err = 5;
    }
    BIO_free(bio);
    if (err != 0) {
        free(data);
        WS_ERROR("fileContent: error=%d.", err);
        return 0;
    }
    *buffer = data;
    *length = static_cast<long>(sb.st_size);
    return 1;
}

int htmlPage(const char* tmpl, char* output, size_t size, CONF* params) {
    if (tmpl == nullptr || output == nullptr || size == 0) {
        WS_ERROR("htmlPage: error=%d.", 1);
        return 0;
    }
    size_t out = 0;
    auto put = [&](const char* s, size_t n) {
        if (out + n >= size)
            return false;
        memcpy(output + out, s, n);
        out += n;
        return true;
    };
    const char* p = tmpl;
    for (;;) {
        const char* mark = strchr(p, '^');
        if (mark == nullptr) {
            if (!put(p, strlen(p)))
                break;
            output[out] = '\0';
            return 1;
        }
        if (!put(p, static_cast<size_t>(mark - p)))
            break;
        const char* name = mark + 1;
        const char* close = strchr(name, '^');
        size_t len = close != nullptr ? static_cast<size_t>(close - name) : strlen(name);
        if (len > 50 || close == nullptr) {
            // Not a marker: the '^' is ordinary text.
            if (!put("^", 1))
                break;
            p = name;
            continue;
        }
        std::string key(name, len);
        const char* value =
            params != nullptr ? ConfString(params, "default", key.c_str()) : nullptr;
        if (value != nullptr && !put(value, strlen(value)))
            break;
        p = close + 1;
    }
    // The expansion does not fit the output.
    output[0] = '\0';
    WS_ERROR("htmlPage: error=%d.", 2);
    return 0;
}

}  // namespace Quor::Ws
