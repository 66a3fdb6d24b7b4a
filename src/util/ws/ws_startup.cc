// Start-up: options, trace flags, signal handlers, pid file, configuration, ports, the
// handshake with the agent over mailbox 123, and the listeners.
#include <execinfo.h>
#include <fcntl.h>
#include <openssl/conf.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <libxml/parser.h>

#include "comm_minimal.h"
#include "nms/nms_mib.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"
#include "ws_server.h"

namespace Quor::Ws {

char* configFile = nullptr;
CONF* lh_def = nullptr;
int level = 0;
char hostIpAddress[128];
int sslport = 443, httpport = 443, dnatport = 443, ssldnatport = 443, cplogoffport = 9090,
    offboxdnatport = 7070, offboxssldnatport = 7071;
int scaletestflag = 0;
std::atomic<int> controllerIdx{-1};
char offboxurl[256];
std::atomic<int> MsgRcvFlag{0};
int ctype = 0;
int sesTimeout = 0;
int cp_mode = 0;
int g_qtrace = 0;

namespace {

constexpr int16_t kOwnMailbox = 123;
constexpr int16_t kConfigManager = 29;

comm_mailbox_t* wsNmsSslVarsMbox = nullptr;
std::mutex g_replyLock;
std::condition_variable g_replyCv;
int g_replies = 0;
std::mutex g_cpLock;
int g_reloadPipe[2] = {-1, -1};
char g_crashLog[512];

// A GET of one class, laid out in the header's packed little-endian field order.
bool SendVarsReq(uint32_t classType, uint32_t recordBytes) {
    uint32_t len = NMS_MSG_HDR_SIZE + recordBytes;
    comm_message_t* msg = comm_mailbox_message_alloc(len);
    if (msg == nullptr)
        return false;
    msg->len = len;
    uint8_t* h = msg->data;
    auto put16 = [&](int at, uint16_t v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4, NMS_OPERATION_TYPE_GET_REQUEST);
    put16(16, NMS_MSG_HDR_VERSION);
    put16(18, 1);
    put16(20, 1);
    put32(22, classType);
    put32(32, 1);
    if (comm_mailbox_sendto(wsNmsSslVarsMbox, 0, 0, kConfigManager, msg) < 0) {
        comm_mailbox_message_free(msg);
        return false;
    }
    return true;
}

int recvNMSVars(comm_mailbox_t* mbx, int16_t, int16_t node, int16_t instance, int16_t mailbox,
                comm_message_t* msg, void*) {
    WS_TRACE(
        WS_DEBUG_TRFLAG,
        "OffBox URL: received message (%d bytes) from node %d instance %d sender's mailbox %d\n",
        static_cast<int>(msg->len), node, instance, mailbox);
    // Only this controller's agent answers or notifies here.
    if (mailbox != kConfigManager || !comm_mailbox_local_sender(mbx, node, instance))
        return 1;
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, msg->data, msg->len);
    _nms_message_header_t hdr{};
    nms_msg_hdr_read(&buf, &hdr);
    bool accepted = (hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE ||
                     hdr.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF) &&
                    hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS && hdr.m_NumOfRecords > 0;
    if (!accepted)
        return 1;
    if (hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_WNC_VARS &&
        hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_SSL_VARS) {
        WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: Unkown NMS Message Received Ignoring!");
        return 1;
    }
    // The record must be there whole to be read.
    const Nms::ClassInfo* cls = Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr || msg->len < buf.m_OutPos + cls->emptyWireSize)
        return 1;
    if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_WNC_VARS) {
        _mib_wnc_vars_t rec{};
        nms_msg_wnc_vars_read(&buf, &rec);
        controllerIdx = rec.m_ControllerIndex;
        WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: Recieved ControllerIndex [%d]", controllerIdx.load());
    } else if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_SSL_VARS) {
        _mib_ssl_vars_t rec{};
        nms_msg_ssl_vars_read(&buf, &rec);
        const char* url = rec.m_ExternalCPURL != nullptr ? rec.m_ExternalCPURL : "";
        WS_TRACE(WS_DEBUG_TRFLAG, "OffBox URL: Recieved [%s]", url);
        snprintf(offboxurl, sizeof offboxurl, "%.255s", url);
        CpSetOffboxUrl(offboxurl);
        MsgRcvFlag = 1;
    } else {
        WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: Unkown NMS Message Received Ignoring!");
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_replyLock);
        ++g_replies;
    }
    g_replyCv.notify_all();
    return 1;
}

// The start-up handshake; 0, or the error number.
int Handshake() {
    int idxRetries = 0, urlRetries = 0;
    for (;;) {
        if (!SendVarsReq(NMS_CLASS_TYPE_WNC_VARS, 193)) {
            WS_ERROR("WEBMGR:ERROR: NMS WNC Send Request Failed. - Exiting WEBMGR !");
            return 10;
        }
        for (;;) {
            MsgRcvFlag = 0;
            if (!SendVarsReq(NMS_CLASS_TYPE_SSL_VARS, 464)) {
                WS_ERROR("WEBMGR: ERROR: NMS SSL Send Request Failed. - Exiting WEBMGR !");
                return 11;
            }
            // Both answers, or 3 seconds.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < until &&
                   (controllerIdx < 0 || MsgRcvFlag == 0)) {
                std::unique_lock<std::mutex> lock(g_replyLock);
                int seen = g_replies;
                g_replyCv.wait_until(lock, until, [&] { return g_replies != seen; });
            }
            if (controllerIdx < 0)
                break;
            if (MsgRcvFlag != 0)
                return 0;
            if (urlRetries++ == 0) {
                WS_ERROR("WEBMGR: ERROR: Failed to Get CP Url Response from NMS - Retrying.");
                continue;
            }
            WS_ERROR(
                "WEBMGR: ERROR: Maximum Retry limit reached: Failed to get CP Url from NMS - "
                "Exiting WEBMGR.");
            return 13;
        }
        if (idxRetries >= 3) {
            WS_ERROR(
                "WEBMGR: ERROR: Maximum Retry limit reached: Failed to get to Get Controller "
                "Index from NMS - Exiting WEBMGR.");
            return 12;
        }
        WS_ERROR("WEBMGR: ERROR: failed to Get Controller Index - Retrying.");
        ++idxRetries;
    }
}

void OnSigusr1(int sig) {
    if (sig == SIGUSR1 && g_reloadPipe[1] >= 0) {
        char c = 1;
        ssize_t n = write(g_reloadPipe[1], &c, 1);
        (void)n;
    }
}

void do_segfault_monitor(int sig, siginfo_t* info, void*) {
    if (sig != SIGSEGV)
        return;
    char text[1024];
    int n = snprintf(text, sizeof text, "Web Server: Fault addr: %#10lx Backtrace: ",
                     reinterpret_cast<unsigned long>(info != nullptr ? info->si_addr : nullptr));
    void* frames[20];
    int count = backtrace(frames, 20);
    for (int i = 0; i < count && n < static_cast<int>(sizeof text) - 24; ++i)
        n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "%#10lx \n",
                      reinterpret_cast<unsigned long>(frames[i]));
    if (n < static_cast<int>(sizeof text) - 1)
        text[n++] = '\n';
    int fd = open(g_crashLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t w = write(fd, text, static_cast<size_t>(n));
        (void)w;
        close(fd);
    }
    _exit(1);
}

}  // namespace

void wsTracingSigHandler(int sig) {
    if (sig != SIGUSR1)
        return;
    char target[256] = {0};
    ssize_t n = readlink(QuorPath("/opt/wlan/etc/ws/html.vpnlink").c_str(), target, 255);
    std::lock_guard<std::mutex> lock(g_cpLock);
    cp_mode = n > 0 && strcmp(target, "/opt/wlan/etc/ws/html.vpn.custom") == 0 ? 1 : 0;
    if (cp_mode == 0) {
        CpSetTable(0, nullptr);
        return;
    }
    const char* base = ConfString(lh_def, "vpn", "BASEDIR");
    if (base == nullptr) {
        WS_TRACE(WS_INIT_TRFLAG, "error wsTracingSigHandler.");
        CpSetTable(cp_mode, nullptr);
        return;
    }
    char path[256];
    snprintf(path, sizeof path, "%.*s/%.*s", 100, base, 100, "cgi-bin.vpn.custom/loginconf.pl");
    CONF* conf = NCONF_new(nullptr);
    long line = 0;
    // Requests hold the snapshot they took: the old table goes with its last reader.
    if (conf != nullptr && NCONF_load(conf, QuorPath(path).c_str(), &line) > 0) {
        CpSetTable(cp_mode, conf);
    } else {
        if (conf != nullptr)
            NCONF_free(conf);
        CpSetTable(cp_mode, nullptr);
    }
    ERR_clear_error();
}

int InitServer() {
    const char* why = nullptr;
    lh_def = NCONF_new(nullptr);
    long line = 0;
    if (lh_def == nullptr || NCONF_load(lh_def, configFile, &line) <= 0) {
        if (lh_def != nullptr)
            NCONF_free(lh_def);
        lh_def = nullptr;
        ERR_clear_error();
        StartupFailed("load the configuration file", configFile,
                      line > 0 ? 0 : (access(configFile, R_OK) != 0 ? errno : 0));
        if (line > 0)
            fprintf(stderr, "webmgr: %s: error in line %ld\n", configFile, line);
        why = "InitServer: FATAL CONFIGFILE FAILED.";
    } else {
        thread_setup();
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        if (!do_Init(nullptr))
            why = "InitServer: do_Init FAILED.";
        else if (ConfString(lh_def, "network", "SSLPORT") == nullptr)
            why = "InitServer: SSLPORT not in config File FAILED.";
        else if (ConfString(lh_def, "network", "HTTPPORT") == nullptr)
            why = "InitServer: HTTPPORT not in config File FAILED.";
        else if (ConfString(lh_def, "network", "DNATPORT") == nullptr)
            why = "InitServer: DNAT not in config File FAILED.";
        else if (ConfString(lh_def, "network", "HOST") == nullptr)
            why = "InitServer: HOST not in config File FAILED.";
        else
            snprintf(hostIpAddress, sizeof hostIpAddress, "%.127s",
                     ConfString(lh_def, "network", "HOST"));
    }
    if (why != nullptr) {
        WS_ERROR("%s", why);
        WS_TRACE(WS_INIT_TRFLAG, "error InitServer.");
        return 0;
    }
    return 1;
}

int WebmgrMain(int argc, char** argv) {
    bool usage = argc < 2;
    for (int i = 1; i < argc && !usage; ++i) {
        if (i + 1 >= argc) {
            usage = true;
        } else if (strcmp(argv[i], "-c") == 0) {
            configFile = argv[++i];
        } else if (strcmp(argv[i], "-l") == 0) {
            if (sscanf(argv[++i], "%d", &level) != 1)
                level = 0;
        } else {
            usage = true;
        }
    }
    if (usage || configFile == nullptr) {
        WS_TRACE(WS_CFG_TRFLAG, "ws usage. ws -c configuration file.");
        return 0;
    }
    if (g_qtrace == 0) {
        ws_qtrace_init();
        g_qtrace = 1;
    }
    snprintf(g_crashLog, sizeof g_crashLog, "%s", QuorPath("/opt/quor/var/log/webmgr.log").c_str());
    if (pipe2(g_reloadPipe, O_CLOEXEC) == 0) {
        std::thread([] {
            char c;
            while (read(g_reloadPipe[0], &c, 1) > 0)
                wsTracingSigHandler(SIGUSR1);
        }).detach();
    }
    struct sigaction sa {};
    sa.sa_handler = OnSigusr1;
    sigaction(SIGUSR1, &sa, nullptr);
    struct sigaction seg {};
    seg.sa_sigaction = do_segfault_monitor;
    seg.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &seg, nullptr);

    // A second server is refused here, before it touches the running one's pid file.
    // The mask is every CGI program's too.
    if (StartDaemon("/opt/wlan/var/run/webmgr.pid") != 0)
        exit(1);

    int err = 0;
    if (!InitServer()) {
        err = 1;
    } else {
        const char* host = ConfString(lh_def, "network", "HOST");
        struct Port {
            const char* key;
            int* value;
        };
        const Port ports[] = {{"SSLPORT", &sslport},
                              {"HTTPPORT", &httpport},
                              {"DNATPORT", &dnatport},
                              {"SSLDNATPORT", &ssldnatport},
                              {"CPLOGOFFPORT", &cplogoffport},
                              {"OFFBOXDNAT", &offboxdnatport},
                              {"OFFBOXSSLDNAT", &offboxssldnatport}};
        if (host == nullptr) {
            err = 2;
        } else {
            snprintf(hostIpAddress, sizeof hostIpAddress, "%.127s", host);
            for (int k = 0; k < 7 && err == 0; ++k) {
                *ports[k].value = static_cast<int>(ConfNumber(lh_def, "network", ports[k].key));
                if (*ports[k].value == 0)
                    err = 3 + k;
                if (k == 4) {
                    scaletestflag =
                        static_cast<int>(ConfNumber(lh_def, "debug", "WEBMGRSCALETEST"));
                    if (scaletestflag != 0)
                        WS_TRACE(WS_INIT_TRFLAG, "WEBMGR : DEBUG: Scale Test is Enabled");
                }
            }
        }
    }
    if (err == 0) {
        // The server key, its certificate request and the session time-out.
        SetCryptoParams(0, 0);
        if (comm_mailbox_create(&wsNmsSslVarsMbox, kOwnMailbox, recvNMSVars, nullptr, nullptr,
                                nullptr) != 0)
            return 0;
        err = Handshake();
    }
    if (err == 0) {
        WS_TRACE(WS_INIT_TRFLAG, "Serving...");
        if (!runHttpserver(sslport, server, 0))
            err = 14;
        else if (!runHttpserver(dnatport, dnaserver, 0))
            err = 15;
        else if (!runHttpserver(ssldnatport, ssldnaserver, 0))
            err = 16;
        else if (!runHttpserver(offboxdnatport, dnaRedirect, 0))
            err = 17;
        else if (!runHttpserver(offboxssldnatport, ssldnaRedirect, 0))
            err = 18;
        else if (!runHttpserver(httpport, server, 1))
            err = 19;
        else {
            kivDestroy();
            WS_TRACE(WS_INIT_TRFLAG, "error runHttpserver.");
            xmlCleanupParser();
            cleanupServer();
            err = 20;
        }
    }
    WS_ERROR("main: error=%d.", err);
    if (wsNmsSslVarsMbox != nullptr)
        comm_mailbox_close(wsNmsSslVarsMbox);
    return 0;
}

}  // namespace Quor::Ws
