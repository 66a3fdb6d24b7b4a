// Request reading and header parsing: one request per connection, read into memory with
// bounded sizes, the request line split, every header line indexed, and the query and
// form fields parsed into the request's name/value table.
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr int kReadChunk = 2048;

// Waits until the connection is readable: 10 seconds in all on the plain ports, the
// connection's 20-second receive time-out on the SSL port.
bool WaitReadable(ServerThread* st) {
    int ms = st->port == sslport ? 20000 : 10000;
    pollfd p = {st->sock, POLLIN, 0};
    for (;;) {
        int r = poll(&p, 1, ms);
        if (r > 0)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Reads once into out; the bytes read, 0 at the end or on failure.
int ReadSome(ServerThread* st, char* into, int room) {
    if (!WaitReadable(st))
        return 0;
    int n = sslRecv(st->sock, &st->addr, into, room, 0);
    return n > 0 ? n : 0;
}

void Answer(ServerThread* st, int code, const char* reason, const std::string& page = "") {
    if (!st->answered)
        SimpleAnswer(st, code, reason, page);
}

// A refusal with the connection's end announced, the rest of the request drained.
void Refuse(ServerThread* st, int code, const char* reason, long left) {
    if (!st->answered)
        SimpleAnswer(st, code, reason, "", "Connection: close\r\n");
    DrainRequest(st, left);
}

// The framing a header block announces, from its lines read by name without case.
struct Framing {
    int lengths = 0;         // Content-Length lines
    long length = -1;        // the value of the last one (at most kLengthCeiling)
    bool malformed = false;  // a length that is not a decimal number, a blank before a colon
    int codings = 0;         // Transfer-Encoding lines
    std::string coding;      // the last one's value
};

// Lengths past this are all alike (refused as too large); it keeps the arithmetic in range.
constexpr long kLengthCeiling = 1L << 40;

// A header value without its leading and trailing blanks.
std::string Trimmed(const char* p, size_t n) {
    size_t a = 0;
    while (a < n && (p[a] == ' ' || p[a] == '\t'))
        ++a;
    while (n > a && (p[n - 1] == ' ' || p[n - 1] == '\t'))
        --n;
    return std::string(p + a, n - a);
}

// head: the header block without its closing blank line; the request line is skipped.
Framing ReadFraming(const std::string& head) {
    Framing f;
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at < head.size()) {
        size_t from = at + 2;
        size_t end = head.find("\r\n", from);
        if (end == std::string::npos)
            end = head.size();
        at = end;
        const void* found = memchr(head.data() + from, ':', end - from);
        if (found == nullptr)
            continue;
        size_t colon = static_cast<size_t>(static_cast<const char*>(found) - head.data());
        size_t nameEnd = colon;
        while (nameEnd > from && (head[nameEnd - 1] == ' ' || head[nameEnd - 1] == '\t'))
            --nameEnd;
        std::string name = head.substr(from, nameEnd - from);
        bool isLength = strcasecmp(name.c_str(), "content-length") == 0;
        bool isCoding = strcasecmp(name.c_str(), "transfer-encoding") == 0;
        if (!isLength && !isCoding)
            continue;
        if (nameEnd != colon)
            f.malformed = true;
        std::string value = Trimmed(head.data() + colon + 1, end - colon - 1);
        if (isCoding) {
            ++f.codings;
            f.coding = value;
            continue;
        }
        ++f.lengths;
        long n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') {
                f.malformed = true;
                break;
            }
            n = n >= kLengthCeiling / 10 ? kLengthCeiling : n * 10 + (c - '0');
        }
        f.malformed = f.malformed || value.empty();
        f.length = n;
    }
    return f;
}

// A body in the chunked coding: read on until its last chunk, then the buffered text
// becomes the header block and the decoded body, as though it had come with a
// Content-Length.  0 after a refusal (answered) or when the client went away.
int ReadChunkedBody(ServerThread* st, size_t headEnd) {
    std::string& t = *st->text;
    size_t from = headEnd + 4;
    std::string body;
    ChunkedDecoder decoder(kBodyCap, kChunkedRawCap);
    char chunk[kReadChunk];
    const char* piece = t.data() + from;
    size_t n = t.size() - from;
    for (;;) {
        size_t used = 0;
        ChunkedResult r = decoder.Feed(piece, n, &body, &used);
        if (r == ChunkedResult::Done)
            break;
        if (r == ChunkedResult::TooLarge) {
            Refuse(st, 413, "Payload Too Large", -1);
            return 0;
        }
        if (r == ChunkedResult::Bad) {
            Refuse(st, 400, "Bad Request", -1);
            return 0;
        }
        int got = ReadSome(st, chunk, sizeof chunk);
        if (got <= 0) {
            // The client ended (or stopped) before the last chunk.
            Answer(st, 400, "Bad Request");
            return 0;
        }
        piece = chunk;
        n = static_cast<size_t>(got);
    }
    t.resize(from);
    t += body;
    st->cnt_lgth = static_cast<int>(body.size());
    st->want = 0;
    st->read_bytes = static_cast<int>(t.size());
    return 1;
}

}  // namespace

// The client's remaining bytes of a request answered before its body was read (a
// refusal, a script that ended first) are read and dropped (at most `left` when known, else until
// the client ends; bounded in bytes and time), so closing with unread bytes does not reset the
// connection and destroy the answer on its way.
void DrainRequest(ServerThread* st, long left) {
    constexpr long kDrainCap = 2L * kDroppedBodyCap;
    char chunk[kReadChunk];
    long limit = left >= 0 && left < kDrainCap ? left : kDrainCap;
    time_t until = time(nullptr) + 10;
    for (long got = 0; got < limit && time(nullptr) < until;) {
        long room = limit - got < kReadChunk ? limit - got : kReadChunk;
        int n = ReadSome(st, chunk, static_cast<int>(room));
        if (n <= 0)
            break;
        got += n;
    }
}

const char* HeaderLine(ServerThread* st, int ix) {
    if (st == nullptr || st->headers == nullptr || ix < 0 ||
        static_cast<size_t>(ix) >= st->headers->size())
        return nullptr;
    return (*st->headers)[ix];
}

void urlPlus2Sp(char* text) {
    for (; text != nullptr && *text; ++text)
        if (*text == '+')
            *text = ' ';
}

void urlDecode(char* text, int plus_flag) {
    if (text == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error urlDecode.");
        return;
    }
    int decoded = 0;
    unsigned last = 1;
    char* out = text;
    for (char* in = text; *in;) {
        if (in[0] == '%' && isxdigit(static_cast<unsigned char>(in[1])) &&
            isxdigit(static_cast<unsigned char>(in[2]))) {
            unsigned v = 0;
            sscanf(in + 1, "%2X", &v);
            last = v;
            ++decoded;
            if (v == 0) {
                *out = '\0';
                return;
            }
            *out++ = static_cast<char>(v);
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    if (decoded > 0 && last != 0 && plus_flag == 1) {
        char* eq = strchr(text, '=');
        if (eq != nullptr)
            urlPlus2Sp(eq);
    }
}

// The pairs of text, cut at the delimiters and split at the first '=' of each piece;
// values are taken as they are (no quoting, comment or variable rules), '+' becomes a
// blank and percent escapes are decoded, except for the fields that carry encoded
// values of their own.
CONF* request2hash(char* text, ServerThread*, const char* delimiters) {
    CONF* conf = NewTable();
    if (conf == nullptr) {
        WS_ERROR("request2hash: error=%d.", 1);
        return nullptr;
    }
    if (new_section(conf, "default") == nullptr) {
        FreeTable(conf);
        WS_ERROR("request2hash: error=%d.", 2);
        return nullptr;
    }
    char* save = nullptr;
    for (char* piece = strtok_r(text, delimiters, &save); piece != nullptr;
         piece = strtok_r(nullptr, delimiters, &save)) {
        char* eq = strchr(piece, '=');
        if (eq == nullptr)
            continue;
        *eq = '\0';
        char* name = piece;
        char* value = eq + 1;
        while (*name == ' ')
            ++name;
        if (*name == '\0')
            continue;
        static const char* const kKeepPlus[] = {"refresh", "passtoken", "CLUSTERSESSION",
                                                "tableentry", "branchtotable"};
        bool keep = false;
        for (const char* k : kKeepPlus)
            keep = keep || strncmp(name, k, strlen(k)) == 0;
        if (!keep) {
            urlPlus2Sp(value);
            if (strncmp(name, "rowselection", 12) != 0) {
                // A value with an escaped NUL would be kept cut at it and stored as if
                // whole: the request is refused instead.
                if (strstr(value, "%00") != nullptr) {
                    FreeTable(conf);
                    WS_ERROR("request2hash: the value of %.64s holds a NUL byte.", name);
                    return nullptr;
                }
                urlDecode(value, 0);
            }
        }
        if (!lhInsert(conf, "default", name, value)) {
            FreeTable(conf);
            WS_ERROR("request2hash: error=%d.", 0);
            return nullptr;
        }
    }
    return conf;
}

int getDelHeaders(ServerThread* st) {
    std::string& t = *st->text;
    if (t.size() < 4)
        return 0;
    size_t end = t.find("\r\n\r\n");
    if (end == std::string::npos)
        return 0;
    st->buf = t.data();
    std::string head = t.substr(0, end);
    // The length is read from the Content-Length line alone, as a checked decimal number;
    // framing that can be read two ways is refused.
    Framing f = ReadFraming(head);
    st->framing = 0;
    if (f.codings == 1 && strcasecmp(f.coding.c_str(), "chunked") != 0)
        st->framing = 501;
    else if (f.malformed || f.lengths > 1 || f.codings > 1 || (f.lengths > 0 && f.codings > 0))
        st->framing = 400;
    if (st->framing == 0 && f.lengths == 1) {
        long n = f.length > kDroppedBodyCap ? kDroppedBodyCap + 1L : f.length;
        st->cnt_lgth = static_cast<int>(n);
        st->want = static_cast<int>(static_cast<long>(end + 4) + n - static_cast<long>(t.size()));
        st->read_bytes = static_cast<int>(t.size());
    }
    st->chunked = st->framing == 0 && f.codings > 0;
    if (t.compare(0, 3, "GET") == 0)
        st->get = 1;
    else if (t.compare(0, 4, "POST") == 0)
        st->post = 1;
    if (head.find("multipart/form-data") != std::string::npos && st->cnt_lgth > kBodyCap)
        st->ctype_ix = -1;
    if (head.find("/cgi-bin/") != std::string::npos && st->post)
        st->cgibin = 1;
    return 1;
}

int getAHeaders(ServerThread* st) {
    st->request = nullptr;
    st->data = nullptr;
    st->post = st->framing = st->chunked = 0;
    st->connection = st->cnt_lgth = st->host_ix = st->referer = -1;
    std::string& t = *st->text;
    char chunk[kReadChunk];
    while (!getDelHeaders(st)) {
        if (t.size() > kHeaderCap) {
            Answer(st, 431, "Request Header Fields Too Large");
            return 0;
        }
        int n = ReadSome(st, chunk, sizeof chunk);
        if (n <= 0)
            return 0;
        t.append(chunk, static_cast<size_t>(n));
    }
    size_t headEnd = t.find("\r\n\r\n");
    if (headEnd > kHeaderCap) {
        Answer(st, 431, "Request Header Fields Too Large");
        return 0;
    }
    if (st->framing != 0) {
        // Only the chunked coding alone is read, and never together with a Content-Length:
        // framing the server does not take is refused, not parsed as fields.
        if (st->framing == 501)
            Refuse(st, 501, "Not Implemented", -1);
        else
            Refuse(st, 400, "Bad Request", -1);
        return 0;
    }
    if (st->chunked && !ReadChunkedBody(st, headEnd))
        return 0;
    if (st->cnt_lgth < -1) {
        Refuse(st, 413, "Payload Too Large", -1);
        return 0;
    }
    if ((st->cnt_lgth > kBodyCap && st->ctype_ix != -1) ||
        (st->ctype_ix == -1 && st->cnt_lgth > kDroppedBodyCap)) {
        Refuse(st, 413, "Payload Too Large", st->want);
        return 0;
    }
    if (st->post && !st->cgibin && st->want > 0) {
        // The body: kept when it fits the limit, else read and dropped.
        bool keep = st->ctype_ix != -1;
        int left = st->want;
        while (left > 0) {
            int n = ReadSome(st, chunk, left < kReadChunk ? left : kReadChunk);
            if (n <= 0)
                return 0;
            if (keep)
                t.append(chunk, static_cast<size_t>(n));
            left -= n;
        }
    } else if (st->want < 0 && st->cnt_lgth >= 0) {
        // More than announced came with the header block: cut to the announced body.
        size_t end = t.find("\r\n\r\n") + 4;
        t.resize(end + static_cast<size_t>(st->cnt_lgth));
    }
    t.append(5, '\0');
    t.resize(t.size() - 5);
    st->buf = t.data();
    return 1;
}

int getParHeaders(ServerThread* st) {
    char path[1025] = {0};
    if (st->request == nullptr || sscanf(st->request, "%127[^ ] %1024[^ ] %127[^ \r\n]", st->method,
                                         path, st->protocol) != 3) {
        WS_ERROR("getParHeaders: error=%d.", 1);
        return 0;
    }
    st->context[0] = st->url[0] = st->base[0] = '\0';
    if (strcmp(path, "/") == 0) {
        strcpy(st->context, "default");
        strcpy(st->url, "default");
        strcpy(st->base, "default");
        return 1;
    }
    int got = sscanf(path, "/%127[^/]/%1023[^ ]", st->context, st->url);
    if (got < 1) {
        WS_ERROR("getParHeaders: error=%d.", 1);
        return 0;
    }
    if (got == 1) {
        // "/ems" or "/ems/": the application's start page.
        strcpy(st->url, "default");
        strcpy(st->base, "default");
    } else {
        char slash[2];
        if (sscanf(path, "/%*127[^/=]/%*1023[^/=]%1[/]", slash) == 1)
            sscanf(path, "/%*127[^/]/%127[^/]", st->base);
    }
    const char* b = st->base;
    const char* u = st->url;
    if (strncmp(b, "Styles", 6) == 0 || strncmp(u, "cgi-bin/Styles", 14) == 0)
        st->styles = 1;
    else if (strncmp(b, "Jscrip", 6) == 0 || strncmp(u, "cgi-bin/Jscrip", 14) == 0)
        st->jscript = 1;
    else if (strncmp(b, "Image", 5) == 0 || strncmp(u, "Help/Images", 11) == 0)
        st->images = 1;
    else if (strncmp(b, "Help", 4) == 0)
        st->help = 1;
    else if (strncmp(b, "Active", 6) == 0 || strncmp(u, "cgi-bin/Active", 14) == 0)
        st->cab = 1;
    else if (strncmp(b, "Applets", 7) == 0 || strncmp(u, "cgi-bin/Applets", 15) == 0)
        st->jclass = 1;
    else if (strncmp(b, "cgi-bin", 7) != 0)
        st->other = 1;
    else
        st->cgibin = 1;
    return 1;
}

int getBHeaders(ServerThread* st) {
    std::string& t = *st->text;
    st->buf = t.data();
    size_t end = t.find("\r\n\r\n");
    if (end == std::string::npos) {
        WS_ERROR("getBHeaders: error=%d.", 1);
        return 0;
    }
    st->data = st->buf + end;
    if (t.compare(0, 5, "POST ") != 0 && t.compare(0, 4, "GET ") != 0 &&
        t.compare(0, 9, "HTTP/1.1 ") != 0) {
        WS_ERROR("getBHeaders: error=%d.", 1);
        return 0;
    }
    // The header block becomes NUL-separated lines (the body stays as it came).
    std::vector<char*>& h = *st->headers;
    h.clear();
    char* p = st->buf;
    char* stop = st->data;
    *stop = '\0';
    char* line_end = strstr(p, "\r\n");
    if (line_end == nullptr)
        line_end = stop;
    *line_end = '\0';
    st->request = p;
    if (!getParHeaders(st)) {
        WS_ERROR("getBHeaders: error=%d.", 3);
        return 0;
    }
    bool typed = false;
    for (p = line_end < stop ? line_end + 2 : stop; p < stop;) {
        char* e = strstr(p, "\r\n");
        if (e == nullptr)
            e = stop;
        *e = '\0';
        int i = static_cast<int>(h.size());
        h.push_back(p);
        char low[128];
        snprintf(low, sizeof low, "%s", p);
        tolow(low);
        char c = 0;
        if (sscanf(low, "content-length%c", &c) == 1 && c == ':') {
            // Its value was read with the framing (getDelHeaders).
        } else if (!typed && st->ctype_ix != -1 && setContentType(st, i)) {
            typed = true;  // the first Content-Type line counts
        } else if (sscanf(p, "Authorization%c", &c) == 1 && c == ':' &&
                   strstr(p, "Basic") != nullptr) {
            st->authorization = i;
        } else if (sscanf(low, "host%c", &c) == 1 && c == ':') {
            st->host_ix = i;
        } else if (sscanf(low, "referer%c", &c) == 1 && c == ':') {
            st->referer = i;
        } else if (sscanf(low, "station%c", &c) == 1 && c == ':') {
            st->station_ix = i;
        } else if (sscanf(low, "localaddr%c", &c) == 1 && c == ':') {
            st->local_ix = i;
        } else if (strncmp(p, "cookie:", 7) == 0 || strncmp(p, "Cookie:", 7) == 0) {
            st->cookie = i;
        }
        p = e < stop ? e + 2 : stop;
    }
    // The query string (after '?'), then the form body of a POST.
    char query[1024];
    snprintf(query, sizeof query, "%s", st->url);
    char* q = strchr(query, '?');
    CONF* T = request2hash(q != nullptr ? q + 1 : query + strlen(query), st, " ,\t\n&?");
    if (T == nullptr) {
        WS_ERROR("getBHeaders: error=%d.", 0);
        return 0;
    }
    char* body = st->data + 4;
    if (st->post && body <= st->buf + t.size()) {
        bool redirectPort = st->port == dnatport || st->port == ssldnatport ||
                            st->port == offboxdnatport || st->port == offboxssldnatport;
        if (st->cgibin && !redirectPort) {
            FreeTable(T);
            st->lh = nullptr;
        } else {
            std::string form(body);
            CONF* B = request2hash(form.data(), st, " ,\t\n&?");
            if (B == nullptr) {
                FreeTable(T);
                WS_ERROR("getBHeaders: error=%d.", 5);
                return 0;
            }
            CONF_VALUE* sect = get_section(T, "default");
            if (sect == nullptr) {
                FreeTable(T);
                FreeTable(B);
                WS_ERROR("getBHeaders: error=%d.", 6);
                return 0;
            }
            auto* list = reinterpret_cast<STACK_OF(CONF_VALUE)*>(sect->value);
            for (int k = 0; k < sk_CONF_VALUE_num(list); ++k) {
                CONF_VALUE* v = sk_CONF_VALUE_value(list, k);
                if (v == nullptr || !lhInsert(B, "default", v->name, v->value)) {
                    FreeTable(T);
                    FreeTable(B);
                    WS_ERROR("getBHeaders: error=%d.", 7);
                    return 0;
                }
            }
            FreeTable(T);
            st->lh = B;
        }
    } else {
        st->lh = T;
    }
    // Only the server sends a request down the bridge's direct path: the client's own
    // directcmd counts as none.
    if (st->lh != nullptr)
        lhInsert(st->lh, "default", "directcmd", "no");
    setCookie(st);
    return 1;
}

int getHeaders(ServerThread* st) {
    if (getAHeaders(st) <= 0) {
        WS_ERROR("getHeaders: error=%d.", 1);
        return 0;
    }
    if (!getBHeaders(st)) {
        WS_ERROR("getHeaders: error=%d.", 2);
        return 0;
    }
    return 1;
}

namespace {

int ReadAddress(const char* line, const char* name, const char* charset, char* address, int* port) {
    if (line == nullptr || address == nullptr || port == nullptr)
        return 0;
    char low[256];
    snprintf(low, sizeof low, "%s\r\n", line);
    tolow(low);
    char f1[96], f2[96];
    snprintf(f1, sizeof f1, "%s%%*c%%*[ ]%%127[%s]:%%d", name, charset);
    snprintf(f2, sizeof f2, "%s%%*c%%*[ ]%%127[%s]", name, charset);
    *port = 0;
    if (sscanf(low, f1, address, port) == 2)
        return 1;
    return sscanf(low, f2, address) == 1 ? 1 : 0;
}

}  // namespace

int getHost(ServerThread* st, char* address, int* port) {
    return ReadAddress(HeaderLine(st, st->host_ix), "host", "a-zA-Z0-9./-", address, port);
}

int getStation(ServerThread* st, char* address, int* port) {
    return ReadAddress(HeaderLine(st, st->station_ix), "station", "a-zA-Z0-9./", address, port);
}

int getLocalAddr(ServerThread* st, char* address, int* port) {
    return ReadAddress(HeaderLine(st, st->local_ix), "localaddr", "a-zA-Z0-9./", address, port);
}

namespace {

// A login check asked for before its failures allow it: 429 with the seconds to wait.
bool AnswerLoginLater(ServerThread* st, int seconds) {
    char page[320];
    snprintf(page, sizeof page,
             "<!DOCTYPE html><html><head><title>Too Many Sign-ons</title></head><body><h3>Too "
             "many failed sign-ons for this user or from this address.</h3><p>Try again in %d "
             "second%s.</p></body></html>",
             seconds, seconds == 1 ? "" : "s");
    st->newsession[0] = '\0';
    return SimpleAnswer(st, 429, "Too Many Requests", page,
                        "Retry-After: " + std::to_string(seconds) + "\r\n") >= 0;
}

}  // namespace

int server(ServerThread* st) {
    std::string text;
    std::vector<char*> headers;
    AfterRequestLock after;
    st->text = &text;
    st->headers = &headers;
    st->after = &after;
    st->station_ix = st->local_ix = st->cookie = st->authorization = st->referer = st->host_ix = -1;
    memset(st->addr.sin_zero, 0, sizeof st->addr.sin_zero);
    int err = 0;
    if (st->port == sslport && (!do_Init(st) || !doSSL(st->sock, &st->addr))) {
        err = 1;
    } else if (getAHeaders(st) <= 0) {
        // A silent or vanished client, or a request refused for its size (answered).
        WS_ERROR("getHeaders: error=%d.", 1);
        err = 5;
    } else if (!getBHeaders(st)) {
        WS_ERROR("getHeaders: error=%d.", 2);
        err = 5;
        Answer(st, 400, "Bad Request");
    } else {
        // A login check to come is made only when its user's and address's failures
        // allow it now; else the client is told at once when to ask again.
        const char* user = nullptr;
        if (st->sesp != nullptr && st->sesp->state != AUTHENTICATED)
            user = st->sesp->username;
        else if (strncmp(st->url, "remlogin", 8) == 0 && (st->url[8] == '\0' || st->url[8] == '?'))
            user = Field(st, "username");
        std::optional<LoginSlot> login;
        if (user != nullptr && *user != '\0')
            login.emplace(user, LoginAddress(st).c_str());
        CGI_T row{};
        if (login && login->RetryAfter() > 0) {
            if (!AnswerLoginLater(st, login->RetryAfter()))
                err = 11;
        } else if (!getCGI(&row, st)) {
            err = 6;
            Answer(st, 404, "Not Found");
        } else if (row.cgi == do_Content || row.cgi == do_MonitAvailability) {
            if (!row.cgi(st, &row))
                err = 8;
        } else {
            if (!RunLockedHandler(st, &row))
                err = 10;
            after.Run();
        }
        // Whatever the handler made of the request, the client gets a complete answer.
        if (err != 0)
            Answer(st, 404, "Not Found", ResultPage("The page is not available."));
        else
            Answer(st, 204, "No Content");
    }
    if (err != 0)
        WS_ERROR("server: error=%d.", err);
    FreeTable(st->lh);
    FreeTable(st->lhc);
    server_ssl_close(st);
    st->text = nullptr;
    st->headers = nullptr;
    after.Run();
    st->after = nullptr;
    return err == 0 ? 1 : 0;
}

}  // namespace Quor::Ws
