// The agent's interface module against real interfaces: each test runs in a network
// namespace of its own with veth devices, an alias and a default route.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>

#include <map>
#include <set>

#include "../agent/agent_fixture.h"
#include "../harness/node_fixture.h"
#include "../harness/program_run.h"

using namespace QuorTest;

namespace {

std::string IfMessage(uint32_t op, const _mib_if_entry_t* rec, uint16_t tx, uint32_t start = 0,
                      uint32_t end = 0) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_IF_ENTRY, 0);
    h.m_SessionId = 7;
    h.m_TransactionId = tx;
    h.m_StartRecord = start;
    h.m_EndRecord = end;
    h.m_NumOfRecords = rec ? 1 : 0;
    nms_msg_hdr_write(&b, &h);
    if (rec)
        nms_msg_if_entry_write(&b, rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

std::string IpMessage(uint32_t op, const _mib_ipaddr_entry_t& rec, uint16_t tx) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_IPADDR_ENTRY, 0);
    h.m_SessionId = 7;
    h.m_TransactionId = tx;
    h.m_NumOfRecords = 1;
    nms_msg_hdr_write(&b, &h);
    nms_msg_ipaddr_entry_write(&b, &rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

// How long an answer or the agent's start-up may take.  Generous, for the sanitizer build
// on a loaded machine: only a failing test waits this long.
constexpr int kAnswerMs = 10000;
constexpr int kStartMs = 30000;

// The agent with the node-management test hook (nodes_test_agent.cc); true once it
// serves mailbox 29.  env is the agent's environment.
bool StartNodesAgent(AgentNode& node,
                     const std::vector<std::string>& env = {"CFGAGENT_TICK_MS=10"}) {
    size_t logAt = node.AgentLog().size(), errAt = node.Stderr().size();
    if (!node.agent.Start({node.Bin("cfgagent_nodestest"), node.Path("/db")}, env, node.ErrFile()))
        return false;
    return WaitUntil(
               [&] {
                   return node.agent.Exited() ||
                          (node.AgentLog().find("CfgAgent Audit Thread PID", logAt) !=
                               std::string::npos &&
                           node.Stderr().find("SendHandshakeToDiscovery", errAt) !=
                               std::string::npos);
               },
               kStartMs) &&
           !node.agent.Exited();
}

// An ACTION to the test hook (class 93) with the instance id that selects what it does
// and a node number some of its cases use; its answer.
Reply HookAsk(Client& c, uint16_t what, uint16_t number = 0) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_ACTION, static_cast<NmsClassType_t>(93), what);
    h.m_TransactionId = static_cast<uint16_t>(900 + what);
    h.m_Id.m_PlatformNumber = number;
    nms_msg_hdr_write(&b, &h);
    Reply r;
    r.hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(-1);
    if (c.SendBytes(std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b))))
        c.Recv(r, kAnswerMs);
    return r;
}

// The hook's answer to a request that carries text as its error text.
Reply HookAskText(Client& c, uint16_t what, const std::string& text) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_ACTION, static_cast<NmsClassType_t>(93), what);
    h.m_TransactionId = static_cast<uint16_t>(900 + what);
    h.pm_ErrorDescr = text.c_str();
    nms_msg_hdr_write(&b, &h);
    Reply r;
    r.hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(-1);
    if (c.SendBytes(std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b))))
        c.Recv(r, kAnswerMs);
    return r;
}

// The status of the hook's answer (-1 when none came).
int Hook(Client& c, uint16_t what) {
    return static_cast<int>(HookAsk(c, what).hdr.m_OpStatus);
}

// Reads the header again from the reply's own bytes, so that its error text points into
// this reply (after an assignment it points into the reply assigned from).
void Own(Reply& r) {
    NmsBufInitCopyForReading(&r.buf, r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    nms_msg_hdr_read(&r.buf, &r.hdr);
}

class NodesSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        const char* cmds[] = {
            "ip link set lo up",
            "ip link add eth0 type veth peer name eth0p",
            "ip addr add 10.1.0.5/24 dev eth0",
            "ip addr add 10.1.0.9/24 dev eth0 label eth0:0",
            "ip link set eth0 up",
            "ip link set eth0p up",
            "ip route add default via 10.1.0.1",
            "ip link add quor2 type veth peer name eth1",
            "ip addr add 10.2.0.5/24 dev quor2",
            "ip link set quor2 up",
            "ip link set eth1 up",
        };
        for (const char* c : cmds)
            ASSERT_EQ(system((std::string(c) + " 2>/dev/null").c_str()), 0) << c;
        ASSERT_TRUE(node.StartHost());
        db = node.Path("/db");
        WriteFile(db + "/quor.conf", "UDP_IF=eth0\nREAL_IF=eth0\n");
        WriteFile(db + "/ifcfg-eth0",
                  "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='static'\nIPADDR='10.1.0.5'\n"
                  "NETMASK='255.255.255.0'\nGATEWAY='10.1.0.1'\n");
        WriteFile(db + "/network", "HOSTNAME=wnc\n");
        WriteFile(db + "/hosts", "127.0.0.1\tlocalhost\n10.1.0.5\twnc\t\t#Q_HOSTNAME\n");
        ASSERT_TRUE(StartNodesAgent(node, AgentEnv()));
    }
    virtual std::vector<std::string> AgentEnv() { return {"CFGAGENT_TICK_MS=10"}; }
    Reply Ask(Client& c, const std::string& m) {
        Reply r;
        EXPECT_TRUE(c.SendBytes(m));
        EXPECT_TRUE(c.Recv(r, kAnswerMs));
        return r;
    }
    // Every address row, by a GET-ALL walked to its last answer.
    std::vector<_mib_ipaddr_entry_t> AllIp(Client& cli, uint16_t tx) {
        std::vector<_mib_ipaddr_entry_t> out;
        _mib_ipaddr_entry_t none{};
        Reply r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, none, tx));
        for (;;) {
            Own(r);
            if (r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
                break;
            _mib_ipaddr_entry_t e{};
            nms_msg_ipaddr_entry_read(&r.buf, &e);
            out.push_back(e);
            if (r.hdr.m_MoreFlag == 0 || !cli.Recv(r, kAnswerMs))
                break;
        }
        return out;
    }
    AgentNode node;
    std::string db;
};

TEST_F(NodesSystem, UploadedRowsAnswerGetAllGetAndSet) {
    Client cli(43);
    ASSERT_TRUE(cli.bound());
    _mib_if_entry_t empty{};
    // GET-ALL with an empty mask: the UDP interface and the second interface.
    ASSERT_TRUE(cli.SendBytes(IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &empty, 1)));
    std::vector<_mib_if_entry_t> rows;
    std::vector<std::string> keep;
    for (int i = 0; i < 2; ++i) {
        Reply r;
        ASSERT_TRUE(cli.Recv(r, kAnswerMs)) << i;
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
        EXPECT_EQ(r.hdr.m_MoreFlag, i == 0 ? 1 : 0);
        _mib_if_entry_t e{};
        nms_msg_if_entry_read(&r.buf, &e);
        keep.push_back(e.m_IfDescr ? e.m_IfDescr : "");
        rows.push_back(e);
    }
    std::set<std::pair<int, std::string>> nodes;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].m_IfPlatformType, 1);
        nodes.insert({static_cast<int>(rows[i].m_IfPlatformNumber), keep[i]});
    }
    EXPECT_EQ(nodes, (std::set<std::pair<int, std::string>>{{1, "eth0"}, {2, "eth1"}}));

    // A range of the rows: those rows under the count of all, or none.
    Reply w = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &empty, 20, 2, 5));
    Own(w);
    EXPECT_EQ(w.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(w.hdr.m_MoreFlag, 0);
    EXPECT_EQ(w.hdr.m_TotalRecords, 2u);
    _mib_if_entry_t second{};
    nms_msg_if_entry_read(&w.buf, &second);
    EXPECT_EQ(second.m_IfDescr ? std::string(second.m_IfDescr) : "", keep[1]);
    w = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &empty, 21, 3, 5));
    Own(w);
    EXPECT_EQ(w.hdr.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    EXPECT_EQ(w.hdr.m_TotalRecords, 2u);

    // GET with an empty mask: the first interface.
    Reply g = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_REQUEST, &empty, 2));
    ASSERT_EQ(g.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    _mib_if_entry_t first{};
    nms_msg_if_entry_read(&g.buf, &first);
    EXPECT_EQ(first.m_IfPlatformNumber, 1);
    EXPECT_EQ(first.m_IfIndex, if_nametoindex("eth0"));
    EXPECT_EQ(first.m_DefaultGatewayAddr, 0x0A010001u);

    // A gateway outside the north-bound subnet.
    _mib_if_entry_t set{};
    set.m_FieldMask = M_IF_ENTRY_DEFAULT_GATEWAY_ADDR;
    set.m_DefaultGatewayAddr = 0x0A090901;
    Reply s = Ask(cli, IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &set, 3));
    EXPECT_EQ(s.hdr.m_OpStatus, NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET);

    // A gateway, MTU or MAC address that cannot work is refused by name, and nothing of it
    // is written (the interface is 10.1.0.5/24).
    const std::string before = ReadFile(db + "/ifcfg-eth0");
    struct {
        uint64_t mask;
        uint32_t gateway, mtu;
        NmsMacAddress_t mac;
        const char* text;
    } bad[] = {
        {M_IF_ENTRY_DEFAULT_GATEWAY_ADDR,
         0x0A010005,
         0,
         {},
         "Error: gateway 10.1.0.5 is the address itself."},
        {M_IF_ENTRY_DEFAULT_GATEWAY_ADDR,
         0x0A0100FF,
         0,
         {},
         "Error: gateway 10.1.0.255 is the broadcast address of its subnet."},
        {M_IF_ENTRY_DEFAULT_GATEWAY_ADDR,
         0x0A010000,
         0,
         {},
         "Error: gateway 10.1.0.0 is the network address of its subnet."},
        {M_IF_ENTRY_IF_MTU, 0, 4, {}, "Error: MTU 4 is not within 68 to 1500."},
        {M_IF_ENTRY_IF_MTU, 0, 65536, {}, "Error: MTU 65536 is not within 68 to 1500."},
        {M_IF_ENTRY_IF_PHYS_ADDRESS,
         0,
         0,
         {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}},
         "Error: a group MAC address is no interface's address."},
        {M_IF_ENTRY_IF_PHYS_ADDRESS,
         0,
         0,
         {},
         "Error: MAC address 00:00:00:00:00:00 is no interface's address."},
    };
    uint16_t badTx = 30;
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        _mib_if_entry_t one{};
        one.m_FieldMask = b.mask;
        one.m_DefaultGatewayAddr = b.gateway;
        one.m_IfMtu = b.mtu;
        one.m_IfPhysAddress = b.mac;
        Reply r = Ask(cli, IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &one, badTx++));
        Own(r);
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER);
        ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
        EXPECT_STREQ(r.hdr.pm_ErrorDescr, b.text);
        EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"), before);
    }

    // MTU, MAC and gateway all as stored: nothing needs a restart.
    set.m_FieldMask =
        M_IF_ENTRY_DEFAULT_GATEWAY_ADDR | M_IF_ENTRY_IF_MTU | M_IF_ENTRY_IF_PHYS_ADDRESS;
    set.m_DefaultGatewayAddr = first.m_DefaultGatewayAddr;
    set.m_IfMtu = first.m_IfMtu;
    set.m_IfPhysAddress = first.m_IfPhysAddress;
    s = Ask(cli, IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &set, 4));
    EXPECT_EQ(s.hdr.m_OpStatus, NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED);

    // A new MTU waits in the interface file.
    set.m_FieldMask = M_IF_ENTRY_IF_MTU;
    set.m_IfMtu = 1400;
    s = Ask(cli, IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &set, 5));
    EXPECT_EQ(s.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    // The repeated SET wrote the MAC it names (as MACADDR) and the gateway again.
    char mac[18];
    const uint8_t* m = first.m_IfPhysAddress.data;
    snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"),
              "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='static'\nIPADDR='10.1.0.5'\n"
              "NETMASK='255.255.255.0'\nGATEWAY='10.1.0.1'\nMACADDR='" +
                  std::string(mac) + "'\nMTU='1400'\n");
    EXPECT_EQ(ReadFile(db + "/hosts"), "127.0.0.1\tlocalhost\n10.1.0.5\twnc\t\t#Q_HOSTNAME\n");

    // Lookups that other modules use: an interface's MAC as text, none for an index that
    // names no row; a new north-bound address waits in the interface file.
    Reply h = HookAsk(cli, 5, first.m_IfIndex);
    Own(h);
    EXPECT_EQ(h.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_NE(h.hdr.pm_ErrorDescr, nullptr);
    EXPECT_STREQ(h.hdr.pm_ErrorDescr, mac);
    EXPECT_EQ(HookAsk(cli, 5, 250).hdr.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    EXPECT_EQ(Hook(cli, 6), NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_NE(ReadFile(db + "/ifcfg-eth0").find("IPADDR='10.1.0.8'\n"), std::string::npos)
        << ReadFile(db + "/ifcfg-eth0");
}

TEST_F(NodesSystem, AddressChangesRewriteInterfaceAndHostsFiles) {
    Client cli(43);
    ASSERT_TRUE(cli.bound());
    const std::string kHostsHead =
        "# Do not remove the following line, or various programs\n"
        "# that require network functionality will fail.\n127.0.0.1\tlocalhost\n";
    _mib_ipaddr_entry_t rec{};
    rec.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK |
                      M_IPADDR_ENTRY_BROADCAST_ADDR | M_IPADDR_ENTRY_DEFAULT_GATEWAY_ADDR;
    rec.m_IfNumber = 1;
    rec.m_IpAddr = 0x0A010203;
    rec.m_NetMask = 0xFFFF0000;
    rec.m_BroadcastAddr = 0x0A01FFFF;
    rec.m_DefaultGatewayAddr = 0x0A010001;
    Reply r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, rec, 1));
    Own(r);
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
    EXPECT_STREQ(r.hdr.pm_ErrorDescr,
                 "Warning: Controller reboot is required for the configuration changes to be "
                 "effective.");
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"),
              "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='static'\nIPADDR='10.1.2.3'\n"
              "NETWORK='10.1.0.0'\nNETMASK='255.255.0.0'\nBROADCAST='10.1.255.255'\n"
              "GATEWAY='10.1.0.1'\n");
    EXPECT_EQ(access((db + "/ifcfg-eth0.bak").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(db + "/hosts"), kHostsHead + "10.1.2.3\twnc\t\t#Q_HOSTNAME\n");

    // To DHCP: the file keeps three lines and the static address leaves the hosts file.
    _mib_ipaddr_entry_t dhcp{};
    dhcp.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_ASSIGNED_TYPE;
    dhcp.m_IfNumber = 1;
    dhcp.m_AssignedType = IF_IP_ASSIGNMENT_DHCP;
    r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, dhcp, 2));
    Own(r);
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"), "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='dhcp'\n");
    EXPECT_EQ(ReadFile(db + "/hosts"), kHostsHead);

    // Refusals leave the files alone.
    struct {
        uint64_t mask;
        uint16_t ifNumber;
        uint32_t addr, netmask, gw;
        _NmsOperationStatus_t status;
        const char* text;
    } cases[] = {
        {0x2 | 0x8 | 0x10, 3, 0x0A000001, 0xFF000000, 0, NMS_OPERATION_STATUS_INVALID_PARAMETER,
         "Error: Only first and second interfaces can be modified."},
        {0x2 | 0x8 | 0x10, 1, 0x0A000001, 0xFF00FF00, 0, MapqretToOpStatus((int32_t)0xFFF50017),
         "Error: Bad Netmask."},
        {0x2 | 0x8 | 0x10, 1, 0x0A000000, 0xFF000000, 0, NMS_OPERATION_STATUS_INVALID_PARAMETER,
         "Error: IP address cannot be a broadcast."},
        {0x2 | 0x8 | 0x10 | 0x40, 1, 0x0A000001, 0xFF000000, 0x0B000001,
         NMS_OPERATION_STATUS_INVALID_PARAMETER, "Error: IP address is not a reachable address."},
        {0x2 | 0x8 | 0x40, 1, 0x0A000001, 0, 0x0A000001, NMS_OPERATION_STATUS_INVALID_PARAMETER,
         "Error: IP Address and Gateway IP Address cannot be the same."},
    };
    uint16_t tx = 10;
    for (const auto& c : cases) {
        _mib_ipaddr_entry_t bad{};
        bad.m_FieldMask = c.mask | 0x200;
        bad.m_AssignedType = IF_IP_ASSIGNMENT_STATIC;
        bad.m_IfNumber = c.ifNumber;
        bad.m_IpAddr = c.addr;
        bad.m_NetMask = c.netmask;
        bad.m_DefaultGatewayAddr = c.gw;
        r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, bad, tx++));
        Own(r);
        EXPECT_EQ(r.hdr.m_OpStatus, c.status) << c.text;
        ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr) << c.text;
        EXPECT_STREQ(r.hdr.pm_ErrorDescr, c.text);
    }
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"), "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='dhcp'\n");
    EXPECT_EQ(access((db + "/ifcfg-eth1").c_str(), F_OK), -1);

    // The address and the gateway are checked as they will be stored: a change that names
    // only one of them meets the stored other.
    rec.m_FieldMask |= M_IPADDR_ENTRY_ASSIGNED_TYPE;
    rec.m_AssignedType = IF_IP_ASSIGNMENT_STATIC;
    r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, rec, tx++));
    Own(r);
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    const std::string stored = ReadFile(db + "/ifcfg-eth0");
    ASSERT_NE(stored.find("GATEWAY='10.1.0.1'"), std::string::npos) << stored;
    struct {
        uint64_t field;
        uint32_t value;
    } halves[] = {{M_IPADDR_ENTRY_DEFAULT_GATEWAY_ADDR, 0x0A010203},
                  {M_IPADDR_ENTRY_IP_ADDR, 0x0A010001}};
    for (const auto& h : halves) {
        _mib_ipaddr_entry_t one{};
        one.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | h.field;
        one.m_IfNumber = 1;
        (h.field == M_IPADDR_ENTRY_IP_ADDR ? one.m_IpAddr : one.m_DefaultGatewayAddr) = h.value;
        r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, one, tx++));
        Own(r);
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER) << h.field;
        ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr) << h.field;
        EXPECT_STREQ(r.hdr.pm_ErrorDescr,
                     "Error: IP Address and Gateway IP Address cannot be the same.");
    }
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth0"), stored);
}

// A discovery update of a controller node (node type 2), or of another node type, with its
// key-value text.
std::string AscUpdate(int kind, int commNodeId, const std::string& kv, int nodeType = 2) {
    std::string u(14, '\0');
    u[1] = static_cast<char>(kind);
    u[3] = static_cast<char>(nodeType);
    u[4] = static_cast<char>(commNodeId >> 8);
    u[5] = static_cast<char>(commNodeId & 0xff);
    return u + kv + '\0';
}

struct AscRow {
    uint16_t id = 0, comm = 0;
    int oper = 0, avail = 0;
    std::string descr, location, serial, version;
};

std::vector<AscRow> AllAsc(Client& cli, uint16_t tx) {
    std::vector<AscRow> out;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ASC_ENTRY, 0);
    h.m_TransactionId = tx;
    nms_msg_hdr_write(&b, &h);
    cli.SendBytes(std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b)));
    for (;;) {
        Reply r;
        if (!cli.Recv(r, kAnswerMs) || r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
            break;
        _mib_asc_entry_t e{};
        nms_msg_asc_entry_read(&r.buf, &e);
        AscRow row;
        row.id = e.m_Id;
        row.comm = e.m_CommNodeId;
        row.oper = e.m_OperationalState;
        row.avail = e.m_AvailabilityStatus;
        row.descr = e.m_Descr ? e.m_Descr : "";
        row.location = e.m_Location ? e.m_Location : "";
        row.serial = e.m_SerialNumber ? e.m_SerialNumber : "";
        row.version = e.m_SoftwareVersion ? e.m_SoftwareVersion : "";
        out.push_back(row);
        if (r.hdr.m_MoreFlag == 0)
            break;
    }
    return out;
}

// A request of class 19 with one record.
std::string AscMessage(uint32_t op, const _mib_asc_entry_t& rec, uint16_t tx) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_ASC_ENTRY, 0);
    h.m_TransactionId = tx;
    h.m_NumOfRecords = 1;
    nms_msg_hdr_write(&b, &h);
    nms_msg_asc_entry_write(&b, &rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

Reply AscAsk(Client& cli, uint32_t op, const _mib_asc_entry_t& rec, uint16_t tx) {
    Reply r;
    cli.SendBytes(AscMessage(op, rec, tx));
    cli.Recv(r, kAnswerMs);
    return r;
}

// An operator's SET of node id's location; its answer.
Reply SetLocation(Client& cli, uint16_t id, const char* location, uint16_t tx) {
    _mib_asc_entry_t change{};
    change.m_FieldMask = 0x1 | 0x8;
    change.m_Id = id;
    change.m_Location = location;
    return AscAsk(cli, NMS_OPERATION_TYPE_SET_REQUEST, change, tx);
}

TEST_F(NodesSystem, ControllerNodesFromDiscovery) {
    Client discovery(33), cli(44);
    ASSERT_TRUE(discovery.bound());
    // Without a serial number nothing is stored; a lost unknown node leaves no trace.
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "name=x\n")));
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(2, 8, "SERIAL_NUMBER=SN8\n")));
    EXPECT_TRUE(AllAsc(cli, 1).empty());

    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SN1\n")));
    std::vector<AscRow> rows;
    WaitUntil([&] { return !(rows = AllAsc(cli, 2)).empty(); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].comm, 7);
    EXPECT_EQ(rows[0].descr, "Quor ASC 1");
    EXPECT_EQ(rows[0].location, "Quor Networks");
    EXPECT_EQ(rows[0].serial, "SN1");
    EXPECT_EQ(rows[0].version, "Unknown");
    EXPECT_EQ(rows[0].oper, OPERATIONAL_STATE_DISABLED);
    // The node's state, interfaces and addresses are asked for at its mailbox 29; with no
    // route to it the fetch fails and the node is marked FAILED.
    EXPECT_EQ(rows[0].avail, AVAIL_STATUS_FAILED);

    // A new transport id keeps the management id; a second node gets the next id.
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(3, 9, "SERIAL_NUMBER=SN1\n")));
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 12, "SERIAL_NUMBER=SN2\n")));
    WaitUntil([&] { return (rows = AllAsc(cli, 3)).size() == 2; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].comm, 9);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].descr, "Quor ASC 2");

    // An operator's change goes to the node's mailbox 29; with no route it cannot be sent.
    EXPECT_EQ(SetLocation(cli, 1, "Lab", 30).hdr.m_OpStatus, NMS_OPERATION_STATUS_SEND_ERROR);

    // Lost, then after a restart every node is OFFLINE.
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(2, 12, "SERIAL_NUMBER=SN2\n")));
    WaitUntil([&] {
        rows = AllAsc(cli, 4);
        return rows.size() == 2 && rows[1].avail == AVAIL_STATUS_OFFLINE;
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].avail, AVAIL_STATUS_OFFLINE);
    EXPECT_EQ(node.agent.Term(), 0);
    ASSERT_TRUE(StartNodesAgent(node));
    rows = AllAsc(cli, 5);
    ASSERT_EQ(rows.size(), 2u);
    for (const AscRow& r : rows) {
        EXPECT_EQ(r.avail, AVAIL_STATUS_OFFLINE) << r.id;
        EXPECT_EQ(r.oper, OPERATIONAL_STATE_DISABLED) << r.id;
    }
    // Only the node that was not down already gets a new node-down alarm.
    Client alarms(45);
    std::vector<ListedAlarm> list = AlarmList(alarms, 1);
    EXPECT_EQ(CountAlarms(list, 6, 2, 1), 1u);
    EXPECT_EQ(CountAlarms(list, 6, 2, 2), 0u);
    // A node that is down is deleted with its default interface row; the other stays.
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 9, "SERIAL_NUMBER=SN1\n")));
    WaitUntil([&] {
        rows = AllAsc(cli, 6);
        return !rows.empty() && rows[0].avail != AVAIL_STATUS_OFFLINE;
    });
    EXPECT_TRUE(WaitUntil([&] { return CountAlarms(AlarmList(alarms, 2), 6, 2, 1) == 0; }));
    _mib_asc_entry_t del{};
    del.m_FieldMask = 0x1;
    del.m_Id = 2;
    Reply d = AscAsk(cli, NMS_OPERATION_TYPE_DELETE, del, 7);
    EXPECT_EQ(d.hdr.m_OperationType, NMS_OPERATION_TYPE_DELETE_RESPONSE);
    EXPECT_EQ(d.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    del.m_Id = 2;
    EXPECT_EQ(AscAsk(cli, NMS_OPERATION_TYPE_DELETE, del, 8).hdr.m_OpStatus,
              NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    rows = AllAsc(cli, 9);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    _mib_if_entry_t ifKey{};
    ifKey.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER;
    ifKey.m_IfPlatformType = static_cast<NmsNodeType_t>(2);
    ifKey.m_IfPlatformNumber = 2;
    EXPECT_EQ(Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &ifKey, 10)).hdr.m_OpStatus,
              NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
}

// Starts peer as controller node (2, instance) joined to the agent's namespace on
// 10.<subnet>.0.0/24: the agent at .1 on the bridge ascbr (made by the first call, host 2),
// the peer at .<host> at the end of the veth pair ascl<instance>/ascp<instance>; with the
// transport routes both ways.  One bridge lets the agent reach every peer from one address.
void JoinControllerNode(AgentNode& node, Node& peer, int instance, int subnet, int host = 2) {
    Node::Options o;
    o.node = 2;
    o.instance = static_cast<uint16_t>(instance);
    ASSERT_TRUE(peer.Start(o));
    const std::string n = std::to_string(instance);
    const std::string net = "10." + std::to_string(subnet) + ".0.";
    const std::string addr = net + std::to_string(host);
    if (host == 2) {
        ASSERT_EQ(system(("ip link add ascbr type bridge && ip addr add " + net +
                          "1/24 dev ascbr && ip link set ascbr up")
                             .c_str()),
                  0);
    }
    const std::string link = "ip link add ascl" + n + " type veth peer name ascp" + n + " netns " +
                             std::to_string(peer.anchor()) + " 2>/dev/null";
    ASSERT_EQ(system(link.c_str()), 0);
    ASSERT_EQ(
        system(("ip link set ascl" + n + " master ascbr && ip link set ascl" + n + " up").c_str()),
        0);
    const std::string ip = "/usr/sbin/ip";
    ASSERT_EQ(peer.Run({ip, "addr", "add", addr + "/24", "dev", "ascp" + n}), 0);
    ASSERT_EQ(peer.Run({ip, "link", "set", "ascp" + n, "up"}), 0);
    const std::string route =
        "echo 'add 2 " + n + " 0 " + addr + "' > " + node.Path("/proc/quor/kpost/rt_config");
    ASSERT_EQ(system(route.c_str()), 0);
    std::string out;
    ASSERT_EQ(
        peer.Run({"/bin/sh", "-c",
                  "echo 'add 1 1 0 " + net + "1' > " + peer.Path("/proc/quor/kpost/rt_config")},
                 &out),
        0)
        << out;
}

TEST_F(NodesSystem, ControllerNodeOnASecondNodeAnswersTheUpload) {
    Node peer;
    JoinControllerNode(node, peer, 7, 81);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(peer.StartPeerd("asc",
                                "mailbox 29 asc\n"
                                "on 29 asc_entry get_request\n"
                                "reply record m_Id=1 m_OperationalState=1 m_AvailabilityStatus=3 "
                                "m_SoftwareVersion=\"7.3.1\"\n"
                                "on 29 if_entry get_all_request\n"
                                "reply record m_IfIndex=100 m_IfSpeedMbps=1000 m_IfOperStatus=1\n"
                                "on 29 ipaddr_entry get_all_request\n"
                                "reply record m_Id=1 m_IfNumber=1 m_IpAddr=10.81.0.2 "
                                "m_NetMask=255.255.255.0 record m_Id=2 m_IfNumber=2 "
                                "m_IpAddr=10.82.0.2 m_NetMask=255.255.0.0\n"
                                "on 29 asc_entry set_request\n"
                                "reply record m_Id=1 m_Location=Lab\n"
                                "on 29 ipaddr_entry set_request\n"
                                "reply record m_Id=3 m_IfNumber=1 m_IpAddr=10.81.0.9\n"))
        << peer.Output("asc");

    Client discovery(33), cli(44);
    ASSERT_TRUE(discovery.bound());
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SN7\n")));
    // The state, the interfaces and the addresses are asked for at the node's mailbox 29.
    std::vector<std::string> log = peer.WaitPeerLog("asc", 3);
    ASSERT_EQ(log.size(), 3u) << peer.Output("asc") << node.Stderr();
    const char* classes[] = {"\"Class\": \"ASC_ENTRY\"", "\"Class\": \"IF_ENTRY\"",
                             "\"Class\": \"IPADDR_ENTRY\""};
    const char* ops[] = {"\"Operation\": \"GET REQUEST\"", "\"Operation\": \"GET ALL REQUEST\"",
                         "\"Operation\": \"GET ALL REQUEST\""};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(log[i].find("\"at\": \"2:7:29\""), std::string::npos) << log[i];
        EXPECT_NE(log[i].find("\"from\": \"1:1:29\""), std::string::npos) << log[i];
        EXPECT_NE(log[i].find(classes[i]), std::string::npos) << log[i];
        EXPECT_NE(log[i].find(ops[i]), std::string::npos) << log[i];
        EXPECT_NE(log[i].find("\"replies\": 1"), std::string::npos) << log[i];
    }

    // The node's own state and version are stored in its row.
    std::vector<AscRow> rows;
    WaitUntil([&] {
        rows = AllAsc(cli, 1);
        return rows.size() == 1 && rows[0].version != "Unknown";
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].comm, 7);
    EXPECT_EQ(rows[0].descr, "Quor ASC 1");
    EXPECT_EQ(rows[0].serial, "SN7");
    EXPECT_EQ(rows[0].version, "7.3.1");
    EXPECT_EQ(rows[0].oper, OPERATIONAL_STATE_ENABLED);
    EXPECT_EQ(rows[0].avail, AVAIL_STATUS_ONLINE);

    // The node's interface answer updates its default interface row.
    _mib_if_entry_t ifKey{};
    ifKey.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER;
    ifKey.m_IfPlatformType = static_cast<NmsNodeType_t>(2);
    ifKey.m_IfPlatformNumber = 1;
    _mib_if_entry_t got{};
    std::string descr, nodeName;
    WaitUntil([&] {
        Reply r = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &ifKey, 2));
        Own(r);
        if (r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
            return false;
        nms_msg_if_entry_read(&r.buf, &got);
        descr = got.m_IfDescr ? got.m_IfDescr : "";
        nodeName = got.m_IfNodeName ? got.m_IfNodeName : "";
        while (r.hdr.m_MoreFlag && cli.Recv(r, kAnswerMs)) {
        }
        return got.m_IfSpeedMbps == 1000;
    });
    EXPECT_EQ(got.m_IfPlatformType, 2);
    EXPECT_EQ(got.m_IfPlatformNumber, 1);
    EXPECT_EQ(got.m_IfIndex, 100);
    EXPECT_EQ(descr, "eth0-1-100");
    EXPECT_EQ(nodeName, "Quor ASC 1");
    EXPECT_EQ(got.m_IfSpeedMbps, 1000u);
    EXPECT_EQ(got.m_IfOperStatus, OPERATIONAL_STATE_ENABLED);
    EXPECT_EQ(got.m_CommNodeId, 7);

    // Both addresses of the node's one answer are stored under the node.
    std::set<std::pair<int, uint32_t>> addrs;
    WaitUntil([&] {
        addrs.clear();
        for (const auto& e : AllIp(cli, 3))
            if (e.m_PlatformType == 2 && e.m_PlatformNumber == 1)
                addrs.insert({int{e.m_IfNumber}, uint32_t{e.m_IpAddr}});
        return addrs.size() == 2;
    });
    EXPECT_EQ(addrs, (std::set<std::pair<int, uint32_t>>{{1, 0x0A510002}, {2, 0x0A520002}}));

    // An operator's change goes to the node, its answer comes back and the row keeps it.
    Reply s = SetLocation(cli, 1, "Lab", 30);
    EXPECT_EQ(s.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(s.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(s.hdr.m_TransactionId, 30);
    log = peer.WaitPeerLog("asc", 4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[3].find("\"Operation\": \"SET REQUEST\""), std::string::npos) << log[3];
    EXPECT_NE(log[3].find("\"Location\": \"Lab\""), std::string::npos) << log[3];
    rows = AllAsc(cli, 31);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].location, "Lab");

    // The XML CLI's change of the node's interface goes to the node (which does not answer
    // here) and its audit line to the system log at once.
    SyslogListener syslog(node.host.root());
    Client xml(71);
    _mib_if_entry_t mtu{};
    mtu.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE | M_IF_ENTRY_IF_PLATFORM_NUMBER |
                      M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_MTU;
    mtu.m_IfPlatformType = static_cast<NmsNodeType_t>(2);
    mtu.m_IfPlatformNumber = 1;
    mtu.m_IfIndex = 100;
    mtu.m_IfMtu = 1400;
    ASSERT_TRUE(xml.SendBytes(IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &mtu, 50)));
    log = peer.WaitPeerLog("asc", 5);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[4].find("\"Class\": \"IF_ENTRY\""), std::string::npos) << log[4];
    EXPECT_NE(log[4].find("\"Operation\": \"SET REQUEST\""), std::string::npos) << log[4];
    std::vector<std::string> lines = syslog.Lines(500);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("| CONFIG | [MODIFY:Interface Table]<ASC:1>")) << lines[0];

    // A change of the node's address passed on as the requester's own: the node's answer
    // comes back under the requester's transaction id and the address is stored.
    EXPECT_EQ(HookAsk(cli, 8, 1).hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    Reply relayed;
    ASSERT_TRUE(cli.Recv(relayed, kAnswerMs));
    EXPECT_EQ(relayed.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(relayed.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(relayed.hdr.m_TransactionId, 908);
    log = peer.WaitPeerLog("asc", 6);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_NE(log[5].find("\"Class\": \"IPADDR_ENTRY\""), std::string::npos) << log[5];
    EXPECT_NE(log[5].find("\"Operation\": \"SET REQUEST\""), std::string::npos) << log[5];
    bool stored = false;
    for (const auto& e : AllIp(cli, 60))
        stored |= e.m_PlatformType == 2 && e.m_PlatformNumber == 1 && e.m_Id == 3 &&
                  e.m_IpAddr == 0x0A510009 && e.m_NetMask == 0xFFFFFF00;
    EXPECT_TRUE(stored);

    // Rows made without discovery: by a transport id that no node has (a new id), by an
    // id (always a new one), not for the transport id of a node that is online, and not
    // without either.
    struct {
        uint16_t number;
        _NmsOperationStatus_t status;
        const char* id;
    } creates[] = {
        {7, MapqretToOpStatus(static_cast<int32_t>(0xFFF5000A)), nullptr},
        {40, NMS_OPERATION_STATUS_SUCCESS, "2"},
        {0, NMS_OPERATION_STATUS_SUCCESS, "3"},
        {0xFFFF, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr},
    };
    for (const auto& c : creates) {
        Reply h = HookAsk(cli, 9, c.number);
        Own(h);
        EXPECT_EQ(h.hdr.m_OpStatus, c.status) << c.number;
        if (c.id != nullptr) {
            ASSERT_NE(h.hdr.pm_ErrorDescr, nullptr) << c.number;
            EXPECT_STREQ(h.hdr.pm_ErrorDescr, c.id);
        }
    }
    rows = AllAsc(cli, 61);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].descr, "Quor ASC 1");
    EXPECT_EQ(rows[1].descr, "Lab ASC");
    EXPECT_EQ(rows[2].descr, "Lab ASC");
}

// Two controller nodes, each on a node of its own: the orders to every node reach both,
// and a node's own notification is stored and passed on, but only from that node.
// Another controller reaches only the controller-node classes and answers: what else its
// configuration manager sends is refused with ACCESS_DENIED (27) and changes nothing.
TEST_F(NodesSystem, ControllerNodeIsRefusedWhatIsNotItsToSend) {
    Node peer;
    JoinControllerNode(node, peer, 7, 85);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(peer.StartPeerd("asc", "mailbox 29 asc\n")) << peer.Output("asc");
    const struct {
        const char* message;
        const char* answer;  // the answer's operation and status
    } cases[] = {
        {"local_user_mgmt create transaction 5 record m_UserName=intruder m_Password=Secret123 "
         "m_PrivLevel=4",
         "\"Operation\": \"CREATE RESPONSE\", \"OpStatus\": 27,"},
        {"radius_profile create transaction 6 record m_Name=evil m_RadiusIp=10.6.6.6",
         "\"Operation\": \"CREATE RESPONSE\", \"OpStatus\": 27,"},
        {"asc_entry get_all_request transaction 7",
         "\"Operation\": \"GET RESPONSE\", \"OpStatus\": 1,"},
    };
    size_t answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_EQ(peer.Peer("asc", std::string("send 29 1:1:29 ") + c.message), "ok");
        std::vector<std::string> log = peer.WaitPeerLog("asc", ++answers);
        ASSERT_EQ(log.size(), answers) << node.Stderr();
        EXPECT_NE(log.back().find(c.answer), std::string::npos) << log.back();
    }
    std::string out;
    if (FILE* p = popen(("sqlite3 -batch -cmd '.timeout 3000' '" + db +
                         "/quordb.dbs' \"select count(*) from NosLocalUserMgmt where "
                         "m_UserName='intruder'; select count(*) from NosRadiusProfile where "
                         "m_Name='evil';\" 2>&1")
                            .c_str(),
                        "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    EXPECT_EQ(out, "0\n0\n");
}

TEST_F(NodesSystem, OrdersReachEveryControllerNodeAndNodesReportThemselves) {
    Node peers[2];
    const int instances[2] = {7, 9};
    const std::string script =
        "mailbox 29 asc\n"
        "on 29 asc_entry get_request\n"
        "reply record m_OperationalState=1 m_AvailabilityStatus=3 m_SoftwareVersion=\"7.3.1\"\n"
        "on 29 if_entry get_all_request\n"
        "reply record m_IfIndex=100 m_IfOperStatus=1\n"
        "on 29 ipaddr_entry get_all_request\n"
        "reply status NO_SUCH_INSTANCE\n"
        "on 29 asc_entry set_request\n"
        "reply\n";
    for (int i = 0; i < 2; ++i) {
        JoinControllerNode(node, peers[i], instances[i], 83, 2 + i);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(peers[i].StartPeerd("asc", script)) << peers[i].Output("asc");
    }
    Client discovery(33), cli(44), clid(43);
    ASSERT_TRUE(clid.bound());
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SNA\n")));
    std::vector<AscRow> rows;
    WaitUntil([&] {
        rows = AllAsc(cli, 1);
        return rows.size() == 1 && rows[0].version == "7.3.1";
    });
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 9, "SERIAL_NUMBER=SNB\n")));
    WaitUntil([&] {
        rows = AllAsc(cli, 1);
        return rows.size() == 2 && rows[0].avail == AVAIL_STATUS_ONLINE &&
               rows[1].avail == AVAIL_STATUS_ONLINE && rows[1].version == "7.3.1";
    });
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].version, "7.3.1");

    // The restart order and then the identity MAC go to both nodes' mailbox 29.
    EXPECT_EQ(Hook(cli, 0), NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(Hook(cli, 1), NMS_OPERATION_STATUS_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> log = peers[i].WaitPeerLog("asc", 5);
        ASSERT_EQ(log.size(), 5u) << peers[i].Output("asc");
        const std::string id = "\"Id\": " + std::to_string(i + 1);
        for (size_t k = 3; k < 5; ++k) {
            EXPECT_NE(log[k].find("\"Operation\": \"SET REQUEST\""), std::string::npos) << log[k];
            EXPECT_NE(log[k].find("\"from\": \"1:1:29\""), std::string::npos) << log[k];
            EXPECT_NE(log[k].find(id), std::string::npos) << log[k];
        }
        // Id and administrative state SHUTTING_DOWN; then id and identity MAC.
        EXPECT_NE(log[3].find("\"FieldMask\": 33,"), std::string::npos) << log[3];
        EXPECT_NE(log[3].find("\"AdministrativeState\": 3,"), std::string::npos) << log[3];
        EXPECT_NE(log[4].find("\"FieldMask\": 2049,"), std::string::npos) << log[4];
        EXPECT_NE(log[4].find("\"OneQuorMac\": \"02:4b:9d:00:00:01\""), std::string::npos)
            << log[4];
    }

    // Node 1 reports a new location of its own: stored, and passed on to the CLI daemon.
    // What it says about node 2 is not taken.
    EXPECT_EQ(peers[0].Peer("asc",
                            "send 29 1:1:29 asc_entry avc_notif session 5 record m_Id=1 "
                            "m_Location=Roof"),
              "ok");
    EXPECT_EQ(peers[0].Peer("asc",
                            "send 29 1:1:29 asc_entry avc_notif record m_Id=2 "
                            "m_Location=Forged"),
              "ok");
    bool forwarded = false;
    WaitUntil([&] {
        Reply r;
        if (!clid.Recv(r, 100))
            return false;
        Own(r);
        if (r.hdr.m_OperationType != NMS_OPERATION_TYPE_AVC_NOTIF ||
            r.hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_ASC_ENTRY)
            return false;
        _mib_asc_entry_t e{};
        nms_msg_asc_entry_read(&r.buf, &e);
        forwarded = e.m_Location != nullptr && std::string(e.m_Location) == "Roof" &&
                    r.hdr.m_Id.m_PlatformNumber == 1 && r.hdr.m_SessionId == 5;
        return forwarded;
    });
    EXPECT_TRUE(forwarded);
    // Likewise for its addresses (what it says of node 2 goes first, so that it has been
    // handled once its own address is seen).
    for (const char* n : {"2 m_IpAddr=10.9.9.9", "1 m_IpAddr=10.9.9.8"})
        EXPECT_EQ(peers[0].Peer("asc", std::string("send 29 1:1:29 ipaddr_entry avc_notif record "
                                                   "m_Id=5 m_IfNumber=1 m_PlatformType=2 "
                                                   "m_PlatformNumber=") +
                                           n),
                  "ok");
    std::set<int> reported;
    WaitUntil([&] {
        reported.clear();
        for (const auto& e : AllIp(cli, 90))
            if (e.m_Id == 5 && e.m_PlatformType == 2)
                reported.insert(e.m_PlatformNumber);
        return !reported.empty();
    });
    EXPECT_EQ(reported, std::set<int>{1});
    rows = AllAsc(cli, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].location, "Roof");
    EXPECT_EQ(rows[1].location, "Quor Networks");

    // An operator's change that node 2 leaves unanswered is answered TIMEOUT once its
    // clean-up passes have run out (50 passes of 5 ticks of 10 ms here).
    ASSERT_EQ(peers[1].Peer("asc", "on 29 asc_entry set_request"), "ok");
    ASSERT_EQ(peers[1].Peer("asc", "silent"), "ok");
    Reply t = SetLocation(cli, 2, "Cellar", 40);
    EXPECT_EQ(t.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(t.hdr.m_OpStatus, NMS_OPERATION_STATUS_TIMEOUT);
    EXPECT_EQ(t.hdr.m_TransactionId, 40);
    EXPECT_EQ(AllAsc(cli, 41)[1].location, "Quor Networks");

    // So is an address change passed on to node 2, as a change of class 32.
    EXPECT_EQ(HookAsk(cli, 8, 2).hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    Reply ipt;
    ASSERT_TRUE(cli.Recv(ipt, kAnswerMs));
    EXPECT_EQ(ipt.hdr.m_OperationType, NMS_OPERATION_TYPE_SET_RESPONSE);
    EXPECT_EQ(ipt.hdr.m_OpStatus, NMS_OPERATION_STATUS_TIMEOUT);
    EXPECT_EQ(ipt.hdr.m_Id.m_ClassType, NMS_CLASS_TYPE_IPADDR_ENTRY);
    EXPECT_EQ(ipt.hdr.m_TransactionId, 908);
}

// An address change leaves its audit line only when the XML CLI asked for it: the CLI's
// change is made without a line, the XML CLI's next one is the only line and names it.
TEST_F(NodesSystem, AddressChangeIsAuditedOnlyForTheXmlCli) {
    SyslogListener syslog(node.host.root());
    auto request = [&](int from, const std::string& addr) {
        return QuorTest::RunProgram({node.Bin("nmsmsg"), "request", "--from", std::to_string(from),
                                     "--to", "0:0:29", "ipaddr_entry", "--op", "SET_REQUEST",
                                     "--field", "IfNumber=1", "--field", "IpAddr=" + addr});
    };
    ASSERT_EQ(request(43, "10.1.0.6"), 0);
    ASSERT_EQ(request(71, "10.1.0.7"), 0);
    std::vector<std::string> lines = syslog.Lines(500);
    ASSERT_EQ(lines.size(), 1u);
    // local2 (18) * 8 + info (6)
    EXPECT_EQ(lines[0].rfind("<150>", 0), 0u) << lines[0];
    EXPECT_TRUE(
        lines[0].ends_with("| CONFIG | [MODIFY:IP Addresses]<0>, IP Address:10.1.0.6->10.1.0.7"))
        << lines[0];
}

// A VLAN or a GRE tunnel on the second interface keeps it: neither removed nor made
// redundant.  Without them it is removed with its file.  The XML CLI's changes that were
// made are written to the audit log.
TEST_F(NodesSystem, SecondInterfaceKeptWhileAVlanOrGreTunnelUsesIt) {
    Client cli(71);
    ASSERT_TRUE(cli.bound());
    SyslogListener syslog(node.host.root());
    WriteFile(db + "/ifcfg-eth1", "DEVICE='eth1'\nONBOOT='yes'\nBOOTPROTO='static'\n");
    const std::string conf = ReadFile(db + "/quor.conf");
    const char kInUse[] = "Error: On second interface VLAN/GRE is configured.";
    _mib_ipaddr_entry_t del{};
    del.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER;
    del.m_IfNumber = 2;
    _mib_ipaddr_entry_t redundant{};
    redundant.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_INTERFACE_TYPE;
    redundant.m_IfNumber = 2;
    redundant.m_InterfaceType = IF_TYPE_REDUNDANT;
    struct {
        uint16_t tunnel;  // the hook's instance that stores it: 2 VLAN, 3 GRE
        uint32_t op;
        const _mib_ipaddr_entry_t* rec;
        _NmsOperationStatus_t status;
    } cases[] = {
        {2, NMS_OPERATION_TYPE_DELETE, &del, NMS_OPERATION_STATUS_PARM_IN_USE},
        {2, NMS_OPERATION_TYPE_SET_REQUEST, &redundant,
         NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG},
        {3, NMS_OPERATION_TYPE_DELETE, &del, NMS_OPERATION_STATUS_PARM_IN_USE},
        {3, NMS_OPERATION_TYPE_SET_REQUEST, &redundant,
         NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG},
    };
    uint16_t tx = 1, stored = 0;
    for (const auto& c : cases) {
        if (c.tunnel != stored) {
            ASSERT_EQ(Hook(cli, 4), NMS_OPERATION_STATUS_SUCCESS) << node.Stderr();
            ASSERT_EQ(Hook(cli, c.tunnel), NMS_OPERATION_STATUS_SUCCESS);
            stored = c.tunnel;
        }
        Reply r = Ask(cli, IpMessage(c.op, *c.rec, tx++));
        Own(r);
        EXPECT_EQ(r.hdr.m_OpStatus, c.status) << c.tunnel << " " << c.op;
        ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
        EXPECT_STREQ(r.hdr.pm_ErrorDescr, kInUse);
    }
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth1"), "DEVICE='eth1'\nONBOOT='yes'\nBOOTPROTO='static'\n");
    EXPECT_EQ(ReadFile(db + "/quor.conf"), conf);
    EXPECT_TRUE(syslog.Lines(200).empty());

    // A change of the first interface's address: its audit line names what changed.
    _mib_ipaddr_entry_t addr{};
    addr.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_IP_ADDR;
    addr.m_IfNumber = 1;
    addr.m_IpAddr = 0x0A010007;
    Reply r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, addr, tx++));
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    std::vector<std::string> lines = syslog.Lines(500);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].ends_with("| CONFIG | [MODIFY:IP Addresses]<0>, IP Address:10.1.0.5->10.1.0.7"))
        << lines[0];

    // Without a VLAN or tunnel the second interface goes, with its file.
    ASSERT_EQ(Hook(cli, 4), NMS_OPERATION_STATUS_SUCCESS);
    r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_DELETE, del, tx++));
    Own(r);
    EXPECT_EQ(r.hdr.m_OperationType, NMS_OPERATION_TYPE_DELETE_RESPONSE);
    ASSERT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
    EXPECT_STREQ(r.hdr.pm_ErrorDescr,
                 "Warning: Controller reboot is required for the configuration changes to be "
                 "effective.");
    EXPECT_EQ(access((db + "/ifcfg-eth1").c_str(), F_OK), -1);
    EXPECT_NE(ReadFile(db + "/quor.conf").find("SECOND_INTERFACE_MODE=none"), std::string::npos);
    lines = syslog.Lines(500);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("| CONFIG | [DELETE:IP Addresses]<0>")) << lines[0];
    EXPECT_EQ(Ask(cli, IpMessage(NMS_OPERATION_TYPE_DELETE, del, tx++)).hdr.m_OpStatus,
              NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    // Now without a row, a change that does not give the interface type stores nothing and
    // says so.
    _mib_ipaddr_entry_t untyped{};
    untyped.m_FieldMask =
        M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK;
    untyped.m_IfNumber = 2;
    untyped.m_IpAddr = 0x0A020006;
    untyped.m_NetMask = 0xFFFFFF00;
    r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, untyped, tx++));
    Own(r);
    EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER);
    ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
    EXPECT_STREQ(r.hdr.pm_ErrorDescr, "Error: Interface type must be specified.");
    EXPECT_EQ(access((db + "/ifcfg-eth1").c_str(), F_OK), -1);
}

// Without the platform bits a record names this controller's row of its interface, the
// same for every operation: a GET, a SET and a DELETE of the second interface all reach
// the second interface's row.
TEST_F(NodesSystem, EveryOperationNamesTheSecondInterfacesRowTheSameWay) {
    Client cli(44);
    ASSERT_TRUE(cli.bound());
    ASSERT_EQ(Hook(cli, 4), NMS_OPERATION_STATUS_SUCCESS);  // no VLAN or tunnel uses it
    _mib_ipaddr_entry_t first{}, second{}, change{};
    first.m_FieldMask = second.m_FieldMask = M_IPADDR_ENTRY_ID | M_IPADDR_ENTRY_IF_NUMBER;
    first.m_IfNumber = 1;
    second.m_IfNumber = 2;
    // No interface type: only a change laid over the row found can be stored.
    change = second;
    change.m_FieldMask |= M_IPADDR_ENTRY_IP_ADDR;
    change.m_IpAddr = 0x0A020007;
    struct {
        uint32_t op;
        const _mib_ipaddr_entry_t* rec;
        _NmsOperationStatus_t status;
        uint16_t platformNumber;  // of the row a GET answers with
        uint32_t addr;
    } cases[] = {
        {NMS_OPERATION_TYPE_GET_REQUEST, &first, NMS_OPERATION_STATUS_SUCCESS, 1, 0x0A010005},
        {NMS_OPERATION_TYPE_GET_REQUEST, &second, NMS_OPERATION_STATUS_SUCCESS, 2, 0x0A020005},
        {NMS_OPERATION_TYPE_SET_REQUEST, &change, NMS_OPERATION_STATUS_SUCCESS, 0, 0},
        {NMS_OPERATION_TYPE_DELETE, &second, NMS_OPERATION_STATUS_SUCCESS, 0, 0},
        {NMS_OPERATION_TYPE_GET_REQUEST, &second, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0, 0},
        {NMS_OPERATION_TYPE_GET_REQUEST, &first, NMS_OPERATION_STATUS_SUCCESS, 1, 0x0A010005},
    };
    uint16_t tx = 1;
    for (const auto& c : cases) {
        Reply r = Ask(cli, IpMessage(c.op, *c.rec, tx));
        Own(r);
        EXPECT_EQ(r.hdr.m_TransactionId, tx) << c.op << " " << c.rec->m_IfNumber;
        EXPECT_EQ(r.hdr.m_OpStatus, c.status) << c.op << " " << c.rec->m_IfNumber;
        if (c.platformNumber != 0) {
            _mib_ipaddr_entry_t got{};
            nms_msg_ipaddr_entry_read(&r.buf, &got);
            EXPECT_EQ(got.m_IfNumber, c.rec->m_IfNumber);
            EXPECT_EQ(got.m_PlatformNumber, c.platformNumber);
            EXPECT_EQ(got.m_IpAddr, c.addr) << c.rec->m_IfNumber;
        }
        ++tx;
    }
    EXPECT_EQ(access((db + "/ifcfg-eth1").c_str(), F_OK), -1);
}

// The audit follows the second interface's link: down raises the link-down alarm once,
// up clears it, each naming the listed interface's own index on node 1.
TEST_F(NodesSystem, LinkDownAndUpRaiseAndClearTheAlarmOnce) {
    SyslogListener syslog(node.host.root());
    Client discovery(33), cli(44), alarms(45);
    std::vector<std::string> lines;
    auto seen = [&](const std::string& text) {
        for (std::string& l : syslog.Lines(20))
            lines.push_back(l);
        size_t n = 0;
        for (const std::string& l : lines)
            n += l.find("| system | info | ALR | " + text) != std::string::npos;
        return n;
    };
    // Audits run once discovery has spoken.
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "name=x\n")));
    const uint16_t index = static_cast<uint16_t>(if_nametoindex("quor2"));
    ASSERT_EQ(system("ip link set quor2 down"), 0);
    EXPECT_TRUE(WaitUntil([&] { return seen("LINK DOWN CRITICAL") == 1; }));
    std::vector<ListedAlarm> list = AlarmList(alarms, 1);
    ASSERT_EQ(CountAlarms(list, 2, 1, 1), 1u);
    for (const ListedAlarm& a : list)
        if (a.type == 2) {
            EXPECT_EQ(a.classType, 28);
            EXPECT_EQ(a.instance, index);
        }
    _mib_if_entry_t key{};
    key.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_NUMBER;
    key.m_IfPlatformNumber = 2;
    Reply g = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_REQUEST, &key, 1));
    _mib_if_entry_t second{};
    nms_msg_if_entry_read(&g.buf, &second);
    EXPECT_EQ(second.m_IfOperStatus, OPERATIONAL_STATE_DISABLED);
    // Further audits (one every 0.6 s here) see it still down and raise nothing more.
    usleep(1300 * 1000);
    EXPECT_EQ(seen("LINK DOWN CRITICAL"), 1u);
    EXPECT_EQ(seen("LINK DOWN CLEAR"), 0u);
    ASSERT_EQ(system("ip link set quor2 up"), 0);
    EXPECT_TRUE(WaitUntil([&] { return seen("LINK DOWN CLEAR") == 1; }));
    EXPECT_EQ(seen("LINK DOWN CRITICAL"), 1u);
    EXPECT_EQ(CountAlarms(AlarmList(alarms, 2), 2, 1, 1), 0u);
}

// On a two-port model with single bonding, a change of the second interface while the
// bonding script reports bonding active says that dual bonding is needed; otherwise the
// usual reboot warning.
TEST_F(NodesSystem, SecondInterfaceOfASingleBondedTwoPortModelAsksForDualBonding) {
    Client cli(44);
    ASSERT_TRUE(cli.bound());
    const std::string root = node.host.root();
    ASSERT_EQ(system(("'" + node.Bin("quor-script-stub") + "' --install --root '" + root +
                      "' /opt/wlan/bin/bonding")
                         .c_str()),
              0);
    ASSERT_EQ(Hook(cli, 7), NMS_OPERATION_STATUS_SUCCESS);
    mkdir((root + "/var/lib/script-stubs").c_str(), 0755);
    const std::string status = root + "/var/lib/script-stubs/%2Fopt%2Fwlan%2Fbin%2Fbonding.status";
    _mib_ipaddr_entry_t rec{};
    rec.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_INTERFACE_TYPE |
                      M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK;
    rec.m_IfNumber = 2;
    rec.m_InterfaceType = IF_TYPE_ACTIVE;
    rec.m_IpAddr = 0x0A020006;
    rec.m_NetMask = 0xFFFFFF00;
    struct {
        const char* exitStatus;
        const char* text;
    } cases[] = {
        {"0\n", "Warning: Dual bonding should be enabled.Controller needs to be rebooted."},
        {"1\n",
         "Warning: Controller reboot is required for the configuration changes to be "
         "effective."},
    };
    uint16_t tx = 1;
    for (const auto& c : cases) {
        WriteFile(status, c.exitStatus);
        Reply r = Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, rec, tx++));
        Own(r);
        EXPECT_EQ(r.hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS) << c.exitStatus;
        ASSERT_NE(r.hdr.pm_ErrorDescr, nullptr);
        EXPECT_STREQ(r.hdr.pm_ErrorDescr, c.text);
    }
    // The change is laid over the second interface's uploaded row (its broadcast address
    // as the host has it, none here, and no gateway).
    const std::string calls = ReadFile(root + "/var/log/script-stubs.jsonl");
    EXPECT_EQ(Count(calls, "\"show\"]"), 2u) << calls;
    EXPECT_EQ(ReadFile(db + "/ifcfg-eth1"),
              "DEVICE='eth1'\nONBOOT='yes'\nBOOTPROTO='static'\nIPADDR='10.2.0.6'\n"
              "NETWORK='10.2.0.0'\nNETMASK='255.255.255.0'\nBROADCAST='0.0.0.0'\n"
              "GATEWAY='0.0.0.0'\n");
}

}  // namespace

// Interface answers name the node of each interface: this controller by its description,
// an AP by its name; with the trace on, the records handled are dumped field by field.
TEST_F(NodesSystem, InterfaceAnswersNameTheirNodeAndRecordsAreTraced) {
    Client discovery(33), cli(43);
    ASSERT_TRUE(discovery.bound());
    size_t errAt = node.Stderr().size();
    ASSERT_EQ(Hook(cli, 10), NMS_OPERATION_STATUS_SUCCESS);
    ASSERT_TRUE(
        discovery.SendBytes(AscUpdate(1, 5, "SERIAL_NUMBER=SER-5\nAPHW=ATS2\nNUMIF=2\n", 3)));

    struct {
        int type;
        const char* name;
    } cases[] = {{1, "controller"}, {3, "AP-1"}};
    for (const auto& c : cases) {
        _mib_if_entry_t key{};
        key.m_FieldMask = M_IF_ENTRY_IF_PLATFORM_TYPE;
        key.m_IfPlatformType = static_cast<NmsNodeType_t>(c.type);
        std::string name;
        WaitUntil([&] {
            Reply r = Ask(cli, IfMessage(NMS_OPERATION_TYPE_GET_ALL_REQUEST, &key, 1));
            Own(r);
            if (r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
                return false;
            _mib_if_entry_t e{};
            nms_msg_if_entry_read(&r.buf, &e);
            name = e.m_IfNodeName ? e.m_IfNodeName : "";
            while (r.hdr.m_MoreFlag && cli.Recv(r, kAnswerMs)) {
            }
            return true;
        });
        EXPECT_EQ(name, c.name) << c.type;
    }

    // A SET of an own interface, an address change and a controller node made without
    // discovery, each dumped; the AP's default interface was dumped when it was made.
    _mib_if_entry_t mtu{};
    mtu.m_FieldMask = M_IF_ENTRY_IF_MTU;
    mtu.m_IfMtu = 1400;
    EXPECT_EQ(Ask(cli, IfMessage(NMS_OPERATION_TYPE_SET_REQUEST, &mtu, 2)).hdr.m_OpStatus,
              NMS_OPERATION_STATUS_SUCCESS);
    _mib_ipaddr_entry_t ip{};
    ip.m_FieldMask = M_IPADDR_ENTRY_IF_NUMBER | M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK;
    ip.m_IfNumber = 1;
    ip.m_IpAddr = 0x0A010006;
    ip.m_NetMask = 0xFFFFFF00;
    EXPECT_EQ(Ask(cli, IpMessage(NMS_OPERATION_TYPE_SET_REQUEST, ip, 3)).hdr.m_OpStatus,
              NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(HookAsk(cli, 9, 40).hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    const char* lines[] = {
        " ----------------------- IP Adress for Interface 1 ------------------",
        "   IP Address = 10.1.0.5",
        " ----------------------- Interface 100 ------------------",
        "   IfName = eth0-1-100",
        "   Platform Type = 3",
        "IfMtu         (1) : 1400",
        "IfSpeed       (0) : 0",
        "   IP Address = 10.1.0.6",
        "   NetMask = 255.255.255.0",
        "   Descr = Lab ASC",
        "   CommNodeId = 40",
    };
    std::string err;
    for (const char* l : lines) {
        EXPECT_TRUE(WaitUntil([&] {
            err = node.Stderr().substr(errAt);
            return err.find(l) != std::string::npos;
        })) << l;
    }
}

// The controller's host name and default gateway as the controller settings module sets
// them: files change only when the value does, and only to names a host may have.
TEST_F(NodesSystem, HostNameAndDefaultGatewayReachTheirFiles) {
    Client cli(43);
    ASSERT_TRUE(cli.bound());
    struct {
        std::string name;
        _NmsOperationStatus_t status;
    } names[] = {
        {"wnc", NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED},
        {std::string(33, 'a'), NMS_OPERATION_STATUS_INVALID_PARAMETER},
        {"bad\nGATEWAY=1.2.3.4", NMS_OPERATION_STATUS_INVALID_PARAMETER},
        {"wnc'x", NMS_OPERATION_STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : names)
        EXPECT_EQ(HookAskText(cli, 11, c.name).hdr.m_OpStatus, c.status) << c.name;
    EXPECT_EQ(ReadFile(db + "/network"), "HOSTNAME=wnc\n");
    EXPECT_EQ(access((db + "/network.bak").c_str(), F_OK), -1);
    EXPECT_EQ(ReadFile(db + "/hosts"), "127.0.0.1\tlocalhost\n10.1.0.5\twnc\t\t#Q_HOSTNAME\n");

    // A new name renames the first interface's entry of the hosts file.
    EXPECT_EQ(HookAskText(cli, 11, "wnc-2.lab").hdr.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_NE(ReadFile(db + "/network").find("HOSTNAME=wnc-2.lab"), std::string::npos)
        << ReadFile(db + "/network");
    EXPECT_NE(ReadFile(db + "/hosts").find("\n10.1.0.5\twnc-2.lab"), std::string::npos)
        << ReadFile(db + "/hosts");

    // The gateway: unchanged (the file is written again all the same), new, outside the
    // north-bound subnet.
    struct {
        uint16_t host;
        _NmsOperationStatus_t status;
        const char* gateway;
    } gateways[] = {
        {1, NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED, "10.1.0.1"},
        {254, NMS_OPERATION_STATUS_SUCCESS, "10.1.0.254"},
        {0, NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET, "10.1.0.254"},
    };
    for (const auto& c : gateways) {
        EXPECT_EQ(HookAsk(cli, 12, c.host).hdr.m_OpStatus, c.status) << c.host;
        EXPECT_NE(ReadFile(db + "/ifcfg-eth0").find(std::string("GATEWAY='") + c.gateway + "'"),
                  std::string::npos)
            << c.host << ReadFile(db + "/ifcfg-eth0");
    }
    EXPECT_EQ(access((db + "/ifcfg-eth0.bak").c_str(), F_OK), 0);
}

// The agent's periods at their real length: a request nobody answers holds its transaction
// id for minutes.
class NodesSystemOfRealPeriods : public NodesSystem {
  protected:
    std::vector<std::string> AgentEnv() override { return {"CFGAGENT_TICK_MS=1000"}; }
};

// Changes of a controller node that never answers them each hold one of the 4,096
// transaction ids: a change that finds every id held is answered RESOURCE_ERROR at once,
// and none goes out under an id still held, where it was answered by nobody.
TEST_F(NodesSystemOfRealPeriods, ChangesOfASilentNodeBeyondTheFreeIdsAreAnsweredAtOnce) {
    Node peer;
    JoinControllerNode(node, peer, 7, 81);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(peer.StartPeerd("asc",
                                "mailbox 29 asc\n"
                                "on 29 asc_entry get_request\n"
                                "reply record m_OperationalState=1 m_AvailabilityStatus=3 "
                                "m_SoftwareVersion=\"7.3.1\"\n"))
        << peer.Output("asc");
    Client discovery(33), cli(44);
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SN7\n")));
    std::vector<AscRow> rows;
    WaitUntil([&] {
        rows = AllAsc(cli, 60000);
        return rows.size() == 1 && rows[0].version == "7.3.1";
    });
    ASSERT_EQ(rows.size(), 1u);

    _mib_asc_entry_t change{};
    change.m_FieldMask = 0x1 | 0x8;
    change.m_Id = 1;
    change.m_Location = "Lab";
    _mib_asc_entry_t key{};
    key.m_FieldMask = 0x1;
    key.m_Id = 1;
    // The answers to the changes, by transaction id; in steps the agent's queue takes
    // whole, each closed by a GET whose answer comes after those of the changes before it.
    std::map<uint16_t, int> answered;
    const uint16_t kIds = 4096, kBeyond = 4;
    for (uint16_t tx = 1; tx <= kIds + kBeyond; ++tx) {
        ASSERT_TRUE(cli.SendBytes(AscMessage(NMS_OPERATION_TYPE_SET_REQUEST, change, tx)));
        if (tx % 500 != 0 && tx != kIds + kBeyond)
            continue;
        const uint16_t sync = static_cast<uint16_t>(50000 + tx);
        ASSERT_TRUE(cli.SendBytes(AscMessage(NMS_OPERATION_TYPE_GET_REQUEST, key, sync)));
        for (Reply r; cli.Recv(r, kAnswerMs) && r.hdr.m_TransactionId != sync;)
            answered[r.hdr.m_TransactionId] = r.hdr.m_OpStatus;
    }
    std::map<uint16_t, int> expected;
    for (uint16_t tx = kIds + 1; tx <= kIds + kBeyond; ++tx)
        expected[tx] = NMS_OPERATION_STATUS_RESOURCE_ERROR;
    EXPECT_EQ(answered, expected);
}

// The requests kept for a silent controller node's answers (hook 13), as a number.
int KeptRequests(Client& cli) {
    Reply r = HookAsk(cli, 13);
    Own(r);
    return r.hdr.pm_ErrorDescr ? atoi(r.hdr.pm_ErrorDescr) : -1;
}

// The agent's own requests to a controller node (its state, interfaces and addresses) are
// forgotten with their ids when discovery reports the node lost, and asked afresh when it
// returns; the lost node's requests no longer hold ids nor wait for late answers.
TEST_F(NodesSystemOfRealPeriods, RequestsToALostControllerNodeAreForgotten) {
    Node peer;
    JoinControllerNode(node, peer, 7, 81);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(peer.StartPeerd("asc", "mailbox 29 asc\n")) << peer.Output("asc");
    Client discovery(33), cli(44);
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SN7\n")));
    ASSERT_EQ(peer.WaitPeerLog("asc", 3).size(), 3u) << peer.Output("asc") << node.Stderr();
    EXPECT_TRUE(WaitUntil([&] { return KeptRequests(cli) == 3; }, kAnswerMs));
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(2, 7, "SERIAL_NUMBER=SN7\n")));
    EXPECT_TRUE(WaitUntil([&] { return KeptRequests(cli) == 0; }, kAnswerMs)) << KeptRequests(cli);
    ASSERT_TRUE(discovery.SendBytes(AscUpdate(1, 7, "SERIAL_NUMBER=SN7\n")));
    ASSERT_EQ(peer.WaitPeerLog("asc", 6).size(), 6u) << peer.Output("asc");
    EXPECT_TRUE(WaitUntil([&] { return KeptRequests(cli) == 3; }, kAnswerMs)) << KeptRequests(cli);
}
