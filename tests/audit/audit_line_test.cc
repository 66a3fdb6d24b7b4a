// The audit line renderer: the header, the masked fields, changes only, hidden secrets and
// the buffer's end.
#include "audit/audit_line.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nms/nms_all_mibs.h"
#include "nms/nms_registry.h"

namespace {

std::string Title(uint32_t cls) {
    const Quor::Nms::ClassInfo* info = Quor::Nms::FindClass(cls);
    return info->displayName != nullptr ? info->displayName : info->recordName;
}

_mib_if_entry_t Interface(uint32_t mtu) {
    _mib_if_entry_t r{};
    r.m_FieldMask =
        M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_DESCR | M_IF_ENTRY_IF_MTU | M_IF_ENTRY_IF_PHYS_ADDRESS;
    r.m_IfIndex = 2;
    r.m_IfDescr = "eth1";
    r.m_IfMtu = mtu;
    const uint8_t mac[6] = {0x00, 0x0c, 0x29, 0x01, 0x02, 0x0a};
    memcpy(r.m_IfPhysAddress.data, mac, 6);
    return r;
}

TEST(AuditLine, CreateAndDeleteListTheMaskedFields) {
    _mib_if_entry_t r = Interface(1500);
    struct Case {
        _NmsOperationType_t op;
        const char* kind;
    } cases[] = {{NMS_OPERATION_TYPE_CREATE, "[CREATE:"},
                 {NMS_OPERATION_TYPE_DELETE_RESPONSE, "[DELETE:"},
                 {NMS_OPERATION_TYPE_SET_REQUEST, "[MODIFY:"}};
    for (const Case& c : cases) {
        char line[kAuditLineSize] = "";
        ASSERT_EQ(0, nms_build_syslog(line, NMS_CLASS_TYPE_IF_ENTRY, c.op, &r, nullptr));
        EXPECT_EQ(std::string(c.kind) + Title(28) +
                      "] IfIndex=2 IfDescr=eth1 IfMtu=1500 IfPhysAddress=00:0c:29:01:02:0a",
                  line);
    }
}

TEST(AuditLine, ModificationWithOldRecordNamesOnlyChanges) {
    _mib_if_entry_t before = Interface(1500);
    _mib_if_entry_t after = Interface(1400);
    char line[kAuditLineSize] = "prefix ";
    ASSERT_EQ(0, nms_build_syslog(line, NMS_CLASS_TYPE_IF_ENTRY, NMS_OPERATION_TYPE_SET_REQUEST,
                                  &after, &before));
    EXPECT_EQ("prefix [MODIFY:" + Title(28) + "] IfMtu=1500->1400", std::string(line));
}

TEST(AuditLine, SecretsAreHidden) {
    _mib_security_profile_t p{};
    p.m_FieldMask = M_SECURITY_PROFILE_NAME | M_SECURITY_PROFILE_STATIC_WEP_KEY;
    p.m_Name = "corp";
    p.m_StaticWepKey.m_Length = 5;
    memcpy(p.m_StaticWepKey.m_Buf, "abcde", 5);
    char line[kAuditLineSize] = "";
    ASSERT_EQ(0, nms_build_syslog(line, NMS_CLASS_TYPE_SECURITY_PROFILE, NMS_OPERATION_TYPE_CREATE,
                                  &p, nullptr));
    EXPECT_NE(nullptr, strstr(line, " Name=corp StaticWepKey=****")) << line;
    EXPECT_EQ(nullptr, strstr(line, "6162636465")) << line;
}

TEST(AuditLine, TextIsCutAtTheBufferEndAndUnknownClassesAppendNothing) {
    _mib_if_entry_t r = Interface(1500);
    char line[kAuditLineSize];
    memset(line, 'x', sizeof line - 10);
    line[sizeof line - 10] = 0;
    ASSERT_EQ(
        0, nms_build_syslog(line, NMS_CLASS_TYPE_IF_ENTRY, NMS_OPERATION_TYPE_CREATE, &r, nullptr));
    EXPECT_EQ(kAuditLineSize - 1, strlen(line));
    EXPECT_EQ(0, strncmp(line + kAuditLineSize - 10, "[CREATE:", 8));

    char empty[kAuditLineSize] = "";
    EXPECT_EQ(-1, nms_build_syslog(empty, static_cast<NmsClassType_t>(67),
                                   NMS_OPERATION_TYPE_CREATE, &r, nullptr));
    EXPECT_STREQ("", empty);
}

}  // namespace
