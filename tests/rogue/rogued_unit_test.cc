// The rogue-AP manager's tables in-process: the radio table and the band rule, the reading
// of messages that hold fewer records than their header says, classification, and the
// escaping of texts heard from the air.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RapBssListMgr.h"
#include "RapIf80211Mgr.h"
#include "RapReportMgr.h"
#include "RapRogueMgr.h"

using namespace Quor;

namespace {

constexpr uint32_t kB = 1, kA = 2, kG = 4;

_mib_if_802_11_entry_t Radio(uint16_t node, uint16_t ifIndex, uint32_t mode, uint8_t channel,
                             bool up = true) {
    _mib_if_802_11_entry_t r{};
    r.m_FieldMask = ~0ULL;
    r.m_IfNodeId = node;
    r.m_IfIndex = ifIndex;
    r.m_IfMode = static_cast<NmsAtsIfConfigModeType_t>(mode);
    r.m_IfChannel = channel;
    r.m_IfOperStatus = up ? OPERATIONAL_STATE_ENABLED : OPERATIONAL_STATE_DISABLED;
    r.m_AtsCommNodeId = static_cast<uint16_t>(node + 4);
    return r;
}

// A message of the class with these records; claimed: the header's record count when it
// is to differ from the records held.
template <class Rec>
std::vector<uint8_t> Message(uint32_t op, NmsClassType_t cls, const std::vector<Rec>& recs,
                             int (*write)(_nms_buffer_t*, const Rec*), int claimed = -1) {
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_NumOfRecords =
        claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(recs.size());
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    for (const Rec& r : recs)
        write(&b, &r);
    return std::vector<uint8_t>(NmsBufGetData(&b), NmsBufGetData(&b) + NmsBufSize(&b));
}

// Hands a message to a manager as the main thread would.
int Deliver(RapMgrBase& mgr, const std::vector<uint8_t>& bytes) {
    auto* payload = new UcommMailBoxMsg(static_cast<uint32_t>(bytes.size()));
    payload->SetMsgData(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<uint32_t>(bytes.size()));
    NmsMailboxMsg msg(69, 1, 1, 29, payload);
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    return mgr.ProcessMsg(msg, hdr, buf);
}

void LoadRadios(const std::vector<_mib_if_802_11_entry_t>& radios) {
    GetRapIf80211Mgr()->SendGetAllRequest();  // empties the table (nothing is sent: no mailbox)
    for (size_t at = 0; at < radios.size(); at += 3) {
        std::vector<_mib_if_802_11_entry_t> part(radios.begin() + at,
                                                 radios.begin() + std::min(radios.size(), at + 3));
        Deliver(*GetRapIf80211Mgr(),
                Message(NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_IF_802_11_ENTRY, part,
                        nms_msg_if_802_11_entry_write));
    }
}

TEST(RogueRadios, EveryRecordOfAMessageIsReadAndOnlyTheHeldOnes) {
    LoadRadios({Radio(1, 1, kB, 6), Radio(1, 2, kA, 36), Radio(2, 1, kG, 11)});
    EXPECT_EQ(GetRapIf80211Mgr()->Size(), 3u);
    EXPECT_EQ(GetRapIf80211Mgr()->GetCommNodeId(2), 6);
    // Five records claimed, two held: two radios, nothing made up.
    GetRapIf80211Mgr()->SendGetAllRequest();
    Deliver(*GetRapIf80211Mgr(),
            Message(NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_IF_802_11_ENTRY,
                    std::vector<_mib_if_802_11_entry_t>{Radio(3, 1, kB, 1), Radio(3, 2, kB, 2)},
                    nms_msg_if_802_11_entry_write, 5));
    EXPECT_EQ(GetRapIf80211Mgr()->Size(), 2u);
    EXPECT_EQ(GetRapIf80211Mgr()->GetOpStatus(0, 0), 0u);
}

TEST(RogueRadios, AHeldRadioTakesOnlyItsReportedFields) {
    LoadRadios({Radio(1, 1, kB, 6)});
    _mib_if_802_11_entry_t change = Radio(1, 1, kA, 40, false);
    change.m_FieldMask = M_IF_802_11_ENTRY_IF_NODE_ID | M_IF_802_11_ENTRY_IF_INDEX |
                         M_IF_802_11_ENTRY_IF_OPER_STATUS;
    Deliver(*GetRapIf80211Mgr(),
            Message(NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_IF_802_11_ENTRY,
                    std::vector<_mib_if_802_11_entry_t>{change}, nms_msg_if_802_11_entry_write));
    EXPECT_EQ(GetRapIf80211Mgr()->GetOpStatus(1, 1),
              static_cast<uint32_t>(OPERATIONAL_STATE_DISABLED));
    // The channel was not in the mask; the mode never changes once held.
    change.m_FieldMask |= M_IF_802_11_ENTRY_IF_MODE | M_IF_802_11_ENTRY_IF_OPER_STATUS;
    change.m_IfOperStatus = OPERATIONAL_STATE_ENABLED;
    Deliver(*GetRapIf80211Mgr(),
            Message(NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_IF_802_11_ENTRY,
                    std::vector<_mib_if_802_11_entry_t>{change}, nms_msg_if_802_11_entry_write));
    uint16_t ifIndex = 0;
    EXPECT_TRUE(GetRapIf80211Mgr()->GetScanningInterfaceAndMode(1, 6, &ifIndex));
    EXPECT_FALSE(GetRapIf80211Mgr()->GetScanningInterfaceAndMode(1, 40, &ifIndex));
}

TEST(RogueRadios, TheBandRule) {
    struct Case {
        std::vector<_mib_if_802_11_entry_t> radios;
        uint32_t mode;
        uint32_t channel;
        bool allowed;
    } cases[] = {
        // A and B/G up: B/G radios below 15, A radios above 14.
        {{Radio(1, 1, kB | kG, 6), Radio(1, 2, kA, 36)}, kB | kG, 6, true},
        {{Radio(1, 1, kB | kG, 6), Radio(1, 2, kA, 36)}, kB | kG, 36, false},
        {{Radio(1, 1, kB | kG, 6), Radio(1, 2, kA, 36)}, kA, 36, true},
        {{Radio(1, 1, kB | kG, 6), Radio(1, 2, kA, 36)}, kA, 6, false},
        // Two A radios: an A radio acts above 14 only.
        {{Radio(1, 1, kA, 36), Radio(1, 2, kA, 40)}, kA, 36, true},
        {{Radio(1, 1, kA, 36), Radio(1, 2, kA, 40)}, kA, 14, false},
        // Two B/G radios: a B/G radio acts below 15 only.
        {{Radio(1, 1, kB, 1), Radio(1, 2, kG, 6)}, kG, 6, true},
        {{Radio(1, 1, kB, 1), Radio(1, 2, kG, 6)}, kG, 15, false},
        // One radio up: always.
        {{Radio(1, 1, kA, 36), Radio(1, 2, kB, 6, false)}, kA, 6, true},
        // None up: never.
        {{Radio(1, 1, kA, 36, false)}, kA, 36, false},
    };
    for (const Case& c : cases) {
        LoadRadios(c.radios);
        EXPECT_EQ(RapRogueMgr::IsValidIfModeToMitigate(c.mode, 1, c.channel), c.allowed)
            << "mode " << c.mode << " channel " << c.channel << " radios " << c.radios.size();
    }
    LoadRadios({Radio(1, 1, kA, 36), Radio(1, 2, kB, 6), Radio(1, 3, kG, 11)});
    int inA, inBG, active;
    GetRapIf80211Mgr()->GetActiveIfModesInNode(1, inA, inBG, active);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(inA, 1);
    EXPECT_EQ(inBG, 1);
}

TEST(RogueClassification, OnlyForeignGloballyAdministeredBssidsAreRogues) {
    NmsMacAddress_t allowed{{0x00, 0x1d, 0, 0, 0, 3}};
    _mib_rogueap_acl_entry_t acl{};
    acl.m_FieldMask = 1;
    acl.m_BssId = allowed;
    Deliver(*GetRapAclMgr(),
            Message(NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY,
                    std::vector<_mib_rogueap_acl_entry_t>{acl}, nms_msg_rogueap_acl_entry_write));
    struct Case {
        NmsMacAddress_t bssid;
        bool rogue;
    } cases[] = {
        {{{0x00, 0x1b, 0x2c, 0, 0, 1}}, true},
        {{{0, 0, 0, 0, 0, 0}}, false},
        {{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}, false},
        {{{0x06, 0x1b, 0x2c, 0, 0, 1}}, false},  // locally administered
        {{{0x02, 0x4b, 0x9d, 0, 0, 1}}, false},  // the maker's own
        {allowed, false},
    };
    for (const Case& c : cases) {
        RapReportObj r;
        r.kind = DISCOVERED_AP;
        r.rec.m_Bssid = c.bssid;
        EXPECT_EQ(RapRogueMgr::IsRogueReport(r), c.rogue) << RapMac(c.bssid);
    }
}

TEST(RogueTexts, ControlBytesFromTheAirAreEscaped) {
    EXPECT_EQ(PrintableText("net"), "net");
    EXPECT_EQ(PrintableText("a\x01"
                            "b\x7f\n"),
              "a\\x01b\\x7f\\x0a");
    EXPECT_EQ(PrintableText("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(PrintableText(nullptr), "");
}

}  // namespace
