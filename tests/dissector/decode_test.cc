// Decoding of made frames of every kind in the real tshark: summary lines, field values and
// the detail view, with and without a protocol tree.
#include <gtest/gtest.h>

#include <memory>

#include "decode_fixture.h"
#include "quor_frames.h"

namespace Quor::Test {
namespace {

const CommAddr kWnc{1, 0, 29}, kAts{3, 2, 31};
const Bytes kIv = {1, 2, 3, 4, 5, 6, 7, 8};

Bytes Payload(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(0xa0 + i);
    return b;
}

// An IPv4/UDP packet from 192.0.2.1 to 192.0.2.2 whose total-length field holds word.
Bytes Ipv4Packet(uint16_t word) {
    return ByteBuilder()
        .u8(0x45)
        .u8(0)
        .be16(word)
        .be16(7)
        .be16(0)
        .u8(64)
        .u8(17)
        .be16(0)
        .bytes({192, 0, 2, 1})
        .bytes({192, 0, 2, 2})
        .be16(1234)
        .be16(4321)
        .be16(12)
        .be16(0)
        .bytes({1, 2, 3, 4})
        .take();
}

std::vector<MadeFrame> MadeFrames() {
    const Bytes wlan = WlanDataFrame();
    const Bytes rel = CommMessage(kWnc, kAts, 1, 7, Payload(4));
    ByteBuilder pad_then_wlan;
    pad_then_wlan.fill(11, 0xee).bytes(wlan);
    ByteBuilder l2;
    l2.be16(0x0100).be16(0x0006).bytes({0x02, 0, 0, 0, 0, 0x0c}).be16(0x0800).bytes(Ipv4Packet(32));
    return {
        {"comm_rel", UdpFrame(5000, 5000, LengthPrefixed(rel))},
        {"comm_unrel",
         UdpFrame(5000, 5000,
                  LengthPrefixed(CommMessage({1, 0, 29}, {2, 1, 29}, 0, 0, Payload(6))))},
        {"comm_global",
         UdpFrame(5000, 5000,
                  LengthPrefixed(CommMessage({0xFFFF, 0, 6}, {9, 1, 33}, 9, 0x80000001u)))},
        {"comm_control",
         UdpFrame(5000, 5000, LengthPrefixed(CommMessage(kWnc, kAts, 0, 1, {}, 0x80)))},
        {"comm_encrypted",
         UdpFrame(5000, 5000,
                  LengthPrefixed(EncryptedCommMessage(kWnc, {3, 2, 28}, kIv, Payload(16))))},
        {"comm_padded",
         UdpFrame(5000, 5000, ByteBuilder().bytes(LengthPrefixed(rel)).fill(4, 0xff).take())},
        {"comm_len_exceeds",
         UdpFrame(5000, 5000, LengthPrefixed(rel, static_cast<int>(rel.size()) + 10))},
        {"comm_short", UdpFrame(5000, 5000, LengthPrefixed(Payload(6)))},
        {"comm_cut_by_capture",
         [&] {
             Bytes f = UdpFrame(5000, 5000, LengthPrefixed(rel));
             f.resize(f.size() - 10);
             return f;
         }(),
         static_cast<uint32_t>(UdpFrame(5000, 5000, LengthPrefixed(rel)).size())},
        {"comm_eth", EthFrame(0x4001, LengthPrefixed(rel))},
        {"comm_to_5000", UdpFrame(41000, 5000, LengthPrefixed(rel))},
        {"comm_from_5000", UdpFrame(5000, 41000, LengthPrefixed(rel))},
        {"comm_bare", UdpFrame(6001, 6001, rel)},
        {"disc_response", UdpFrame(6002, 6002, DiscMessage(0x0100, 12, 2, 0x0001, Payload(4)))},
        {"disc_unknown", UdpFrame(6002, 6002, DiscMessage(0x0100, 8, 9, 0))},
        {"disc_len_exceeds", UdpFrame(6002, 6002, DiscMessage(0x0100, 300, 1, 0))},
        {"l2_tunnel", EthFrame(0x4000, l2.take())},
        {"l2_tunnel_short", EthFrame(0x4000, {0x01, 0x02, 0x03})},
        {"ip_tunnel", UdpFrame(6003, 6003, Ipv4Packet(0x1234))},
        {"ip_tunnel_short", UdpFrame(6003, 6003, {0x45, 0x00, 0x12})},
        {"udp_tunnel",
         UdpFrame(6004, 6004, EthFrame(0x0800, Ipv4Packet(32), kMacA, {0x02, 0, 0, 0, 0, 0x0d}))},
        {"cap_v5_rx", UdpFrame(9177, 9177, CaptureFrame(5, 1, wlan))},
        {"cap_v5_tx", UdpFrame(9177, 9177, CaptureFrame(5, 2, wlan))},
        {"cap_v5_block_len", UdpFrame(9177, 9177, CaptureFrame(5, 1, pad_then_wlan.take(), 40))},
        {"cap_v5_block_beyond", UdpFrame(9177, 9177, CaptureFrame(5, 1, wlan, 1000))},
        {"cap_v4_tx", UdpFrame(9177, 9177, CaptureFrame(4, 2, wlan))},
        {"cap_v2_rx", UdpFrame(9177, 9177, CaptureFrame(2, 1, wlan, -1, 0, 0x0000))},
        {"cap_v1", UdpFrame(9177, 9177,
                            CaptureHeader(1, 0)
                                .u8(10)
                                .u8(40)
                                .u8(55)
                                .u8(0)
                                .be32(0xdeadbeef)
                                .be16(42)
                                .be16(0)
                                .be32(7)
                                .bytes(wlan)
                                .take())},
        {"cap_v0", UdpFrame(9177, 9177, CaptureHeader(0, 0).fill(16).bytes(wlan).take())},
        {"cap_v1_cont3", UdpFrame(9177, 9177, CaptureHeader(1, 0x8003).bytes(Payload(12)).take())},
        {"cap_v1_frag_first",
         UdpFrame(9177, 9177, CaptureHeader(1, 0xC000).fill(16).bytes(wlan).take())},
        {"cap_unversioned",
         UdpFrame(9177, 9177, ByteBuilder().be16(0x0100).be16(0).fill(16).bytes(wlan).take())},
        {"cap_eth", EthFrame(0x5000, CaptureFrame(5, 1, wlan))},
    };
}

const std::vector<std::string> kFields = {
    "_ws.col.Protocol",
    "_ws.col.Info",
    "_ws.expert.message",
    "data.len",
    "data.data",
    "quor.atsasc_comm.len",
    "quor.comm.src.ntype",
    "quor.comm.src.ninst",
    "quor.comm.dst.ntype",
    "quor.comm.dst.ninst",
    "quor.comm.flags",
    "quor.comm.ctrl",
    "quor.comm.ver",
    "quor.comm.src.mbx",
    "quor.comm.dst.mbx",
    "quor.comm.proto",
    "quor.comm.msgid",
    "quor.comm.iv",
    "quor.disc.proto",
    "quor.disc.len",
    "quor.disc.msgtype",
    "quor.disc.flags",
    "eth.src",
    "eth.dst",
    "eth.type",
    "ip.len",
    "ip.src",
    "quor.wncasc_data.flowtag",
    "quor.atsasc.flowtag",
    "quor.atsasc.flags",
    "quor.atsasc.clientmac",
    "quor.atsasc.type",
    "quor.cap.version",
    "quor.cap.frags",
    "quor.cap.outer.fragmented",
    "quor.cap.outer.morefrags",
    "quor.cap.outer.fragnumber",
    "quor.cap.outer.seq",
    "quor.cap.direction",
    "quor.cap.rx.plcp",
    "quor.cap.rx.flags",
    "quor.cap.rx.snr",
    "quor.cap.rx.left_rssi",
    "quor.cap.rx.cca_dclk",
    "quor.cap.rx.rate",
    "quor.cap.rx.crc",
    "quor.cap.rx.length",
    "quor.cap.rx.time",
    "quor.cap.tx.flags",
    "quor.cap.tx.flags.success",
    "quor.cap.tx.flags.ackps",
    "quor.cap.tx.flags.retries",
    "quor.cap.tx.power",
    "quor.cap.tx.rate",
    "wlan.sa",
    "wlan.da",
};

class Decode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session_ = std::make_unique<TsharkSession>();
        capture_ = std::make_unique<DecodedCapture>(*session_, MadeFrames(), kFields);
    }
    static void TearDownTestSuite() {
        capture_.reset();
        session_.reset();
    }
    static std::string F(const std::string& frame, const std::string& field) {
        return capture_->Field(frame, field);
    }
    static const std::string& V(const std::string& frame) { return capture_->Verbose(frame); }
    static bool Malformed(const std::string& frame) {
        return V(frame).find("[Malformed Packet") != std::string::npos;
    }

    static std::unique_ptr<TsharkSession> session_;
    static std::unique_ptr<DecodedCapture> capture_;
};
std::unique_ptr<TsharkSession> Decode::session_;
std::unique_ptr<DecodedCapture> Decode::capture_;

// Transport messages on UDP 5000 carry the 2-byte length field first.
TEST_F(Decode, CommSummaryLines) {
    const std::pair<const char*, const char*> table[] = {
        {"comm_rel", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
        {"comm_unrel", "(WNC 0: 29) -> (ASC 1: 29) [Unrel Data] MsgId=0"},
        // Numbers outside the tables print as unsigned numbers.
        {"comm_global", "(65535 0: 6) -> (9 1: 33) [9] MsgId=2147483649"},
        {"comm_control", "(WNC 0: 29) -> (ATS 2: 31) [Unrel Data] MsgId=1"},
        {"comm_encrypted", "(WNC 0) -> (ATS 2) [Encrypted]"},
        {"comm_padded", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
        {"comm_eth", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
        {"comm_to_5000", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
        {"comm_from_5000", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
        {"comm_bare", "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7"},
    };
    for (const auto& [frame, info] : table) {
        EXPECT_EQ(F(frame, "_ws.col.Protocol"), "Q Comm") << frame;
        EXPECT_EQ(F(frame, "_ws.col.Info"), info) << frame;
        EXPECT_FALSE(Malformed(frame)) << frame << "\n" << V(frame);
    }
}

TEST_F(Decode, CommFieldValues) {
    EXPECT_EQ(F("comm_rel", "quor.atsasc_comm.len"), "24");
    EXPECT_EQ(F("comm_rel", "quor.comm.src.ntype"), "1");
    EXPECT_EQ(F("comm_rel", "quor.comm.src.ninst"), "0");
    EXPECT_EQ(F("comm_rel", "quor.comm.dst.ntype"), "3");
    EXPECT_EQ(F("comm_rel", "quor.comm.dst.ninst"), "2");
    EXPECT_EQ(F("comm_rel", "quor.comm.src.mbx"), "29");
    EXPECT_EQ(F("comm_rel", "quor.comm.dst.mbx"), "31");
    EXPECT_EQ(F("comm_rel", "quor.comm.proto"), "1");
    EXPECT_EQ(F("comm_rel", "quor.comm.msgid"), "7");
    EXPECT_EQ(F("comm_rel", "quor.comm.ver"), "0");
    EXPECT_EQ(F("comm_rel", "data.data"), "a0a1a2a3");
    // The signed node type shows the table's name in the detail view.
    EXPECT_EQ(F("comm_global", "quor.comm.src.ntype"), "-1");
    EXPECT_NE(V("comm_global").find("Src Node Type: Global (-1)"), std::string::npos)
        << V("comm_global");
    EXPECT_NE(V("comm_rel").find("Protocol: Reliable Data (1)"), std::string::npos);
    // Link padding after the message is not payload.
    EXPECT_EQ(F("comm_padded", "data.data"), "a0a1a2a3");
    // The Ethernet transport carries the same length field.
    EXPECT_EQ(F("comm_eth", "quor.atsasc_comm.len"), "24");
}

// The control bit is the top bit of the 8-bit flag byte; the byte's value 2 marks an
// encrypted message, whose initial vector is clear and whose rest is not decoded.
TEST_F(Decode, CommFlagByte) {
    EXPECT_EQ(F("comm_control", "quor.comm.ctrl"), "1");
    EXPECT_EQ(F("comm_rel", "quor.comm.ctrl"), "0");
    EXPECT_NE(V("comm_control").find("1... .... = Control: True"), std::string::npos)
        << V("comm_control");
    EXPECT_EQ(F("comm_encrypted", "quor.comm.flags"), "0x02");
    EXPECT_NE(V("comm_encrypted").find("Flags: Encrypted (0x02)"), std::string::npos)
        << V("comm_encrypted");
    EXPECT_EQ(F("comm_encrypted", "quor.comm.iv"), "0102030405060708");
    EXPECT_EQ(F("comm_encrypted", "quor.comm.src.mbx"), "");
    EXPECT_EQ(F("comm_encrypted", "data.len"), "16");
}

// Lengths read from the packet are checked before use.
TEST_F(Decode, CommLengthChecks) {
    EXPECT_NE(F("comm_len_exceeds", "_ws.expert.message")
                  .find("Length field (34) exceeds the 24 bytes that follow it"),
              std::string::npos)
        << F("comm_len_exceeds", "_ws.expert.message");
    EXPECT_EQ(F("comm_len_exceeds", "_ws.col.Info"),
              "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7");
    EXPECT_TRUE(Malformed("comm_short")) << V("comm_short");
    // A frame cut by the capture is reported as such, not as malformed.
    EXPECT_FALSE(Malformed("comm_cut_by_capture"));
    EXPECT_NE(V("comm_cut_by_capture").find("[Packet size limited during capture"),
              std::string::npos)
        << V("comm_cut_by_capture");
}

TEST_F(Decode, Discovery) {
    EXPECT_EQ(F("disc_response", "_ws.col.Protocol"), "Q Disc");
    EXPECT_EQ(F("disc_response", "_ws.col.Info"), "Discovery RESPONSE (Len = 12)");
    EXPECT_EQ(F("disc_response", "quor.disc.proto"), "0x0100");
    EXPECT_EQ(F("disc_response", "quor.disc.msgtype"), "2");
    EXPECT_EQ(F("disc_response", "quor.disc.flags"), "0x0001");
    EXPECT_EQ(F("disc_response", "data.len"), "4");
    EXPECT_EQ(F("disc_unknown", "_ws.col.Info"), "Unknown message (Len = 8)");
    EXPECT_NE(F("disc_len_exceeds", "_ws.expert.message").find("Length field (300) exceeds"),
              std::string::npos);
}

// The tunnels hand the carried frames to the analyser's Ethernet and IPv4 dissectors.
TEST_F(Decode, Tunnels) {
    // L2 tunnel: an Ethernet frame from the client MAC to 00:00:00:00:00:00.
    EXPECT_EQ(F("l2_tunnel", "quor.atsasc.flowtag"), "256");
    EXPECT_EQ(F("l2_tunnel", "quor.atsasc.flags"), "0x0006");
    EXPECT_EQ(F("l2_tunnel", "quor.atsasc.clientmac"), "02:00:00:00:00:0c");
    EXPECT_EQ(F("l2_tunnel", "quor.atsasc.type"), "0x0800");
    EXPECT_EQ(F("l2_tunnel", "eth.src"), "02:00:00:00:00:0a,02:00:00:00:00:0c");
    EXPECT_EQ(F("l2_tunnel", "eth.dst"), "02:00:00:00:00:0b,00:00:00:00:00:00");
    EXPECT_EQ(F("l2_tunnel", "ip.src"), "192.0.2.1");
    EXPECT_TRUE(Malformed("l2_tunnel_short"));

    // IP tunnel: the flow tag is shown, the IPv4 dissector sees the total length.
    EXPECT_EQ(F("ip_tunnel", "quor.wncasc_data.flowtag"), "4660");
    EXPECT_EQ(F("ip_tunnel", "ip.len"), "60,32");
    EXPECT_EQ(F("ip_tunnel", "ip.src"), "10.0.0.1,192.0.2.1");
    EXPECT_TRUE(Malformed("ip_tunnel_short"));

    // The emulated UDP tunnel carries a whole Ethernet frame.
    EXPECT_EQ(F("udp_tunnel", "eth.src"), "02:00:00:00:00:0a,02:00:00:00:00:0d");
    EXPECT_EQ(F("udp_tunnel", "ip.src"), "10.0.0.1,192.0.2.1");
}

// The IP tunnel restores the total length in a copy: the frame's own bytes keep the tag.
TEST_F(Decode, IpTunnelLeavesTheReceivedBytesAlone) {
    TsharkResult r = session_->Run({"-r", capture_->path(), "-x", "-Y",
                                    "quor_wncasc_data && ip.src == 192.0.2.1", "-d",
                                    "udp.port==6003,quor_wncasc_data"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The frame's bytes 42-45 (after the outer headers) still read 45 00 12 34; the restored
    // copy is its own data source and reads 45 00 00 20.
    EXPECT_NE(r.out.find("0020  00 02 17 73 17 73 00 28 00 00 45 00 12 34"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("IPv4 packet with total length"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0000  45 00 00 20"), std::string::npos) << r.out;
}

// The capture tunnel hands its 802.11 frame to the analyser at the offset its layout gives.
TEST_F(Decode, CaptureFirstFragmentsGoTo80211) {
    for (const char* frame :
         {"cap_v5_rx", "cap_v5_tx", "cap_v5_block_len", "cap_v4_tx", "cap_v2_rx", "cap_v1",
          "cap_v0", "cap_v1_frag_first", "cap_unversioned", "cap_eth"}) {
        EXPECT_EQ(F(frame, "wlan.sa"), "00:bb:cc:dd:ee:ff") << frame << "\n" << V(frame);
        EXPECT_EQ(F(frame, "wlan.da"), "00:11:22:33:44:55") << frame;
        EXPECT_FALSE(Malformed(frame)) << frame << "\n" << V(frame);
    }
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.version"), "5");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.direction"), "1");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.plcp"), "0x0123456789abcdef");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.snr"), "30");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.left_rssi"), "21");  // diversity set: RSSI shown
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.cca_dclk"), "");
    EXPECT_EQ(F("cap_v2_rx", "quor.cap.rx.left_rssi"), "");  // diversity clear: delay shown
    EXPECT_EQ(F("cap_v2_rx", "quor.cap.rx.cca_dclk"), "7");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.crc"), "0xdeadbeef");
    EXPECT_EQ(F("cap_v5_rx", "quor.cap.rx.length"), "42");
    EXPECT_NE(V("cap_v5_rx").find("802.11 Rate (in 100kbps): 11.0 Mbps (110)"), std::string::npos)
        << V("cap_v5_rx");
    EXPECT_NE(V("cap_v5_rx").find("Received Frame Flags: 0x8000"), std::string::npos);
    EXPECT_EQ(F("cap_v5_tx", "quor.cap.tx.flags.success"), "1");
    EXPECT_EQ(F("cap_v5_tx", "quor.cap.tx.flags.ackps"), "1");
    EXPECT_EQ(F("cap_v5_tx", "quor.cap.tx.flags.retries"), "3");
    EXPECT_EQ(F("cap_v5_tx", "quor.cap.tx.power"), "17");
    EXPECT_NE(V("cap_v5_tx").find("Transmit Frame Flags: 0x30201"), std::string::npos)
        << V("cap_v5_tx");
    EXPECT_EQ(F("cap_v4_tx", "quor.cap.tx.power"), "");
    EXPECT_EQ(F("cap_v1", "quor.cap.outer.seq"), "1");
    EXPECT_EQ(F("cap_v1", "quor.cap.rx.rate"), "55");
    EXPECT_EQ(F("cap_v1", "quor.cap.rx.time"), "0x00000007");
    EXPECT_EQ(F("cap_v0", "quor.cap.outer.seq"), "");
}

// From version 5 the radio block's own length says where the 802.11 frame starts; a length
// that differs from the known fields is flagged, one beyond the frame is malformed.
TEST_F(Decode, CaptureRadioBlockLength) {
    EXPECT_NE(F("cap_v5_block_len", "_ws.expert.message")
                  .find("Radio block length 40 differs from the 29 bytes"),
              std::string::npos);
    EXPECT_TRUE(Malformed("cap_v5_block_beyond"));
}

TEST_F(Decode, CaptureFragments) {
    // Fragment field 0xC000: fragmented, more to come, number 0; flags read from both bytes.
    EXPECT_EQ(F("cap_v1_frag_first", "quor.cap.outer.fragmented"), "1");
    EXPECT_EQ(F("cap_v1_frag_first", "quor.cap.outer.morefrags"), "1");
    EXPECT_EQ(F("cap_v1_frag_first", "quor.cap.outer.fragnumber"), "0");
    EXPECT_NE(V("cap_v1_frag_first").find("Capture Tunnel Fragmentation: 0xC000"),
              std::string::npos)
        << V("cap_v1_frag_first");
    EXPECT_NE(V("cap_v1_frag_first").find("1... .... .... .... = Fragmented: True"),
              std::string::npos);
    EXPECT_NE(V("cap_v1_frag_first").find(".1.. .... .... .... = More Fragments: True"),
              std::string::npos);

    // A continuation fragment goes to data from byte 10 and relabels the columns.
    EXPECT_EQ(F("cap_v1_cont3", "quor.cap.outer.fragmented"), "1");
    EXPECT_EQ(F("cap_v1_cont3", "quor.cap.outer.morefrags"), "0");
    EXPECT_EQ(F("cap_v1_cont3", "quor.cap.outer.fragnumber"), "3");
    EXPECT_EQ(F("cap_v1_cont3", "data.len"), "12");
    EXPECT_EQ(F("cap_v1_cont3", "_ws.col.Protocol"), "Q-Cap 802.11 Continuation");
    EXPECT_EQ(F("cap_v1_cont3", "_ws.col.Info"), "Quor ATS Capture Fragment Continuation");
}

TEST_F(Decode, CaptureWithoutVersionWarns) {
    const std::string& v = V("cap_unversioned");
    EXPECT_NE(v.find("  *** WARNING: You are using a non-versioned Quor Capture Trace!!! ***"),
              std::string::npos)
        << v;
    EXPECT_NE(v.find("  *** Please upgrade your ATS to versions > 1.0 proper ***"),
              std::string::npos);
    EXPECT_EQ(F("cap_unversioned", "quor.cap.version"), "");
}

// Whether or not tshark builds a protocol tree, every frame shows the same summary.
TEST_F(Decode, SummaryWithoutTreeMatchesDetail) {
    for (const auto& name : capture_->names())
        EXPECT_EQ(capture_->Summary(name), F(name, "_ws.col.Info")) << name;
    EXPECT_EQ(capture_->errors().find("CRITICAL"), std::string::npos) << capture_->errors();
    EXPECT_EQ(capture_->errors().find("WARNING **"), std::string::npos) << capture_->errors();
}

}  // namespace
}  // namespace Quor::Test
