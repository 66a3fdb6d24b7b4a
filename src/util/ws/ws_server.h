// The web management server's shared types: the per-connection record, the listener
// record, URL-table rows, sessions, the server's enumerations, and the routines every
// handler uses (configuration lookups, locks, response writers).
#ifndef QUOR_WS_SERVER_H
#define QUOR_WS_SERVER_H

#include <netinet/in.h>
#include <openssl/conf.h>
#include <stdint.h>
#include <sys/select.h>

#include <condition_variable>
#include <string>
#include <vector>

#include "quor_debug.h"

namespace Quor::Ws {

// ---- enumerations ----
enum STATE { NEW = 200, AUTHORIZED = 201, AUTHENTICATED = 202, TIMEOUT = 203 };
enum CONTROLLER { MASTER = 1, SLAVE = 2, STANDALONE = 4, CLUSTER = 128 };
enum HTML { EMS = 200, MENU = 201, TOP = 202, WEBAUTH = 203 };
enum HTTP {
    OK = 200,
    CREATED = 201,
    ACCEPTED = 202,
    PARTIAL_INFORMATION = 203,
    NO_RESPONSE = 204,
    SEE_OTHER = 303
};
enum CPORTAL { ERR = 0, DISABLED = 200, VPN = 201, WEB = 202, VPNWEB = 203 };

// Port kinds of the listeners.
enum PortKind {
    KIND_HTTP = 0,
    KIND_SSL = 1,
    KIND_DNAT = 2,
    KIND_SSLDNAT = 3,
    KIND_CPLOGOFF = 4,
    KIND_OFFBOXDNAT = 5,
    KIND_OFFBOXSSLDNAT = 6
};

struct ServerThread;
struct CGI_T;
using Handler = int (*)(ServerThread*, CGI_T*);

// One operator session.  The key is the WSSESSION value the server handed out.
struct SESSION_T {
    char name[40];
    char username[40];
    char password[40];
    short groupNum;
    STATE state;
    long time;
};

struct WServerThread {
    int accept_socket = -1;
    int port = 0;
    int thread_cat = 0;
    int thread_nb = 0;
    int in_progress = 0;
    int (*cb)(ServerThread*) = nullptr;
    int state = 0;
};
using SRV_WTHRD = WServerThread;

// One connection (one request): zeroed before each accept.
struct ServerThread {
    sockaddr_in addr;
    int addrlen;
    int sock;
    int port;
    int scan_no;
    long time_in;
    int read_bytes;
    int get;
    int post;
    char* request;
    char* data;
    char* updata;
    int connection;
    int cnt_lgth;
    int upcnt_lgth;
    int want;
    int host_ix;
    int station_ix;
    int local_ix;
    int ctype_ix;
    int authorization;
    int authenticated;
    int styles, jscript, images, help, cab, jclass;
    int status;
    int cgibin;
    int other;
    int html;
    int cookie;
    int referer;
    int inserthref;
    char vlan_ip[20];
    char method[128];
    char context[128];
    char base[128];
    char url[1024];
    char cert_cn[128];
    char protocol[128];
    char sessionid[128];
    SESSION_T* sesp;
    // The header lines after the request line, in order (every one is indexed); each
    // points into buf.  An index of -1 means "none".
    std::vector<char*>* headers;
    CONF* lh;
    CONF* lhc;
    char* buf;
    char* xmlbuf;
    int xmlbuflen;
    // The request bytes as read (header block, body), NUL-terminated.
    std::string* text;
    SRV_WTHRD* wsrv;
    std::condition_variable* cpauth_cv;
    std::condition_variable* rbacauth_cv;
    const char* username;
    const char* password;
    uint32_t staip;
    uint16_t session_time, idle_time;
    std::condition_variable* wsWncSsid_cv;
    char ssid[64];
    // The session key the request carried, checked but not yet admitted to the table.
    SESSION_T key;
    // A session admitted during this request: its new WSSESSION value goes out with the
    // answer's first header block (statusLine).
    char newsession[40];
    // An answer whose status line has been written.
    int answered;
};
using SRV_THRD = ServerThread;

struct CGI_T {
    char name[40];
    const char* owner;
    int* port;
    Handler cgi;
};

// ---- process-wide values (start-up) ----
extern char* configFile;
extern CONF* lh_def;
extern int level;
extern char hostIpAddress[128];
extern int sslport, httpport, dnatport, ssldnatport, cplogoffport, offboxdnatport,
    offboxssldnatport;
extern int scaletestflag;
extern volatile int controllerIdx;
extern char offboxurl[256];
extern volatile int MsgRcvFlag;
extern int ctype;
extern int sesTimeout;

// ---- trace ----
extern TraceFlag_t WS_INIT_TRFLAG, WS_CFG_TRFLAG, WS_AUTH_TRFLAG, WS_DEBUG_TRFLAG;
extern const Error_t WebServerError;
int ws_qtrace_init();
int ws_qtrace_cleanup();
#define WS_TRACE(flag, ...)                         \
    do {                                            \
        if (mtrflag(&(flag), 0))                    \
            qtrace_uncond(&(flag), 0, __VA_ARGS__); \
    } while (0)
#define WS_ERROR(...) QError(&::Quor::Ws::WebServerError, 0, __VA_ARGS__)

// ---- configuration tables (ws_conf.cc) ----
// A lookup of section/name with the fallback to section "default"; null when absent.
const char* ConfString(CONF* conf, const char* section, const char* name);
// A decimal number; 0 when absent or not a number.
long ConfNumber(CONF* conf, const char* section, const char* name);
// An empty table (for request fields and cookies).
CONF* NewTable();
void FreeTable(CONF*& conf);
int lhInsert(CONF* lh, const char* section, const char* name, const char* value);
CONF_VALUE* lhPreInsert(CONF* lh, const char* section, const char* name, const char* value);
CONF_VALUE* new_section(CONF* conf, const char* section);
CONF_VALUE* get_section(CONF* conf, const char* section);
int isComment(const char* s);
// A request field (section "default" of lh), or null.
const char* Field(ServerThread* st, const char* name);

// ---- locks (ws_listener.cc) ----
constexpr int kLockCount = 38;
constexpr int SLOT_REQUEST = 1, SLOT_WORKERS = 6, SLOT_CGI = 7, SLOT_GENERAL = 8;
void thread_setup();
void cleanupThread();
void pthreads_locking_callback(int mode, int n, const char* file, int line);
void WsLock(int slot);
void WsUnlock(int slot);
struct SlotGuard {
    explicit SlotGuard(int s) : slot(s) { WsLock(slot); }
    ~SlotGuard() { WsUnlock(slot); }
    int slot;
};

int runHttpserver(int port, int (*handler)(ServerThread*), int in_caller);
int initHttpServer(int* sock, int port);
int threadspawn(SRV_WTHRD* wsrv, int in_caller);
int tcpIpAccept(int s, int* conn, sockaddr_in* peer, socklen_t* len, int slot);
int initSocket();
int KindOfPort(int port);
std::string ListenerPath(int port);

// ---- request reading (ws_request.cc) ----
int server(ServerThread* st);
int getHeaders(ServerThread* st);
int getAHeaders(ServerThread* st);
int getDelHeaders(ServerThread* st);
int getBHeaders(ServerThread* st);
int getParHeaders(ServerThread* st);
CONF* request2hash(char* text, ServerThread* st, const char* delimiters);
void urlDecode(char* text, int plus_flag);
void urlPlus2Sp(char* text);
int getHost(ServerThread* st, char* address, int* port);
int getStation(ServerThread* st, char* address, int* port);
int getLocalAddr(ServerThread* st, char* address, int* port);
const char* HeaderLine(ServerThread* st, int ix);
// Largest header block read, and the largest body kept and the one read and dropped.
constexpr size_t kHeaderCap = 16384;
constexpr int kBodyCap = 51200;
constexpr int kDroppedBodyCap = 16 * 1024 * 1024;

// ---- URL table and sessions (ws_urltable.cc, ws_session.cc) ----
int getCGI(CGI_T* row, ServerThread* st);
void copyCGI(const char* name, CGI_T* row, ServerThread* st);
int setCookie(ServerThread* st);
int emsAuthenticateMaster(ServerThread* st);
int emsAuthenticateUserStandAlone(ServerThread* st);
int do_Logout(ServerThread* st, CGI_T* row);
int deleteSess(ServerThread* st);
// Sessions: the bound session is a copy kept in the request record; these look up,
// admit and update the table under its lock.
bool SessionFind(const char* name, SESSION_T* out);
void SessionAdmit(ServerThread* st);
void SessionSetLevel(const char* name, short level);
size_t SessionCount();
constexpr size_t kMaxSessions = 256;

// ---- responses (ws_response.cc) ----
int statusLine(int sock, ServerThread* st, int code);
int pragmaCache(int sock, ServerThread* st);
int cookieSessionHeader(ServerThread* st);
int cookieCapacity(ServerThread* st, int capacity);
int contentTypeCTSTRING(int sock, ServerThread* st, const char* type, const char* subtype);
int contentLength(int sock, ServerThread* st, int length);
int pragmaNoCache(int sock, ServerThread* st);
int SendText(ServerThread* st, const std::string& text);
// A whole small answer: status line with its reason, optional extra header lines (each
// ending CRLF), Content-Type text/html, Content-Length and the body.
int SimpleAnswer(ServerThread* st, int code, const char* reason, const std::string& body,
                 const std::string& extra = "");
std::string ResultPage(const char* message, int seconds = 2);
int fileContent(const char* path, char** buffer, long* length);
int htmlPage(const char* tmpl, char* output, size_t size, CONF* params);
std::string SessionCookieLine(ServerThread* st, const char* value);

// ---- static content and service handlers (ws_content.cc) ----
int do_Init(ServerThread* st);
int do_Content(ServerThread* st, CGI_T* row);
int do_Default(ServerThread* st, CGI_T* row);
int do_Dwnload(ServerThread* st, CGI_T* row);
int do_MonitAvailability(ServerThread* st, CGI_T* row);
int do_Save(ServerThread* st, CGI_T* row);
int do_Resetstat(ServerThread* st, CGI_T* row);
int do_Timeout(ServerThread* st, CGI_T* row);
int do_authenticateUser(ServerThread* st, CGI_T* row);
int do_NotBuilt(ServerThread* st, CGI_T* row);
int putfileContent(const char* path, ServerThread* st);
void tct_add(ServerThread* st);
void tct_rm(ServerThread* st);
// Runs a script by path (no shell) and waits; its exit status, -1 when it did not run.
int RunScript(const char* sysPath);

// ---- SSL layer (ws_ssl.cc) ----
int sslSend(int s, sockaddr_in* to, const void* buf, int len, int flags);
int sslRecv(int s, sockaddr_in* from, void* buf, int len, int flags);
int doSSL(int sock, sockaddr_in* remote);
int server_ssl_close(ServerThread* st);
int SetCryptoParams(int server, long opt);
int GenKey(CONF* lh);
int pem2der(const char* b64, char** name, char** header, unsigned char** data, long* len);
void tolow(char* text);
void cleanupServer();

// ---- certificate requests and files (ws_cert.cc) ----
int getRequest(CONF* lh);
int fixData(int nid, int* type);
char* getCertFileName();
int getSubjectNameCert(const char* certfile, char* subject, int len);
constexpr int kMinKeyBits = 2048;

// ---- dispatchers and authentication (ws_auth.cc) ----
int authUser(ServerThread* st);
int validate_pass(ServerThread* st, const char* user, const char* password, int log);

// ---- privilege table (ws_privilege.cc) ----
int processLevels(ServerThread* st, const char* name, const char* action, char* document,
                  int length);

// ---- backend bridge, the part start-up needs (ws_backend.cc) ----
int kivInit();
void kivDestroy();
int do_getWNC_vars();

}  // namespace Quor::Ws

#endif
