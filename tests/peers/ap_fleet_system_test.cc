// Simulated APs over the transport's UDP form, inside a node's network namespace: frames
// for an AP are answered from the rules, frames for no simulated AP are dropped, and an AP
// sends on command to the controller it last heard from.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include "../harness/node_fixture.h"
#include "../harness/quor_frames.h"
#include "nms/nms_mib.h"
#include "peer_ap_fleet.h"

using Quor::Peers::DecodeFrame;
using Quor::Peers::TransportFrame;
using QuorTest::Node;

namespace {

std::string Request(uint32_t op, uint32_t cls, uint16_t instance, uint16_t transaction) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, op, cls, instance);
    hdr.m_TransactionId = transaction;
    nms_msg_hdr_write(&buf, &hdr);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
}

class ApFleetNode : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        ASSERT_TRUE(node.StartPeerd("aps",
                                    "ap listen 127.0.0.1:5000\n"
                                    "ap add 258 3\n"
                                    "on ap if_stats get_request\n"
                                    "reply record IfNodeId=$ap IfIndex=2\n"
                                    "on ap:259 if_stats get_request\n"
                                    "reply status not_in_service\n"))
            << node.Output("aps");
        ctl = node.NetSocket(AF_INET, SOCK_DGRAM);
        ASSERT_GE(ctl, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(ctl, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval tv = {2, 0};
        setsockopt(ctl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void TearDown() override {
        if (ctl >= 0)
            close(ctl);
    }
    void SendFrame(const Quor::Test::Bytes& frame) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(5000);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(
            sendto(ctl, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(frame.size()));
    }
    // The statistics manager's request (node 1:1, mailbox 30) to AP id's agent.
    void SendStatsRequest(uint16_t ap, uint16_t transaction) {
        std::string p = Request(NMS_OPERATION_TYPE_GET_REQUEST, 29, 100, transaction);
        SendFrame(Quor::Test::LengthPrefixed(Quor::Test::CommMessage(
            {1, 1, 30}, {3, ap, 28}, 0, 0, Quor::Test::Bytes(p.begin(), p.end()))));
    }
    bool ReceiveFrame(TransportFrame& f) {
        uint8_t buf[2048];
        ssize_t n = recv(ctl, buf, sizeof buf, 0);
        std::string why;
        return n > 0 && DecodeFrame(buf, static_cast<size_t>(n), f, why);
    }
    Node node;
    int ctl = -1;
};

TEST_F(ApFleetNode, AnswersForEachApFromItsRules) {
    SendStatsRequest(258, 11);
    SendStatsRequest(259, 12);
    SendStatsRequest(999, 13);  // no such AP: dropped
    SendStatsRequest(260, 14);
    std::map<int, TransportFrame> got;
    for (int i = 0; i < 3; ++i) {
        TransportFrame f;
        ASSERT_TRUE(ReceiveFrame(f)) << node.Output("aps");
        got[f.srcInstance] = f;
    }
    TransportFrame extra;
    timeval tv = {0, 300000};
    setsockopt(ctl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_FALSE(ReceiveFrame(extra));
    ASSERT_EQ(got.size(), 3u);
    for (auto& [id, f] : got) {
        EXPECT_EQ(f.srcNode, 3);
        EXPECT_EQ(f.srcMailbox, 28);
        EXPECT_EQ(f.dstNode, 1);
        EXPECT_EQ(f.dstInstance, 1);
        EXPECT_EQ(f.dstMailbox, 30);
        _nms_buffer_t buf;
        NmsBufInitCopyForReading(&buf, f.payload.data(), static_cast<uint32_t>(f.payload.size()));
        _nms_message_header_t hdr;
        nms_msg_hdr_read(&buf, &hdr);
        EXPECT_EQ(hdr.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
        EXPECT_EQ(hdr.m_Id.m_InstanceId, 100);
        EXPECT_EQ(hdr.m_TransactionId, id == 258 ? 11 : id == 259 ? 12 : 14);
        EXPECT_EQ(hdr.m_OpStatus,
                  id == 259 ? NMS_OPERATION_STATUS_NOT_IN_SERVICE : NMS_OPERATION_STATUS_SUCCESS);
        ASSERT_EQ(hdr.m_NumOfRecords, id == 259 ? 0u : 1u);
        if (id != 259) {
            _mib_if_stats_t rec;
            nms_msg_if_stats_read(&buf, &rec);
            EXPECT_EQ(rec.m_IfNodeId, id);  // "$ap": each AP its own node id
            EXPECT_EQ(rec.m_IfIndex, 2);
        }
    }
    auto log = node.WaitPeerLog("aps", 3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("\"peer\": \"ap\", \"at\": \"3:258:28\", \"from\": \"1:1:30\""),
              std::string::npos)
        << log[0];
    EXPECT_NE(node.Output("aps").find("no simulated AP 3:999"), std::string::npos);

    // An AP reports to the controller it heard from: upgrade progress to mailbox 29.
    EXPECT_EQ(node.Peer("aps", "ap send 258 1:1:29 upgrade avc_notif"), "ok");
    TransportFrame f;
    setsockopt(ctl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ASSERT_TRUE(ReceiveFrame(f));
    EXPECT_EQ(f.srcInstance, 258);
    EXPECT_EQ(f.dstMailbox, 29);
    EXPECT_EQ(node.Peer("aps", "ap send 300 1:1:29 upgrade avc_notif"),
              "error no simulated AP 300");
}

}  // namespace

namespace {

// The Ethernet form: a controller node and an AP-fleet node joined by a veth pair; the
// fleet answers a broadcast frame of type 0x4001 to the sender's MAC address.
TEST(ApFleetEthernet, AnswersFramesOfTheTransportType) {
    Node ctl, aps;
    ASSERT_TRUE(ctl.Start());
    ASSERT_TRUE(aps.Start());
    ASSERT_TRUE(Node::Connect(ctl, "10.78.0.1/24", aps, "10.78.0.2/24"));
    ASSERT_TRUE(
        aps.StartPeerd("aps", "ap ether veth0\nap add 258\non ap if_stats *\nreply status 3\n"))
        << aps.Output("aps");
    int s = ctl.NetSocket(AF_PACKET, SOCK_DGRAM, 0);  // its protocol once bound
    ASSERT_GE(s, 0);
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "veth0");
    ASSERT_EQ(ioctl(s, SIOCGIFINDEX, &ifr), 0);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(0x4001);
    at.sll_ifindex = ifr.ifr_ifindex;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    std::string p = Request(NMS_OPERATION_TYPE_GET_REQUEST, 29, 100, 21);
    auto frame = Quor::Test::LengthPrefixed(Quor::Test::CommMessage(
        {1, 1, 30}, {3, 258, 28}, 0, 0, Quor::Test::Bytes(p.begin(), p.end())));
    sockaddr_ll to = at;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xff, 6);
    ASSERT_EQ(sendto(s, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(frame.size()));
    TransportFrame f;
    bool got = false;
    for (int i = 0; i < 20 && !got; ++i) {
        pollfd pf = {s, POLLIN, 0};
        if (poll(&pf, 1, 3000) != 1)
            break;
        uint8_t buf[2048];
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        std::string why;
        got = n > 0 && from.sll_pkttype != PACKET_OUTGOING &&
              DecodeFrame(buf, static_cast<size_t>(n), f, why);
    }
    close(s);
    ASSERT_TRUE(got) << aps.Output("aps");
    EXPECT_EQ(f.srcNode, 3);
    EXPECT_EQ(f.srcInstance, 258);
    EXPECT_EQ(f.dstMailbox, 30);
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, f.payload.data(), static_cast<uint32_t>(f.payload.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    EXPECT_EQ(hdr.m_OpStatus, NMS_OPERATION_STATUS_OTHER_ERROR);
    EXPECT_EQ(hdr.m_TransactionId, 21);
}

}  // namespace

namespace {

// The whole road once the kernel host carries routes and the UDP transport: a request
// from a daemon of the controller to AP 258's agent goes out over the route and the
// fleet's answer comes back to the daemon's mailbox.  Enabled when routes exist.
TEST(ApFleetRoute, RequestThroughTheControllersRoute) {
    Node ctl, aps;
    ASSERT_TRUE(ctl.Start());
    ASSERT_TRUE(aps.Start());
    ASSERT_TRUE(Node::Connect(ctl, "10.79.0.1/24", aps, "10.79.0.2/24"));
    ASSERT_TRUE(
        aps.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 258\non ap if_stats *\nreply\n"));
    std::string out;
    ASSERT_EQ(ctl.Run({"/bin/sh", "-c",
                       "echo 'add 3 258 0 10.79.0.2' > " + ctl.Path("/proc/quor/kpost/rt_config")},
                      &out),
              0)
        << out;
    ASSERT_EQ(ctl.Run({QuorTest::BuildDir() + "/bin/nmsmsg", "request", "--from", "30", "--to",
                       "3:258:28", "if_stats", "--op", "get_request", "--instance", "100"},
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("\"from\": \"3:258:28\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Operation\": \"GET RESPONSE\""), std::string::npos) << out;
}

}  // namespace
