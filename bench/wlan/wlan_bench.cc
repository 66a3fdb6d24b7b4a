// The WLAN modules of a running agent with 512 stored VLAN interfaces (every interface
// index taken) and 500 stored QoS rules, against yardsticks run side by side in the same
// program:
//   GetAllRow      - a GET-ALL of the 512 VLANs from a mailbox of this process, the time
//                    per row until the last reply has arrived;
//   GetRoundTrip   - one GET of a VLAN by name and its reply (512 of them in turn);
//   StartupReplay  - the agent's start-up bring-up of the 512 interfaces through the
//                    interface script's stand-in: from its first call to its 512th, as the
//                    stand-in logged them (one call's share added for the first);
//   DirectForkExec - 512 fork/exec/wait of the same stand-in from this process;
//   QosCreate      - a CREATE of a QoS rule (an HTTP rule: it goes to the rule classifier
//                    alone), answered once peerd playing the classifier (13) has echoed it
//                    and the agent has stored it;
//   QosGet         - one GET of a stored QoS rule by id, answered from the table;
//   QosGetPaused   - (reported) the same GET, each after a pause as long as a durable
//                    commit (2 ms, not timed), as each message of a CREATE comes after
//                    its commit or its peer's: the kernel host's threads have gone to sleep
//                    by then, and each message pays their wake-ups;
//   QosGetAllRow   - a GET-ALL of the 500 rules asked by the classifier's mailbox (this
//                    process takes 13 over from peerd for it), answered as raw records: the
//                    time per row until the last reply has arrived.
//   PlainCommit    - a one-row durable commit of a bare SQLite connection on the same disk
//                    (QosCreate stores its rule with one).
//   MacCreateFull  - a CREATE of one address into the MAC permit list of 999 addresses
//                    (removed again, untimed, after each);
//   MacCreateSmall - the same into the MAC deny list of 9 addresses;
//   MacGetAllRow   - a GET-ALL of the permit list grown to 1,000 addresses, the time per
//                    row until the last reply has arrived;
//   MacGet         - one GET of a stored permit-list address.
// Targets: GetAllRow at most 0.5 x GetRoundTrip; StartupReplay at most 1.5 x DirectForkExec;
// QosCreate at most 1.2 x (PlainCommit + 4 QosGet): a CREATE is answered only once its
// rule is durable, and it carries four messages (the request and its answer, the
// classifier's message and its echo), each allowed a GET round trip: no durable change can
// come near 3 x a GET alone; QosGetAllRow at most 0.5 x QosGet; MacCreateFull at most
// 1.2 x MacCreateSmall; MacGetAllRow at most 0.5 x MacGet.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tests/harness/mailbox_listener.h"
#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../monotonic_clock.h"
#include "../plain_sqlite.h"
#include "nms/nms_all_mibs.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;

namespace {

constexpr int kRows = 512;
constexpr int kQosRules = 500;
constexpr int16_t kClassifier = 13;
constexpr int kPermitRows = 999;
constexpr int kDenyRows = 9;

// peerd playing the QoS daemons: the resource manager and the flow detectors echo what
// they are sent with success; the classifier runs as a peerd of its own, so that this
// process can take its mailbox over for the GET-ALL.
constexpr const char kQosPeers[] =
    "mailbox 38 discovery\n"
    "mailbox 15 rm raw\nmailbox 16 h323 raw\nmailbox 17 sip raw\nmailbox 82 sccp raw\n"
    "mailbox 73 smm raw\n"
    "on 15 raw *\nreply echo status 0\non 16 raw *\nreply echo status 0\n"
    "on 17 raw *\nreply echo status 0\non 82 raw *\nreply echo status 0\n";
constexpr const char kClassifierPeer[] =
    "mailbox 13 classifier raw\non 13 raw *\nreply echo status 0\n";

// A rule to 10.<id / 256>.<id % 256>.9, port 6000 + id % 1000, of the given protocol.
_mib_qos_rule_t QosRule(uint32_t id, MibQosProtocol_t protocol) {
    _mib_qos_rule_t r{};
    r.m_FieldMask = ~0ULL;
    r.m_Id = id;
    r.m_DstIp = (10u << 24) | (id / 256) << 16 | (id % 256) << 8 | 9;
    r.m_DstIpFlag = 1;
    r.m_DstMask = 0xFFFFFFFFu;
    r.m_DstPort = static_cast<uint16_t>(6000 + id % 1000);
    r.m_DstPortFlag = 1;
    r.m_L4Protocol = 17;
    r.m_L4ProtocolFlag = 1;
    r.m_Protocol = protocol;
    r.m_QosRuleLoggingFrequency = 60;
    return r;
}

// The i-th address of a MAC list: 0a:00:00:<list>:<i / 256>:<i % 256>.
NmsMacAddress_t ListMac(int list, int i) {
    NmsMacAddress_t m{};
    m.data[0] = 0x0a;
    m.data[3] = static_cast<uint8_t>(list);
    m.data[4] = static_cast<uint8_t>(i >> 8);
    m.data[5] = static_cast<uint8_t>(i);
    return m;
}

std::string VlanName(int i) {
    return "vlan" + std::to_string(i);
}

// The controller: 512 VLAN rows, the script stand-ins, peerd as the discovery service,
// and the agent.
struct Setup {
    Node node;
    std::vector<double> replays;  // seconds, one per agent start
    bool ok = false;

    Setup() {
        if (!node.Start())
            return;
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        if (system(dirs.c_str()) != 0 || !node.InstallScriptStubs({"/etc/init.d/vlan"}))
            return;
        FillRows();
        if (!node.StartPeerd("peerd", kQosPeers) || !StartClassifier())
            return;
        ok = StartAgent();
    }

    void FillRows() {
        char old[4096];
        if (getcwd(old, sizeof old) == nullptr || chdir(node.Path("/db").c_str()) != 0)
            return;
        Nos::instance().Init();
        std::vector<std::string> names;
        for (int i = 1; i <= kRows; ++i)
            names.push_back(VlanName(i));
        NosVlanAction act;
        for (int i = 1; i <= kRows; ++i) {
            _mib_vlan_t v{};
            v.m_FieldMask = ~0ULL;
            v.m_Name = names[i - 1].c_str();
            v.m_Index = static_cast<uint32_t>(i);
            v.m_Tag = static_cast<uint32_t>(i);
            v.m_InterfaceIndex = 1;
            v.m_IpAddress = (10u << 24) | static_cast<uint32_t>(i) << 8 | 5;
            v.m_NetMask = 0xFFFFFF00u;
            v.m_DefaultGateway = (10u << 24) | static_cast<uint32_t>(i) << 8 | 1;
            act.Insert(&v);
        }
        NosQosRuleAction qos;
        for (int i = 1; i <= kQosRules; ++i) {
            _mib_qos_rule_t r = QosRule(static_cast<uint32_t>(i), QosProtocolSip);
            qos.Insert(&r);
        }
        NosAclAccessAllowAction permit;
        for (int i = 0; i < kPermitRows; ++i) {
            _mib_acl_access_allow_t a{};
            a.m_FieldMask = ~0ULL;
            a.m_Mac = ListMac(1, i);
            permit.Insert(&a);
        }
        NosAclAccessDenyAction deny;
        for (int i = 0; i < kDenyRows; ++i) {
            _mib_acl_access_deny_t d{};
            d.m_FieldMask = ~0ULL;
            d.m_Mac = ListMac(2, i);
            deny.Insert(&d);
        }
        Nos::instance().CommitOrReport();
        Nos::instance().Close();
        if (chdir(old) != 0)
            perror("chdir");
    }

    bool StartClassifier() { return node.StartPeerd("classifier", kClassifierPeer); }

    // Starts the agent and records the time its start-up bring-up took.
    bool StartAgent() {
        size_t before = node.ScriptCalls().size();
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        // A restarted agent writes its lines after those of the agents before it; it
        // serves requests once its modules are up and it has greeted discovery.
        size_t logAt = ReadFile(log).size(), outAt = node.Output("cfgagent").size();
        if (!node.StartDaemon(
                "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
                [&] {
                    return ReadFile(log).find("CfgAgent Audit Thread PID", logAt) !=
                               std::string::npos &&
                           node.Output("cfgagent").find("SendHandshakeToDiscovery", outAt) !=
                               std::string::npos;
                },
                30000))
            return false;
        std::vector<std::string> calls;
        if (!WaitUntil([&] { return (calls = node.ScriptCalls()).size() >= before + kRows; },
                       60000))
            return false;
        double first = std::atof(calls[before].c_str() + std::strlen("{\"time\": "));
        double last = std::atof(calls[before + kRows - 1].c_str() + std::strlen("{\"time\": "));
        replays.push_back((last - first) * kRows / (kRows - 1));
        return true;
    }
    bool Restart() {
        node.Stop("cfgagent");
        return StartAgent();
    }
};

Setup* g_Setup = nullptr;

// A request of class cls with one record written by write (none when rec is null).
template <class R>
std::string Request(_NmsOperationType_t op, NmsClassType_t cls, uint16_t tx,
                    int (*write)(_nms_buffer_t*, const R*), const R* rec) {
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_TransactionId = tx;
    h.m_NumOfRecords = rec != nullptr ? 1 : 0;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    if (rec != nullptr)
        write(&b, rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

std::string VlanRequest(_NmsOperationType_t op, const char* name) {
    _mib_vlan_t v{};
    v.m_FieldMask = M_VLAN_NAME;
    v.m_Name = name;
    return Request(op, NMS_CLASS_TYPE_VLAN, 0, nms_msg_vlan_write, name != nullptr ? &v : nullptr);
}

std::string QosRequest(_NmsOperationType_t op, uint16_t tx, const _mib_qos_rule_t* rule) {
    return Request(op, NMS_CLASS_TYPE_QOS_RULE, tx, nms_msg_qos_rule_write, rule);
}

// A mailbox of this process (the CLI's, 43, unless told), talking to the agent's
// configuration manager.
class Cli {
  public:
    explicit Cli(int16_t mailbox = 43) { bound_ = box_.Bind(mailbox); }
    bool bound() const { return bound_; }
    bool Send(const std::string& request) {
        sockaddr_quor_kpost to{};
        to.smk_family = AF_QUOR_KPOST;
        to.smk_mailbox = 29;
        return box_.SendTo(request.data(), request.size(), to);
    }
    // The next reply's header: false when none came in time.
    bool Receive(_nms_message_header_t* h) {
        MailboxDatagram d;
        if (!box_.Receive(&d, 5000))
            return false;
        _nms_buffer_t b;
        NmsBufInitCopyForReading(&b, d.data.data(), static_cast<uint32_t>(d.data.size()));
        nms_msg_hdr_read(&b, h);
        return true;
    }
    bool Receive(bool* more, bool* success) {
        _nms_message_header_t h;
        if (!Receive(&h))
            return false;
        *more = h.m_MoreFlag != 0;
        *success = h.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
        return true;
    }
    // One request and its single answer: whether it came with the status wanted.
    bool RoundTrip(const std::string& request,
                   _NmsOperationStatus_t want = NMS_OPERATION_STATUS_SUCCESS) {
        _nms_message_header_t h;
        return Send(request) && Receive(&h) && h.m_OpStatus == want;
    }

  private:
    MailboxListener box_;
    bool bound_ = false;
};

void GetAllRow(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) {
        cli.Send(VlanRequest(NMS_OPERATION_TYPE_GET_ALL_REQUEST, nullptr));
        int rows = 0;
        bool more = true, success = true;
        while (more && cli.Receive(&more, &success) && success)
            ++rows;
        if (rows != kRows) {
            state.SkipWithError("not every row came");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void GetRoundTrip(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    std::vector<std::string> names;
    for (int i = 1; i <= kRows; ++i)
        names.push_back(VlanName(i));
    size_t next = 0;
    for (auto _ : state) {
        cli.Send(VlanRequest(NMS_OPERATION_TYPE_GET_REQUEST, names[next++ % names.size()].c_str()));
        bool more = false, success = false;
        if (!cli.Receive(&more, &success) || !success) {
            state.SkipWithError("no answer");
            return;
        }
    }
}

void StartupReplay(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = g_Setup->replays.size();
        if (!g_Setup->Restart() || g_Setup->replays.size() != n + 1) {
            state.SkipWithError("restart");
            return;
        }
        state.SetIterationTime(g_Setup->replays.back());
    }
}

void DirectForkExec(benchmark::State& state) {
    std::string script = g_Setup->node.Path("/etc/init.d/vlan");
    for (auto _ : state) {
        for (int i = 1; i <= kRows; ++i) {
            std::string index = std::to_string(i);
            pid_t pid = fork();
            if (pid == 0) {
                const char* argv[] = {
                    "/etc/init.d/vlan", "vif_up",   index.c_str(), index.c_str(), "10.0.0.5",
                    "255.255.255.0",    "10.0.0.1", "1",           "vlan",        nullptr};
                execv(script.c_str(), const_cast<char**>(argv));
                _exit(127);
            }
            int st = 0;
            if (pid < 0 || waitpid(pid, &st, 0) != pid) {
                state.SkipWithError("fork");
                return;
            }
        }
    }
}

double Now() {
    return QuorBench::NowSeconds();
}

// CREATEs of new HTTP rules, each answered once the classifier's echo is stored; the rules
// are deleted again after the timed loop, so that the table keeps its 500 rules.
void QosCreate(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    static uint32_t next = 1000;
    uint32_t first = next;
    for (auto _ : state) {
        _mib_qos_rule_t rule = QosRule(next, QosProtocolHttp);
        if (!cli.RoundTrip(
                QosRequest(NMS_OPERATION_TYPE_CREATE, static_cast<uint16_t>(next), &rule))) {
            state.SkipWithError("a CREATE was not answered SUCCESS");
            return;
        }
        ++next;
    }
    for (uint32_t id = first; id < next; ++id) {
        _mib_qos_rule_t key{};
        key.m_FieldMask = M_QOS_RULE_ID;
        key.m_Id = id;
        if (!cli.RoundTrip(
                QosRequest(NMS_OPERATION_TYPE_DELETE, static_cast<uint16_t>(id), &key))) {
            state.SkipWithError("a DELETE was not answered SUCCESS");
            return;
        }
    }
}

void QosGet(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    uint32_t id = 0;
    for (auto _ : state) {
        _mib_qos_rule_t key{};
        key.m_FieldMask = M_QOS_RULE_ID;
        key.m_Id = id % kQosRules + 1;
        if (!cli.RoundTrip(
                QosRequest(NMS_OPERATION_TYPE_GET_REQUEST, static_cast<uint16_t>(++id), &key))) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    }
}

void QosGetPaused(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    uint32_t id = 0;
    for (auto _ : state) {
        timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
        _mib_qos_rule_t key{};
        key.m_FieldMask = M_QOS_RULE_ID;
        key.m_Id = id % kQosRules + 1;
        double start = Now();
        if (!cli.RoundTrip(
                QosRequest(NMS_OPERATION_TYPE_GET_REQUEST, static_cast<uint16_t>(++id), &key))) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
        state.SetIterationTime(Now() - start);
    }
}

// The classifier's own GET-ALL: peerd gives mailbox 13 up for the run and takes it back.
void QosGetAllRow(benchmark::State& state) {
    if (!g_Setup->ok) {
        state.SkipWithError("setup");
        return;
    }
    g_Setup->node.Stop("classifier");
    {
        Cli cli(kClassifier);
        if (!cli.bound()) {
            state.SkipWithError("mailbox 13 stays taken");
            return;
        }
        uint16_t tx = 0;
        for (auto _ : state) {
            if (!cli.Send(QosRequest(NMS_OPERATION_TYPE_GET_ALL_REQUEST, ++tx, nullptr))) {
                state.SkipWithError("send");
                break;
            }
            int rows = 0;
            _nms_message_header_t h{};
            h.m_MoreFlag = 1;
            while (h.m_MoreFlag != 0 && cli.Receive(&h)) {
                if (h.m_TransactionId != tx)
                    continue;  // something else the agent tells the classifier
                if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
                    break;
                ++rows;
            }
            if (rows != kQosRules) {
                state.SkipWithError("not every rule came");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * kQosRules);
    }
    if (!g_Setup->StartClassifier())
        g_Setup->ok = false;
}

template <class Rec>
std::string MacRequest(_NmsOperationType_t op, NmsClassType_t cls, uint16_t tx,
                       int (*write)(_nms_buffer_t*, const Rec*), const NmsMacAddress_t& mac) {
    Rec r{};
    r.m_FieldMask = 0x1;
    r.m_Mac = mac;
    return Request(op, cls, tx, write, &r);
}
std::string PermitRequest(_NmsOperationType_t op, uint16_t tx, const NmsMacAddress_t& mac) {
    return MacRequest<_mib_acl_access_allow_t>(op, NMS_CLASS_TYPE_ACL_ACCESS_ALLOW, tx,
                                               nms_msg_acl_access_allow_write, mac);
}
std::string DenyRequest(_NmsOperationType_t op, uint16_t tx, const NmsMacAddress_t& mac) {
    return MacRequest<_mib_acl_access_deny_t>(op, NMS_CLASS_TYPE_ACL_ACCESS_DENY, tx,
                                              nms_msg_acl_access_deny_write, mac);
}

// CREATEs of one new address into a list (request makes the list's requests), each timed
// alone and removed again before the next.
void MacCreate(benchmark::State& state,
               std::string (*request)(_NmsOperationType_t, uint16_t, const NmsMacAddress_t&)) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    NmsMacAddress_t mac = ListMac(3, 1);
    uint16_t tx = 0;
    for (auto _ : state) {
        double start = Now();
        if (!cli.RoundTrip(request(NMS_OPERATION_TYPE_CREATE, ++tx, mac))) {
            state.SkipWithError("a CREATE was not answered SUCCESS");
            return;
        }
        state.SetIterationTime(Now() - start);
        if (!cli.RoundTrip(request(NMS_OPERATION_TYPE_DELETE, ++tx, mac))) {
            state.SkipWithError("a DELETE was not answered SUCCESS");
            return;
        }
    }
}
void MacCreateFull(benchmark::State& state) {
    MacCreate(state, PermitRequest);
}
void MacCreateSmall(benchmark::State& state) {
    MacCreate(state, DenyRequest);
}

// The permit list grown to 1,000 for the run and shrunk back after it.
void MacGetAllRow(benchmark::State& state) {
    Cli cli;
    NmsMacAddress_t extra = ListMac(3, 2);
    if (!g_Setup->ok || !cli.bound() ||
        !cli.RoundTrip(PermitRequest(NMS_OPERATION_TYPE_CREATE, 1, extra))) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) {
        cli.Send(PermitRequest(NMS_OPERATION_TYPE_GET_ALL_REQUEST, 2, extra));
        int rows = 0;
        bool more = true, success = true;
        while (more && cli.Receive(&more, &success) && success)
            ++rows;
        if (rows != kPermitRows + 1) {
            state.SkipWithError("not every address came");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * (kPermitRows + 1));
    if (!cli.RoundTrip(PermitRequest(NMS_OPERATION_TYPE_DELETE, 3, extra)))
        g_Setup->ok = false;
}

void MacGet(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (!cli.RoundTrip(
                PermitRequest(NMS_OPERATION_TYPE_GET_REQUEST, 4, ListMac(1, i++ % kPermitRows)))) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    }
}

void PlainCommit(benchmark::State& state) {
    static int runs = 0;
    QuorBench::PlainDb plain(g_Setup->node.Path("/plain-" + std::to_string(++runs) + ".db"),
                             "CREATE TABLE IF NOT EXISTS t (m_Port INTEGER);");
    int value = 0;
    for (auto _ : state)
        plain.CommitOneRow(++value);
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    g_Setup = new Setup();
    // This process's mailbox sockets and the stand-in it runs belong to the node.
    setenv("QUOR_ROOT", g_Setup->node.root().c_str(), 1);
    quor_root_reload();
    // Alternate the kinds so that load on the machine falls on all of them alike.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("GetAllRow", GetAllRow)->Iterations(4)->UseRealTime();
        benchmark::RegisterBenchmark("GetRoundTrip", GetRoundTrip)
            ->Iterations(kRows)
            ->UseRealTime();
        benchmark::RegisterBenchmark("StartupReplay", StartupReplay)
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark("DirectForkExec", DirectForkExec)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark("QosCreate", QosCreate)->Iterations(200)->UseRealTime();
        benchmark::RegisterBenchmark("QosGet", QosGet)->Iterations(500)->UseRealTime();
        benchmark::RegisterBenchmark("QosGetPaused", QosGetPaused)
            ->Iterations(200)
            ->UseManualTime();
        benchmark::RegisterBenchmark("QosGetAllRow", QosGetAllRow)->Iterations(4)->UseRealTime();
        benchmark::RegisterBenchmark("PlainCommit", PlainCommit)->Iterations(100)->UseRealTime();
        benchmark::RegisterBenchmark("MacCreateFull", MacCreateFull)
            ->Iterations(100)
            ->UseManualTime();
        benchmark::RegisterBenchmark("MacCreateSmall", MacCreateSmall)
            ->Iterations(100)
            ->UseManualTime();
        benchmark::RegisterBenchmark("MacGetAllRow", MacGetAllRow)->Iterations(4)->UseRealTime();
        benchmark::RegisterBenchmark("MacGet", MacGet)->Iterations(500)->UseRealTime();
    }
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    // The replays of every start of the agent, the first one included.
    std::vector<double> replays = g_Setup->replays;
    std::sort(replays.begin(), replays.end());
    double replay = replays.empty() ? NAN : replays[replays.size() / 2] * 1e9;
    double get = runs.Median("GetRoundTrip");
    double qosGet = runs.Median("QosGet");
    QuorBench::Targets t("wlan_bench");
    t.Check("VLAN GET-ALL per row, against a GET round trip",
            runs.Median("GetAllRow") / kRows / get, QuorBench::Goal::kAtMost, 0.5, "x");
    t.Check("start-up replay of 512 interfaces, against direct fork/execs",
            replay / runs.Median("DirectForkExec"), QuorBench::Goal::kAtMost, 1.5, "x");
    // A CREATE is answered only once its rule is durable: its yardstick is a plain durable
    // commit and a GET round trip for each of its four messages (the request, the
    // classifier's message and their answers); a GET alone is reported beside it.
    // Each CREATE is taken against the commit and the GETs of its own round (the median of
    // the rounds' ratios): the disk is shared, and a plain commit took from 1.3 to 15 ms
    // from one round to the next.
    double qosFloor = runs.Median("PlainCommit") + 4 * qosGet;
    std::vector<double> creates = runs.Times("QosCreate"), commits = runs.Times("PlainCommit"),
                        gets = runs.Times("QosGet"), ratios;
    for (size_t i = 0; i < creates.size() && i < commits.size() && i < gets.size(); ++i)
        ratios.push_back(creates[i] / (commits[i] + 4 * gets[i]));
    double qosRatio = QuorBench::Median(ratios);
    std::printf(
        "QoS rule CREATE yardstick: one plain durable commit + four QoS rule GET round "
        "trips (%.0f us), measured in this run; each CREATE is compared with those of its own "
        "round\n",
        qosFloor / 1000);
    t.Check("QoS rule CREATE through the classifier, against a plain durable commit + 4 GETs",
            qosRatio, QuorBench::Goal::kAtMost, 1.2, "x");
    t.Report(
        "QoS rule CREATE, against a plain durable commit + 4 GETs each after a pause",
        runs.Median("QosCreate") / (runs.Median("PlainCommit") + 4 * runs.Median("QosGetPaused")),
        "x");
    t.Report("QoS rule CREATE through the classifier, against a QoS rule GET",
             runs.Median("QosCreate") / qosGet, "x");
    t.Check("QoS GET-ALL of 500 rules to the classifier per row, against a QoS rule GET",
            runs.Median("QosGetAllRow") / kQosRules / qosGet, QuorBench::Goal::kAtMost, 0.5, "x");
    t.Check("MAC permit-list CREATE into 999 addresses, against one into 9",
            runs.Median("MacCreateFull") / runs.Median("MacCreateSmall"), QuorBench::Goal::kAtMost,
            1.2, "x");
    t.Check("MAC permit-list GET-ALL of 1,000 addresses per row, against a GET",
            runs.Median("MacGetAllRow") / (kPermitRows + 1) / runs.Median("MacGet"),
            QuorBench::Goal::kAtMost, 0.5, "x");
    t.Report("QoS rule GET round trip", qosGet / 1000, "us");
    t.Report("QoS rule GET round trip after a 2 ms pause", runs.Median("QosGetPaused") / 1000,
             "us");
    t.Report("QoS rule CREATE through the classifier", runs.Median("QosCreate") / 1000, "us");
    t.Report("plain SQLite one-row durable commit", runs.Median("PlainCommit") / 1000, "us");
    delete g_Setup;
    return t.ExitCode();
}
