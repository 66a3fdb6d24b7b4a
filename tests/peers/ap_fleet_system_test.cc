// Simulated APs over the transport's UDP form, inside a node's network namespace: frames
// for an AP are answered from the rules, frames for no simulated AP are dropped, and an AP
// sends on command to the controller it last heard from.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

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
                                    "reply record IfNodeId=1 IfIndex=2\n"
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
        EXPECT_EQ(hdr.m_NumOfRecords, id == 259 ? 0u : 1u);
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
