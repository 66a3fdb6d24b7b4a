// The web management server's shared types: the per-connection record, the listener
// record, URL-table rows, sessions, the server's enumerations, and the routines every
// handler uses (configuration lookups, locks, response writers).
#ifndef QUOR_WS_SERVER_H
#define QUOR_WS_SERVER_H

#include <libxml/xpath.h>
#include <libxslt/xsltInternals.h>
#include <netinet/in.h>
#include <openssl/conf.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/select.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <vector>

#include "nms/nms_registry.h"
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
struct AfterRequestLock;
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
    // The credentials a check to the security manager is waiting on (its answer names them).
    const char* username;
    const char* password;
    // The privilege level of the last successful check.
    int authlevel;
    // The last credential check could not be asked (the security manager cannot be
    // reached): its "no" is no refusal of the password.
    int signon_unasked;
    uint32_t staip;
    uint16_t session_time, idle_time;
    // Set by the captive-portal dispatcher once the answer this record waits for came.
    int cp_answered;
    std::condition_variable* wsWncSsid_cv;
    char ssid[64];
    // The session key the request carried, checked but not yet admitted to the table.
    SESSION_T key;
    // A session admitted during this request: its new WSSESSION value goes out with the
    // answer's first header block (statusLine).
    char newsession[40];
    // An answer whose status line has been written.
    int answered;
    // Set by getDelHeaders: the status a request framed two ways or not as the server
    // reads it is refused with (0: none), and a body in the chunked coding.
    int framing;
    int chunked;
    // What a locked handler leaves for after the request lock (null: done in place).
    AfterRequestLock* after;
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
// Set by the mailbox thread from the agent's answers, read by the start-up handshake and
// the requests.
extern std::atomic<int> controllerIdx;
extern char offboxurl[256];
extern std::atomic<int> MsgRcvFlag;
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

// The attributes of the server's threads: the lowest real-time priority where the process
// may use it (false when attr could not take it).
bool RealtimeAttr(pthread_attr_t* attr);
// pthread_create with attr, at the default policy (and *fifo false) when the process has no
// right to a real-time one; 0 or the error number.
int CreateServerThread(pthread_t* t, pthread_attr_t* attr, bool* fifo, void* (*fn)(void*),
                       void* arg);
int runHttpserver(int port, int (*handler)(ServerThread*), int in_caller);
int initHttpServer(int* sock, int port);
int threadspawn(SRV_WTHRD* wsrv, int in_caller);
int tcpIpAccept(int s, int* conn, sockaddr_in* peer, socklen_t* len, int slot);
int initSocket();
// Diagnostics, not on the request path.
int hostArrayIp(const char* text, unsigned char out[4]);
void printSockOptions(int s);
int KindOfPort(int port);
std::string ListenerPath(int port);

// ---- request reading (ws_request.cc) ----
int server(ServerThread* st);
// Runs row's handler under the request lock on the locked handlers' thread and returns its
// result (ws_handler_thread.cc).
int RunLockedHandler(ServerThread* st, CGI_T* row);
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
// Reads and drops what is left of a request's body (at most left bytes when left is not
// negative; bounded in bytes and time) once its answer went out before the body was read,
// so that closing with unread bytes does not reset the connection and lose the answer.
void DrainRequest(ServerThread* st, long left);
// Largest header block read, and the largest body kept and the one read and dropped.
constexpr size_t kHeaderCap = 16384;
constexpr int kBodyCap = 51200;
constexpr int kDroppedBodyCap = 16 * 1024 * 1024;
// The most raw bytes (chunk framing, extensions and trailer lines with the data) read
// for a chunked body whose decoded bytes are capped at kBodyCap.
constexpr size_t kChunkedRawCap = 2 * static_cast<size_t>(kBodyCap) + 4096;
// A body in the chunked transfer coding, from offset from of in: Done with the decoded
// body and *end just past the last chunk's trailer, More when the framing is not complete
// yet, TooLarge when the decoded body would pass limit, Bad for framing that is not chunked.
enum class ChunkedResult { Done, More, TooLarge, Bad };
// The same decoding fed piece by piece as the bytes come, each byte looked at once: Feed
// appends the decoded data to *body and sets *used to the bytes of the piece it took (on
// Done, what follows the body is not taken).  TooLarge also when the raw bytes pass
// rawLimit.
class ChunkedDecoder {
  public:
    ChunkedDecoder(size_t limit, size_t rawLimit);
    ChunkedResult Feed(const char* p, size_t n, std::string* body, size_t* used);

  private:
    enum class State { Size, Data, DataCr, DataLf, Trailer, Done };
    ChunkedResult SizeLine();
    size_t limit_, rawLimit_;
    State state_ = State::Size;
    std::string line_;
    size_t left_ = 0, decoded_ = 0, raw_ = 0;
};
ChunkedResult DecodeChunked(const std::string& in, size_t from, size_t limit, std::string* body,
                            size_t* end);

// ---- failed logins (ws_login_delay.cc) ----
// Leave to make a login check of the user from the address, held while the request is
// served: RetryAfter() is 0 when the check may be made now, else the seconds after which
// to ask again (the delay the failures earned has not passed, or checks of that name or
// address are already in progress).  LoginOutcome counts a failure, or clears both
// counts on a success.
class LoginSlot {
  public:
    LoginSlot(const char* user, const char* address);
    ~LoginSlot();
    LoginSlot(const LoginSlot&) = delete;
    LoginSlot& operator=(const LoginSlot&) = delete;
    int RetryAfter() const { return retryAfter_; }

  private:
    std::string user_, address_;
    bool held_ = false;
    int retryAfter_ = 0;
};
void LoginOutcome(const char* user, const char* address, bool ok);
// The client's address as the login lines name it (dotted, or "unknown").
std::string LoginAddress(ServerThread* st);

// ---- secret fields (ws_secrets.cc) ----
// True when the module holds secret fields and the request's session is below the
// module's change level: its replies are then read with BlankSecrets applied.
bool SecretsHidden(ServerThread* st, const char* module);
// Empties the values of the module's secret fields in a reply document's text.
void BlankSecrets(const char* module, std::string& reply);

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
// The status line 200 of a page with its type, text/html: under nosniff a browser shows
// an answer that names no type as plain text.
int htmlStatusLine(int sock, ServerThread* st);
int pragmaCache(int sock, ServerThread* st);
int cookieSessionHeader(ServerThread* st);
int cookieCapacity(ServerThread* st, int capacity);
int contentTypeCTSTRING(int sock, ServerThread* st, const char* type, const char* subtype);
int contentLength(int sock, ServerThread* st, int length);
int pragmaNoCache(int sock, ServerThread* st);
int SendText(ServerThread* st, const std::string& text);
// Status 200, Content-Type text/html, Content-Length and the page, written at once: 0, or
// first when the answer could not be written.
int SendHtml(ServerThread* st, const char* page, size_t len, int first);
int SendHtml(ServerThread* st, const std::string& page, int first);
// A whole small answer: status line with its reason, optional extra header lines (each
// ending CRLF), Content-Type text/html, Content-Length and the body.
int SimpleAnswer(ServerThread* st, int code, const char* reason, const std::string& body,
                 const std::string& extra = "");
// The short page of one message, centred on the pages' grey; onLoad, when given, is the
// script the page runs once it is shown (going back, closing its window).
std::string MessagePage(const std::string& message, const std::string& onLoad = "");
// The message page that goes back to the page before after the given seconds.
std::string ResultPage(const char* message, int seconds = 2);
int fileContent(const char* path, char** buffer, long* length);
int htmlPage(const char* tmpl, char* output, size_t size, CONF* params);
std::string SessionCookieLine(ServerThread* st, const char* value);
// The header lines every answer carries after its status line (each ending CRLF): what
// the browser may frame, load and run for the page, that it takes the answer's type as
// given, and on the management TLS port that it keeps to HTTPS.
std::string SecurityHeaders(const ServerThread* st);

// The output of one rendering: into the memory sink when set, else to the connection as a
// chunked page, its header block before the first piece.
struct CONTEXT_T {
    int first;
    BIO* buffer;
    int len;
    ServerThread* stserv;
};
using context_t = CONTEXT_T;
int writeCallback(void* context, const char* data, int length);
// Ends a chunked page (the header block too when nothing was written); nothing for a
// memory sink.  The close function of the output buffer.
int writeCallbackClose(void* context);
// A whole rendered page: into the memory sink, or to the connection in one write as the
// header block (unless already sent), the page as one chunk and the last chunk.
int writePage(void* context, const char* data, int length);
// The bytes writePage sends: the header block (unless already sent), the page as one chunk
// and the last chunk.
std::string PageBytes(CONTEXT_T* context, const char* data, int length);

// The end of a locked handler's answer, which touches nothing shared: the rendered page's
// bytes with the connection they go to (then closed), and the documents to free.  The
// request reader runs it once the request lock is released, so that the next handler
// does not wait for the write and the frees.
struct AfterRequestLock {
    int sock = -1;
    std::string out;
    std::vector<xmlDocPtr> docs;
    ~AfterRequestLock() { Run(); }
    void Run();
};
// Frees doc now, or after the request lock when the handler's request defers its frees.
void FreeDocAfterLock(ServerThread* st, xmlDocPtr doc);

// "text Mmm dd hh:mm:ss:msec AM" with the hour on a 12-hour clock.
void timeStamp(char* buffer, size_t size, const char* text);
void pausemsec(int seconds);
FILE* Popen(const char* command);
int Pclose(FILE* stream);

// ---- static content and service handlers (ws_content.cc) ----
int do_Init(ServerThread* st);
int do_Content(ServerThread* st, CGI_T* row);
int do_Default(ServerThread* st, CGI_T* row);
// The plain-HTTP port's answer to every request but the probe and the root: the same path
// over HTTPS (301), without asking for credentials or setting a cookie.
int do_TlsRedirect(ServerThread* st, CGI_T* row);
int do_Dwnload(ServerThread* st, CGI_T* row);
int do_MonitAvailability(ServerThread* st, CGI_T* row);
int do_Save(ServerThread* st, CGI_T* row);
int do_Resetstat(ServerThread* st, CGI_T* row);
int do_Timeout(ServerThread* st, CGI_T* row);
int do_authenticateUser(ServerThread* st, CGI_T* row);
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
// Shuts a connection's reading down and closes it.
void CloseConnection(int sock);
int SetCryptoParams(int server, long opt);
int GenKey(CONF* lh);
int pem2der(const char* b64, char** name, char** header, unsigned char** data, long* len);
void tolow(char* text);
void cleanupServer();
void clean_ssl();
SSL_CTX* BuildCTX(int server, int verify, long opt);
// The TLS handle kept in a peer address's spare bytes; none on every connection of this
// server, whose TLS ends in the front end.
SSL* TlsHandle(const sockaddr_in* addr);
void SetTlsHandle(sockaddr_in* addr, SSL* ssl);
// The TLS session's user record: attached when a session is made, freed with it.
void newSession(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl, void* argp);
void freeSession(void* parent, void* ptr, CRYPTO_EX_DATA* ad, int idx, long argl, void* argp);
int RegisterSessionHooks();
SESSION_T* getExData(ServerThread* st);
int ReadSSL(int s, sockaddr_in* from, void* buf, int len);
int WriteSSL(int s, sockaddr_in* to, const void* buf, int len);
BIO* GetBuffMem(const void* buff, int len);
int readData(int s, void* buf, int len, int flags);
void SSL_print_error();
// The session named by the request's WSSESSION cookie (its first 39 characters), copied.
bool getSession(ServerThread* st, SESSION_T* out);

// ---- certificate requests and files (ws_cert.cc) ----
int getRequest(CONF* lh);
int fixData(int nid, int* type);
char* getCertFileName();
int getSubjectNameCert(const char* certfile, char* subject, int len);
constexpr int kMinKeyBits = 2048;

// ---- dispatchers and authentication (ws_auth.cc) ----
// Asks the security manager (73) whether user and password are valid: 1 when they are, the
// user's privilege level then in st->authlevel. Touches no session.
int checkCredentials(ServerThread* st, const char* user, const char* password);
// checkCredentials on the bound session's user and password; on success the session takes
// the level.
int authUser(ServerThread* st);
// checkCredentials on the given user and password, with the WAU line when log is set.
int validate_pass(ServerThread* st, const char* user, const char* password, int log);
// Asks the registrar for the SSID of the requesting station; 1 when it answered.
int sendSsidRequest(ServerThread* st);
// Runs the password command (under the root) for user and types the password twice on
// its standard input; 1 when the command ran.
int change_pass(const char* command, const char* user, const char* password);

// ---- cluster sign-on, remote login (ws_signon.cc) ----
int do_requestSlaveAuthenticationByMaster(ServerThread* st, CGI_T* row);
int do_authenticateRemoteUser(ServerThread* st, CGI_T* row);
// The answer to a sign-on whose password could not be checked: 503, no cookie.
int do_systemUnavailable(ServerThread* st, CGI_T* row);
int do_clusterNode(ServerThread* st, CGI_T* row);
int do_authenticateSlaveByPasssport(ServerThread* st, CGI_T* row);
int do_multiControlller(ServerThread* st, CGI_T* row);
int do_setID(ServerThread* st, CGI_T* row);
int do_setclusterID(ServerThread* st, CGI_T* row);
int do_remLogin(ServerThread* st, CGI_T* row);
int do_redirect(ServerThread* st, CGI_T* row);
// A slave's check of the request's CLUSTERSESSION passport and WSSESSION cookie: 1 with
// the session bound, else 0.
int emsAuthenticateSlave(ServerThread* st);
// A path of this server ("/" not followed by "/", no scheme, no blanks).
bool SameOriginPath(const std::string& s);
// node is one of the addresses of controller/MEMBERS.
bool ClusterMember(const char* node);
// Adds or replaces the session named rec.name (under the table's cap), its time now.
void SessionPut(const SESSION_T& rec);
// Binds the request's Basic credentials as a key to check when it carries no session
// cookie; false when there are none usable.
bool BindBasicCredentials(ServerThread* st);

// ---- privilege table (ws_privilege.cc) ----
int processLevels(ServerThread* st, const char* name, const char* action, char* document,
                  int length);
// processLevels rewrites the module's reply documents read-only for this session.
bool readOnlyView(ServerThread* st, const char* name);
// The privilege level of the request's session (0 without one), and the change level of
// the privilege row that governs name (-1 when no row does).
int SessionLevel(ServerThread* st);
int ChangeLevel(ServerThread* st, const char* name);

// ---- XML requests (ws_xmlrequest.cc) ----
// One pair of the buffered request text, pointing into it.
struct NAME_VALUE {
    char* name;
    int namelen;
    char* value;
    int valuelen;
    int ix;
};
// The key fields of a decoded row text: from each line feed a field's name, a carriage
// return and its value. A browser posts every line break of a form value as CR LF, so the
// LF between a name and its value starts no field. Names and values are cut to 1,023
// characters.
struct RowKeyField {
    std::string name, value;
};
std::vector<RowKeyField> RowKeyFields(const std::string& row);
// The request acting on the row text rowNb, written into html (size bytes); 0 when it
// cannot be made or does not fit. rowNb is the key as it came in a query or form
// ("%0AName%0Dvalue..."): its percent escapes are decoded here, once.
int do_getRowAction(ServerThread* st, char* html, size_t size, const char* rowNb,
                    const char* xml_mod, const char* action, int group, int reboot);
int validField(const CONF_VALUE* cv);
std::vector<NAME_VALUE> getNameValueStack(ServerThread* st, const char* name);
int getFields(const char* buffer, std::string& result);
xmlXPathObjectPtr getNodeSet(xmlDocPtr doc, const char* path);
// Texts in request XML and in pages: the codec's escaping (entities for the markup
// characters, blanks for control characters, U+FFFD for bytes that are not UTF-8).
using Quor::Nms::XmlEscape;
// A decimal number of at most max digits.
bool AllDigits(const char* text, size_t max);
// Field names: letters, digits and "_", at most 100 characters.
bool SafeFieldName(const std::string& name);

// ---- rendering (ws_render.cc) ----
// Stylesheet parameters: texts (quoted by libxslt) and expressions (the server's own
// integers and names).
struct RenderParams {
    struct Param {
        const char* name;
        std::string value;
        bool text;
    };
    std::vector<Param> list;
    void Text(const char* name, const std::string& value);
    void Expr(const char* name, const std::string& value);
};
xsltStylesheetPtr getStyle(const char* name);
xmlDocPtr ApplyStylesheet(xsltStylesheetPtr style, xmlDocPtr doc, const RenderParams& params);
// The page document is given (and freed here), else read from buffer, else from xmlFile.
int applyXSLT(ServerThread* st, CGI_T* cgi, const RenderParams& params, const char* xsl,
              const char* xmlFile, const char* buffer, xmlDocPtr given = nullptr);
int getXML(ServerThread* st, CGI_T* cgi, const char* xml, const char* xsl);

// ---- steps the page handlers share (ws_handler_helpers.cc) ----
// The size of a page handler's request and rendering buffers.
constexpr size_t kPageBlock = 51200;
// Sets the page parameter name of the request's table (section "default").
bool SetPageValue(ServerThread* st, const char* name, const std::string& value);
// The profiling trace line "PROF====== what name." when profiling is on.
void ProfileLine(const char* what, const char* name);
// The error line "op: error=code." of a failed step; 0, the step's result.
int FailWith(const char* op, int code);
// Renders text (a page document) with sheet into out; false when it failed.
bool RenderToString(ServerThread* st, CGI_T* cgi, const RenderParams& p, const char* sheet,
                    const char* text, std::string& out);
// getXML of a reply already read as a document, which it frees.
int getXMLDoc(ServerThread* st, CGI_T* cgi, xmlDocPtr doc, const char* xsl);
void do_filtergetXML(ServerThread* st, CGI_T* cgi, char* xml);
void insertUnique(ServerThread* st, CGI_T* cgi, xmlDocPtr doc, const char* xsl);
int insertLinks(ServerThread* st, CGI_T* cgi, xmlDocPtr doc, xmlDocPtr docreturn);
void insertBody(ServerThread* st, CGI_T* cgi, xmlDocPtr doc, xmlDocPtr docreturn);
int insertHref(ServerThread* st, CGI_T* cgi, xmlDocPtr doc);

// ---- page view, navigation and table editing (ws_pageview.cc, ws_tableedit.cc) ----
int do_getHTMLfromWNC(ServerThread* st, CGI_T* cgi);
int do_Poll(ServerThread* st, CGI_T* cgi);
int do_Return(ServerThread* st, CGI_T* cgi);
int do_Refresh(ServerThread* st, CGI_T* cgi);
int do_Displaytable(ServerThread* st, CGI_T* cgi);
int do_Link(ServerThread* st, CGI_T* cgi);
int do_tableEdit(ServerThread* st, CGI_T* cgi);
int do_postAction(ServerThread* st, CGI_T* cgi);
int do_tableEditRow(ServerThread* st, CGI_T* cgi);
int gettableEdit(ServerThread* st, CGI_T* cgi);
int do_tableView(ServerThread* st, CGI_T* cgi);
int do_tableAdd(ServerThread* st, CGI_T* cgi);
int do_tableDelete(ServerThread* st, CGI_T* cgi);
int getUpdateEntry(ServerThread* st, std::string& request);
int getMultipleEntry(ServerThread* st, CGI_T* cgi, const char* module, const char* action,
                     std::string& request, const char* parent, const char* range, const char* start,
                     const char* end);
int do_ErrorReport(ServerThread* st, CGI_T* cgi, const char* reply);
int do_ErrorReportDelete(ServerThread* st, CGI_T* cgi, const char* reply);
// A state-changing request comes from a page of this server: Origin, else Referer,
// names the request's Host.
bool SameOrigin(ServerThread* st);

inline bool Profile() {
    return ConfString(lh_def, "default", "PROFILE") != nullptr;
}

// True for the actions that change a module (checked against its change level).
bool IsChangeAction(const char* action);

// ---- backend bridge (ws_backend.cc) ----
int kivInit();
void kivDestroy();
int do_getWNC_vars(std::string* missing = nullptr);
// Documents handed over are heap blocks (text, then 10,240 zero bytes) the caller frees.
int getXMLfromBackend(ServerThread* st, const char* module, const char* action, const char* xml,
                      char** out);
int getXMLfromFile(ServerThread* st, const char* module, const char* action, const char* xml,
                   char** out);
int getXMLfromBackendServer(ServerThread* st, const char* module, const char* action,
                            const char* xml, char** out);
// getXMLfromBackend for a reply that is rendered: when the reply comes straight from the
// agent, unchanged by the debug modes or a read-only rewrite, a success lands in *doc as a
// document (the caller's to free) and *out stays null; otherwise as getXMLfromBackend.
int getDocfromBackend(ServerThread* st, const char* module, const char* action, const char* xml,
                      xmlDocPtr* doc, char** out);
int getXMLemptyfromBackendServer(const char* module, char** out);
int getBodyError(ServerThread* st, const char* module, const char* reply);
int update(ServerThread* st, const char* module, const char* action, const char* xml, char** out,
           int* warn);
int commit();
int threadspawncommit();
// The chunked text/plain header of raw XML answers.
int SendTagHeader(ServerThread* st);
// A name that may become part of a page file's path: letters, digits, ".", "_", "-", no
// "..", at most 100 characters.
bool SafeName(const char* name);

// ---- outside programs (ws_cgi.cc) ----
// Runs the cgi-bin script path (reached as link, which must be no symbolic link) as a
// CGI/1.1 program and relays its output; 1 when relayed to its end.
int do_CGI(ServerThread* st, CGI_T* row, const char* path, const char* link);
// The output of a report script of the fixed table, in a new buffer; 1 when it exited 0.
int getHTMLScript(ServerThread* st, const char* name, const char* ignored, char** out);
// The rows of a chart: how many the statistic had and the labels of those drawn, each
// ended by a line feed (a picture holds at most kChartBars bars: the first rows).
constexpr size_t kChartBars = 50;
struct ChartRows {
    size_t total = 0;
    size_t drawn = 0;
    std::string labels;
};
// Draws a chart of the statistic into imgfile; 0 when drawn.
int getImage(const char* module, const char* name, int flag, const char* xml, const char* imgfile,
             ChartRows* rows = nullptr);
// Runs the quick-status script; its exit status.
int getHtmlImage(const char* module, const char* name, const char* xml, const char* imgfile);
// Runs a program (a system path under the root) with args, input on its standard input,
// its standard output into *output (when given); its exit status, -1 when it did not run.
int RunProgram(const char* sysPath, const std::vector<std::string>& args, const std::string& input,
               std::string* output);

// ---- commands, syslog view and reboot (ws_command.cc) ----
int do_Command(ServerThread* st, CGI_T* cgi);
int do_Syslog(ServerThread* st, CGI_T* cgi);
int do_Reboot(ServerThread* st, CGI_T* cgi);

// ---- bulk updates (ws_bulk.cc) ----
int do_Bulk(ServerThread* st, CGI_T* cgi);
int do__BulkUpdate(ServerThread* st, CGI_T* cgi);
// Appends the refusal texts of a reply's Body elements to dest; 0 when one lacks its text.
int getError(const char* reply, std::string& dest);
int do_ErrorBulkUpdate(ServerThread* st, CGI_T* cgi, const char* reply);

// ---- statistics views (ws_statistics.cc) ----
int do_StatisticsFormView(ServerThread* st, CGI_T* cgi);
int do_StatisticsView(ServerThread* st, CGI_T* cgi);

// ---- captive portal (ws_cplogin.cc, ws_redirect.cc, ws_upload.cc, ws_cpadmin.cc) ----
// Sends data from mailbox 77 to mailbox `to` and waits (20 s) on st->cpauth_cv for the
// answer CpMatch takes for st: 1 answered, 0 timed out, -1 no mailbox or the send failed
// (ws_auth.cc).
int CpAsk(ServerThread* st, int16_t to, const void* data, uint32_t len);
// A message from mailbox 77 that needs no answer: 0 sent, -1 not.
int CpSend(int16_t to, const void* data, uint32_t len);
// Mailbox 77's matching rules by sender (73, 6, 29); called under the waiting list's lock.
bool CpMatch(ServerThread* st, int16_t from, const char* data, uint32_t len);
void CpExpect(ServerThread* st);
bool CpAnswered(const ServerThread* st);
int do_LoginUser(ServerThread* st, CGI_T* row);
CPORTAL getCaptivePortal(ServerThread* st);
int do_getEncryptionDevice();
extern int encryptiondevice;

// The custom login configuration and the external URL, one immutable snapshot replaced
// whole (SIGUSR1, the agent's class-57 answers and notifications); a request keeps the
// one it took, so a reload never frees a table a request still reads.
struct CpConfig {
    int mode = 0;                 // the custom page set is active
    std::shared_ptr<CONF> table;  // loginconf.pl, or null
    std::string offboxurl;
    unsigned generation = 0;  // bumped by every SIGUSR1 reload
};
std::shared_ptr<const CpConfig> CpConfigNow();
// A SIGUSR1 reload: the mode and the table (taken over; null keeps none).
void CpSetTable(int mode, CONF* table);
void CpSetOffboxUrl(const char* url);
// The page part of the station's entry of the custom login configuration (the text after
// the value's first blank) into *page; false when no entry matches.
bool parseSubnets(const CpConfig& cp, const char* station, std::string* page);
int do_setURL(ServerThread* st, const char* action, int secure, int offbox);
int dnaserver(ServerThread* st);
int ssldnaserver(ServerThread* st);
int dnaRedirect(ServerThread* st);
int ssldnaRedirect(ServerThread* st);

int setContentType(ServerThread* st, int ix);
int getMultipart(ServerThread* st);
int do_Upload(ServerThread* st, CGI_T* row);
int do_CaptivePortal(ServerThread* st, CGI_T* row, const char* verb);
// A folder of the configuration with its links to system paths followed (html.vpnlink).
std::string FollowSystemLink(const char* sysPath);
// Sends a file as an attachment named name (CR, LF and quotes dropped); 1 when sent.
int SendAttachment(ServerThread* st, const std::string& path, const char* name);

}  // namespace Quor::Ws

#endif
