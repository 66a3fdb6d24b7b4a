// peerd's pieces without processes: words, rule choice, reply encoding, transport frames.
#include <gtest/gtest.h>

#include "nms/nms_mib.h"
#include "peer_ap_fleet.h"
#include "peer_message.h"
#include "peer_rules.h"
#include "peer_words.h"

using namespace Quor::Peers;

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::string err;
    EXPECT_TRUE(SplitWords(line, w, err)) << err;
    return w;
}

TEST(PeerWords, QuotesEscapesAndComments) {
    EXPECT_EQ(Words("reply  error \"Error: a \\\"b\\\"\" x=\"1 2\"y # rest"),
              (std::vector<std::string>{"reply", "error", "Error: a \"b\"", "x=1 2y"}));
    EXPECT_TRUE(Words("   # only a comment").empty());
    std::vector<std::string> w;
    std::string err;
    EXPECT_FALSE(SplitWords("raw \"0102", w, err));
    EXPECT_EQ(err, "unterminated quote");
    MbxAddress a;
    EXPECT_TRUE(ParseMbxAddress("3:258:28", a));
    EXPECT_EQ(a.node, 3);
    EXPECT_EQ(a.instance, 258);
    EXPECT_FALSE(ParseMbxAddress("3:258", a));
    EXPECT_FALSE(ParseMbxAddress("3:x:28", a));
}

std::string Rules(RuleTable& t, const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
        auto w = Words(l);
        std::string err = w[0] == "on"       ? t.Begin(w)
                          : w[0] == "reply"  ? t.AddReply(w)
                          : w[0] == "record" ? t.AddRecord(w)
                          : w[0] == "raw"    ? t.AddRaw(w)
                          : w[0] == "once"   ? t.SetOnce()
                                             : t.SetSilent();
        if (!err.empty())
            return err;
    }
    return "";
}

TEST(PeerRules, LastMatchingRuleAnswers) {
    RuleTable t;
    ASSERT_EQ(Rules(t, {"on * * *", "reply status 8", "on 26 vlan *", "reply status 1",
                        "on 26 vlan get_request", "once", "reply status 2", "on ap:7 vlan *",
                        "silent", "on ap * *", "raw 00ff", "on 33 raw *", "raw 20"}),
              "");
    struct Case {
        Place at;
        int64_t cls, op;
        int status;  // -1 silent, -2 raw
    } cases[] = {
        {{false, 26}, 24, 0, 2},  // the once rule, then gone
        {{false, 26}, 24, 0, 1},          {{false, 27}, 24, 0, 8},
        {{true, 7}, 24, 4, -2},  // "on ap" was added after "on ap:7"
        {{true, 7}, 26, 4, -2},           {{false, 33}, Rule::kRaw, 0, -2},
        {{false, 34}, Rule::kRaw, 0, -3},  // no rule for a raw message elsewhere
    };
    for (const Case& c : cases) {
        std::vector<MessageSpec> out;
        bool matched = t.Answer(c.at, c.cls, c.op, out);
        if (c.status == -3) {
            EXPECT_FALSE(matched);
            continue;
        }
        ASSERT_TRUE(matched);
        ASSERT_EQ(out.size(), 1u);
        if (c.status == -2)
            EXPECT_TRUE(out[0].raw);
        else
            EXPECT_EQ(*out[0].status, static_cast<uint32_t>(c.status));
    }
    EXPECT_EQ(Rules(t, {"on 26 nosuch *"}), "unknown class nosuch");
    EXPECT_EQ(Rules(t, {"on 26 * *", "reply record Tag=1"}),
              "records need a class with records (the rule or the message names none)");
    EXPECT_EQ(Rules(t, {"on 26 vlan *", "reply record Tag=0x100000000"}),
              "Tag: expected an integer of 0 to 4294967295");
    EXPECT_EQ(Rules(t, {"on 26 vlan *", "raw 0"}), "raw needs bytes in hex");
}

TEST(PeerMessage, ReplyKeepsTheRequestHeaderAndDefaultsTheMoreFlag) {
    _nms_message_header_t req;
    nms_msg_hdr_set(&req, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 24, 5);
    req.m_SessionId = 3;
    req.m_TransactionId = 4000;
    req.m_Id.m_PlatformType = 3;
    req.m_Id.m_PlatformNumber = 258;
    MessageSpec spec;
    spec.cls = Quor::Nms::FindClass(24);
    ASSERT_EQ(
        ParseMessageWords(Words("error \"Warning: x\" record Tag=1 record mask=0 Tag=2"), 0, spec),
        "");
    for (bool last : {false, true}) {
        std::string bytes, err;
        ASSERT_TRUE(EncodeMessage(spec, &req, last, bytes, err)) << err;
        _nms_buffer_t buf;
        NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
        _nms_message_header_t h;
        nms_msg_hdr_read(&buf, &h);
        EXPECT_EQ(h.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
        EXPECT_EQ(h.m_SessionId, 3);
        EXPECT_EQ(h.m_TransactionId, 4000);
        EXPECT_EQ(h.m_Id.m_PlatformNumber, 258);
        EXPECT_EQ(h.m_Id.m_InstanceId, 5);
        EXPECT_EQ(h.m_MoreFlag, last ? 0 : 1);
        EXPECT_STREQ(h.pm_ErrorDescr, "Warning: x");
        ASSERT_EQ(h.m_NumOfRecords, 2u);
        _mib_vlan_t r1, r2;
        nms_msg_vlan_read(&buf, &r1);
        nms_msg_vlan_read(&buf, &r2);
        EXPECT_EQ(r1.m_FieldMask, M_VLAN_TAG);
        EXPECT_EQ(r2.m_FieldMask, 0u);
        EXPECT_EQ(r2.m_Tag, 2);
    }
    // "$ap" stands for the answering AP, in texts and numbers alike.
    MessageSpec perAp;
    perAp.cls = Quor::Nms::FindClass(24);
    ASSERT_EQ(ParseMessageWords(Words("record Name=ap-$ap Tag=$ap"), 0, perAp), "");
    for (int ap : {7, 300}) {
        std::string bytes, err;
        ASSERT_TRUE(EncodeMessage(perAp, &req, true, bytes, err, ap)) << err;
        _nms_buffer_t buf;
        NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
        _nms_message_header_t h;
        nms_msg_hdr_read(&buf, &h);
        _mib_vlan_t r;
        nms_msg_vlan_read(&buf, &r);
        EXPECT_EQ(std::string(r.m_Name), "ap-" + std::to_string(ap));
        EXPECT_EQ(r.m_Tag, static_cast<uint32_t>(ap));
    }

    // A request of the old form gets the old form back.
    req.m_Version = 19;
    MessageSpec plain;
    std::string bytes, err;
    ASSERT_TRUE(EncodeMessage(plain, &req, true, bytes, err));
    EXPECT_EQ(bytes.size(), static_cast<size_t>(NMS_MSG_OLD_HDR_SIZE));
    EXPECT_EQ(nms_msg_hdr_peek_version(bytes.data(), static_cast<uint32_t>(bytes.size())), 19);
}

TEST(PeerMessage, EchoAnswersWithTheRequestItself) {
    // A CREATE (10) with more flag 1 and a 4-byte body.
    std::vector<uint8_t> in(60, 0);
    in[0] = 5;
    in[2] = 9;
    in[4] = 10;
    in[12] = 1;
    in[56] = 0xab;
    std::string out;
    ASSERT_TRUE(EchoMessage(in.data(), in.size(), 6, out));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[4], 11);  // CREATE-RESPONSE
    EXPECT_EQ(out[8], 6);
    EXPECT_EQ(out[12], 0);
    EXPECT_EQ(static_cast<uint8_t>(out[56]), 0xab);
    EXPECT_FALSE(EchoMessage(in.data(), 13, 0, out));

    RuleTable rules;
    ASSERT_EQ(rules.Begin({"on", "13", "raw", "*"}), "");
    EXPECT_EQ(rules.AddReply({"reply", "echo", "status", "2"}), "");
    EXPECT_NE(rules.AddReply({"reply", "echo", "record", "x=1"}), "");
    std::vector<MessageSpec> replies;
    ASSERT_TRUE(rules.Answer(Place{false, 13}, Rule::kRaw, 0, replies));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].echo);
    EXPECT_EQ(replies[0].status.value_or(99), 2u);
}

TEST(PeerRules, RawRulesMatchBytesAndEchoWithPatches) {
    RuleTable rules;
    ASSERT_EQ(rules.Begin({"on", "73", "raw", "*"}), "");
    ASSERT_EQ(rules.AddRawEcho({"rawecho", "2=0000"}), "");
    ASSERT_EQ(rules.Begin({"on", "73", "raw", "*"}), "");
    ASSERT_EQ(rules.AddMatch({"match", "0=14", "3=aabb"}), "");
    ASSERT_EQ(rules.AddRawEcho({"rawecho", "2=0100", "delay", "5"}), "");
    EXPECT_NE(rules.AddMatch({"match", "x=00"}), "");
    EXPECT_NE(rules.AddRawEcho({"rawecho"}), "");
    const uint8_t hit[] = {0x14, 1, 2, 0xaa, 0xbb, 9};
    const uint8_t miss[] = {0x14, 1, 2, 0xaa, 0xbc, 9};
    std::vector<MessageSpec> replies;
    ASSERT_TRUE(rules.Answer(Place{false, 73}, Rule::kRaw, 0, hit, sizeof hit, replies));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].delayMs, 5u);
    std::string out;
    ASSERT_TRUE(PatchedEcho(hit, sizeof hit, replies[0].patches, out));
    EXPECT_EQ(out, std::string("\x14\x01\x01\x00\xbb\x09", 6));
    // Bytes that differ, or a message too short for the bytes, fall to the other rule.
    ASSERT_TRUE(rules.Answer(Place{false, 73}, Rule::kRaw, 0, miss, sizeof miss, replies));
    ASSERT_TRUE(PatchedEcho(miss, sizeof miss, replies[0].patches, out));
    EXPECT_EQ(static_cast<uint8_t>(out[2]), 0);
    ASSERT_TRUE(rules.Answer(Place{false, 73}, Rule::kRaw, 0, hit, 4, replies));
    EXPECT_EQ(replies[0].delayMs, 0u);
    EXPECT_FALSE(PatchedEcho(hit, 2, replies[0].patches, out));
}

TEST(TransportFrames, RoundTripAndRefusals) {
    TransportFrame f;
    f.srcNode = 3;
    f.srcInstance = 258;
    f.dstNode = 1;
    f.dstInstance = 1;
    f.srcMailbox = 28;
    f.dstMailbox = 30;
    f.messageId = 0x01020304;
    f.payload = "abc";
    std::string b = EncodeFrame(f);
    ASSERT_EQ(b.size(), 2u + 10 + 10 + 3);
    EXPECT_EQ(b.substr(0, 12), std::string("\x00\x17\x00\x03\x01\x02\x00\x01\x00\x01\x00\x00", 12));
    TransportFrame g;
    std::string why;
    ASSERT_TRUE(DecodeFrame(reinterpret_cast<const uint8_t*>(b.data()), b.size() + 0, g, why))
        << why;
    EXPECT_EQ(g.srcInstance, 258);
    EXPECT_EQ(g.messageId, 0x01020304u);
    EXPECT_EQ(g.payload, "abc");
    // Link padding after the length field's end is cut.
    std::string padded = b + std::string(5, '\0');
    ASSERT_TRUE(
        DecodeFrame(reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), g, why));
    EXPECT_EQ(g.payload, "abc");
    struct Bad {
        std::string bytes;
        const char* why;
    } bad[] = {
        {b.substr(0, 1), "no length field"},
        {b.substr(0, b.size() - 1), "length field larger than the datagram"},
        {std::string("\x00\x04\x00\x03\x01\x02", 6), "no complete routing header"},
        {b.substr(0, 11) + "\x01" + b.substr(12), "routing header version 1"},
        {b.substr(0, 10) + "\x02" + b.substr(11), "encrypted frame (no session keys in the fleet)"},
        {std::string("\x00\x0c", 2) + b.substr(2, 12), "no complete mailbox header"},
    };
    for (const Bad& x : bad) {
        EXPECT_FALSE(
            DecodeFrame(reinterpret_cast<const uint8_t*>(x.bytes.data()), x.bytes.size(), g, why));
        EXPECT_EQ(why, x.why);
    }
}

}  // namespace
