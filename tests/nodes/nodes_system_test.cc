// The agent's interface module against real interfaces: each test runs in a network
// namespace of its own with veth devices, an alias and a default route.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>

#include <set>

#include "../agent/agent_fixture.h"

using namespace QuorTest;

namespace {

std::string IfMessage(uint32_t op, const _mib_if_entry_t* rec, uint16_t tx) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_IF_ENTRY, 0);
    h.m_SessionId = 7;
    h.m_TransactionId = tx;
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
        ASSERT_TRUE(node.StartAgent());
    }
    Reply Ask(Client& c, const std::string& m) {
        Reply r;
        EXPECT_TRUE(c.SendBytes(m));
        EXPECT_TRUE(c.Recv(r));
        return r;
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
        ASSERT_TRUE(cli.Recv(r)) << i;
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
}

}  // namespace
