// Operations, statuses, classes and the records-per-message table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "nms/nms_enums.h"
#include "nms/nms_registry.h"

namespace {

TEST(OperationsTest, ResponseAndNotificationOperations) {
    struct Case {
        uint32_t in, response, notif;
    } cases[] = {
        {0, 3, 0},    {1, 3, 1},    {2, 3, 2},    {4, 5, 17},   {5, 5, 17},
        {8, 8, 8},    {10, 11, 12}, {11, 11, 12}, {13, 14, 15}, {14, 14, 15},
        {16, 14, 15}, {19, 20, 19}, {25, 25, 25}, {6, 6, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nms_swap_operation_type(c.in), c.response) << c.in;
        EXPECT_EQ(nms_operation_type_notif(c.in), c.notif) << c.in;
    }
}

TEST(OperationsTest, ResultCodes) {
    EXPECT_EQ(MapqretToOpStatus(0), NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(MapqretToOpStatus((int32_t)0xFFF50002), NMS_OPERATION_STATUS_RESOURCE_ERROR);
    EXPECT_EQ(MapqretToOpStatus((int32_t)0xFFF50010), NMS_OPERATION_STATUS_RESOURCE_ERROR);
    EXPECT_EQ(MapqretToOpStatus((int32_t)0xFFF5001E), NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED);
    EXPECT_EQ(MapqretToOpStatus((int32_t)0xFFF50019), NMS_OPERATION_STATUS_CERT_EXPIRED);
    EXPECT_EQ(MapqretToOpStatus((int32_t)0xFFF50001), NMS_OPERATION_STATUS_OTHER_ERROR);
    EXPECT_EQ(MapqretToOpStatus(-131071), NMS_OPERATION_STATUS_OTHER_ERROR);
}

TEST(OperationsTest, DisplayTexts) {
    EXPECT_STREQ(ToString(NMS_OPERATION_TYPE_CREATE_UPDATE_REQ), "CREATE UPDATE REQUEST");
    EXPECT_STREQ(ToString((_NmsOperationType_t)22), "UNKNOWN OPERATION");
    EXPECT_STREQ(ToString(NMS_OPERATION_STATUS_DB_DUP_KEY), "DB DUPLICATE KEY");
    EXPECT_STREQ(ToString(NMS_OPERATION_STATUS_HW_NOT_EXIST), "Hardware not available");
    EXPECT_STREQ(ToString(NMS_OPERATION_STATUS_ACCESS_DENIED), "OTHER ERROR");
    EXPECT_STREQ(ToString((_NmsOperationStatus_t)99), "OTHER ERROR");
    EXPECT_STREQ(ToString(NMS_CLASS_TYPE_WNC_MISC), "OTHER CLASS TYPE");
    EXPECT_STREQ(ToString((NmsClassType_t)126), "OTHER CLASS TYPE");
    EXPECT_STREQ(ToString((NmsClassType_t)67), "OTHER CLASS TYPE");
    EXPECT_STREQ(ToString(NMS_CLASS_TYPE_NO_ENTRY), "NO ENTRY");
    EXPECT_STREQ(ToString(NMS_CLASS_TYPE_AEROSCOUT), "WNC Aeroscout ");
    EXPECT_STREQ(ToString(NMS_CLASS_TYPE_UDP_BCAST_DOWNSTREAM_ALL),
                 "UDP BCAST DOWNSTREAM  ALL PORTS");
    EXPECT_STREQ(ToString(NMS_CLASS_TYPE_AUTH_STATS), "AUTHENTICATION STATS");
    EXPECT_EQ(NMS_CLASS_TYPE_NO_ENTRY, 125);
    EXPECT_EQ(NMS_CLASS_TYPE_LOCAL_USER_MGMT, 124);
}

TEST(OperationsTest, MaxRecordsInMsgTable) {
    struct Row {
        int32_t count;
        std::vector<int> classes;
    } rows[] = {
        {1, {23, 31, 37}},
        {2, {6, 26, 57, 62}},
        {3, {30}},
        {5, {61, 123}},
        {6, {8, 20, 39}},
        {8, {35, 55}},
        {9, {4, 21, 58, 60}},
        {10, {11}},
        {11, {29, 38}},
        {14, {16}},
        {15, {5}},
        {16, {43}},
        {17, {13, 17}},
        {18, {56}},
        {19, {19, 47, 78, 87, 92}},
        {20, {28}},
        {21, {54}},
        {22, {18}},
        {24, {24, 34}},
        {26, {72}},
        {27, {76}},
        {28, {27}},
        {29, {32}},
        {30, {0, 15}},
        {33, {2, 12, 25, 41}},
        {37, {86}},
        {39, {33, 63}},
        {40, {118}},
        {42, {3, 36, 59}},
        {44, {64}},
        {48, {1, 40, 119}},
        {49, {44}},
        {53, {42}},
        {56, {9, 22, 65, 66}},
        {61, {46, 91}},
        {67, {7, 48, 49, 124}},
        {74, {68, 90, 99}},
        {84, {10, 50}},
        {89, {52, 53}},
        {96, {45}},
        {112, {14, 77}},
    };
    std::set<int> listed;
    for (const Row& r : rows) {
        for (int c : r.classes) {
            EXPECT_EQ(GetMaxRecordsInMsg((NmsClassType_t)c), r.count) << "class " << c;
            listed.insert(c);
        }
    }
    for (int c = 0; c <= 130; ++c) {
        if (!listed.count(c)) {
            EXPECT_EQ(GetMaxRecordsInMsg((NmsClassType_t)c), 1) << "class " << c;
        }
    }
    EXPECT_EQ(GetMaxRecordsInMsg(NMS_CLASS_TYPE_VLAN), 24);
    EXPECT_EQ(GetMaxRecordsInMsg(NMS_CLASS_TYPE_SYS_SUMMARY), 1);
    // The registry carries the same values.
    for (const Quor::Nms::ClassInfo& c : Quor::Nms::Classes()) {
        EXPECT_EQ(c.maxRecordsInMsg, GetMaxRecordsInMsg((NmsClassType_t)c.classType));
    }
}

}  // namespace
