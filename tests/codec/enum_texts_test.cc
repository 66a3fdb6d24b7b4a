// Display texts of every enumeration, and the irregular texts the system relies on.
#include <gtest/gtest.h>

#include <set>

#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

namespace {

using Quor::Nms::EnumInfo;
using Quor::Nms::EnumValue;

TEST(EnumTextsTest, EveryValueAndFallbackOfEveryEnumeration) {
    size_t withTexts = 0;
    for (const EnumInfo& e : Quor::Nms::Enums()) {
        SCOPED_TRACE(e.name);
        if (e.toString == nullptr) {
            continue;
        }
        ++withTexts;
        std::set<int32_t> listed;
        for (const EnumValue& v : e.Values()) {
            listed.insert(v.value);
            const char* expect = v.text ? v.text : e.fallback;
            const char* got = e.toString(v.value);
            ASSERT_EQ(got == nullptr, expect == nullptr) << v.value;
            if (expect) {
                EXPECT_STREQ(got, expect) << v.value;
            }
        }
        for (int32_t other : {-7, 1000, 0x7FFFFFFF}) {
            if (!listed.count(other) && e.fallback) {
                EXPECT_STREQ(e.toString(other), e.fallback) << other;
            }
        }
    }
    EXPECT_EQ(Quor::Nms::Enums().size(), 131u);
    EXPECT_GT(withTexts, 120u);
    // Every enumeration a record field names is known.
    for (const Quor::Nms::ClassInfo& c : Quor::Nms::Classes()) {
        for (const Quor::Nms::FieldInfo& f : c.Fields()) {
            if (f.kind == Quor::Nms::FieldKind::Enum) {
                EXPECT_NE(Quor::Nms::FindEnum(f.typeName), nullptr) << f.typeName;
            }
        }
    }
}

TEST(EnumTextsTest, IrregularTexts) {
    EXPECT_STREQ(ToString(static_cast<NmsAtsHwType_t>(14)), "RN2");
    EXPECT_STREQ(ToString(ATS_RN06), "RN07");
    EXPECT_STREQ(ToString(static_cast<NmsAtsHwType_t>(24)), "INVALID VALUE");
    EXPECT_STREQ(ToString(static_cast<NmsAtsHwType_t>(3)), "INVALID VALUE");
    EXPECT_STREQ(ToString(static_cast<NmsOnOff_t>(2)), "Unknown");
    EXPECT_STREQ(ToString(ADMIN_STATE_FORCE_SHUTTING_DOWN), "INVALID ADMIN STATE");
    EXPECT_STREQ(ToString(WNC_UNKNOWN_MODEL), "Development-PC");
    EXPECT_STREQ(ToString(static_cast<NmsControllerHwType_t>(10)), "Development-PC");
    EXPECT_STREQ(ToString(IF_TYPE_REDUNDANT), "Redundent");
    EXPECT_STREQ(ToString(static_cast<NmsApMode_t>(100)), "Scan");
    EXPECT_STREQ(ToString(static_cast<NmsApMode_t>(2)), "INVALID STATE");
    EXPECT_STREQ(ToString(SIBLING_AP), "Sibling   ");
    EXPECT_STREQ(ToString(AP_ACCESS_POINT), "AP     ");
    EXPECT_STREQ(ToString(static_cast<NmsAtsIfConfigModeType_t>(3)), "Unknown");
    EXPECT_STREQ(ToString(static_cast<NmsL2SecurityMode_t>(1)), "clear");
    EXPECT_STREQ(ToString(static_cast<NmsL2SecurityMode_t>(3)), "INVALID VALUE");
    EXPECT_STREQ(ToString(static_cast<NmsL2SecurityMode_t>(511)), "all");
    EXPECT_STREQ(ToString(static_cast<NmsRadiusMacDelimiter_t>(2)), "single-hypen");
    EXPECT_STREQ(ToString(static_cast<NmsSslAuthProtocolType_t>(0)), "INVALID VALUE");
    EXPECT_STREQ(ToString(SECURITY_POLICY_ACTION_NUM), "Num");
    EXPECT_STREQ(ToString(DSCP_DISABLED), "disabled");
    EXPECT_STREQ(ToString(static_cast<NmsDscpType_t>(46)), "efphb");
    EXPECT_STREQ(ToString(static_cast<NmsDscpType_t>(9)), "INVALID VALUE");
    EXPECT_STREQ(ToString(QosProtocolOther), "other");
    EXPECT_STREQ(ToString(static_cast<MibQosCodecProtocol_t>(5)), "none");
    EXPECT_STREQ(ToString(IP_ASSIGNMENT_STATIC), "controller assigned");
    EXPECT_STREQ(ToString(static_cast<QuorAlarmType_t>(46)), "INVALID VALUE");
    EXPECT_STREQ(ToString(static_cast<QuorAlarmType_t>(36)), "MASTER CONTROLER DOWN");
    EXPECT_STREQ(ToString(static_cast<NmsStationState_t>(0)), "Unknown");
    EXPECT_STREQ(ToString(static_cast<csds_update_type_t>(4)), "SYNC");
    EXPECT_STREQ(ToString(static_cast<NmsL2Bridgings_t>(7)), "airf/ipv6/appletalk");
    EXPECT_EQ(Quor::Nms::FindEnum("NmsConnectivityStatus")->toString, nullptr);
}

}  // namespace
