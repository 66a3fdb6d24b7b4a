// Every class through write, read, match and update, driven by the registry.
#include <gtest/gtest.h>

#include <cstring>

#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "record_filler.h"

namespace {

using Quor::Nms::ClassInfo;
using Quor::Nms::FieldInfo;
using Quor::Nms::FieldKind;

// Expected wire length of a filled record.
uint32_t WireSize(const ClassInfo& cls, const void* rec) {
    uint32_t n = cls.emptyWireSize;
    for (const FieldInfo& f : cls.Fields()) {
        if (f.kind == FieldKind::Text) {
            const char* t = Quor::Nms::GetText(f, rec);
            n += (t && *t) ? static_cast<uint32_t>(strlen(t)) + 1 : 0;
        } else if (f.kind == FieldKind::ByteArray) {
            uint32_t len;
            memcpy(&len, Quor::Nms::FieldBytes(f, rec), 4);
            n += len;
        }
    }
    return n;
}

bool FieldEqual(const FieldInfo& f, const void* a, const void* b) {
    if (f.kind == FieldKind::Text) {
        const char* x = Quor::Nms::GetText(f, a);
        const char* y = Quor::Nms::GetText(f, b);
        return strcmp(x ? x : "", y ? y : "") == 0;
    }
    return memcmp(Quor::Nms::FieldBytes(f, a), Quor::Nms::FieldBytes(f, b), f.size) == 0;
}

TEST(RegistryRoundTripTest, EveryClass) {
    codectest::RecordFiller filler(19);
    for (const ClassInfo& cls : Quor::Nms::Classes()) {
        SCOPED_TRACE(cls.recordName);
        for (int round = 0; round < 4; ++round) {
            std::vector<uint8_t> rec = filler.Fill(cls);
            _nms_buffer_t buf;
            NmsBufInitForWriting(&buf);
            ASSERT_EQ(cls.write(&buf, rec.data()), 1);
            ASSERT_EQ(NmsBufSize(&buf), WireSize(cls, rec.data()));

            _nms_buffer_t in;
            NmsBufInitCopyForReading(&in, buf.m_Data, buf.m_Size);
            std::vector<uint8_t> back(cls.recordSize, 0xEE);
            cls.read(&in, back.data());
            EXPECT_EQ(NmsBufPos(&in), NmsBufSize(&in));
            EXPECT_EQ(memcmp(back.data(), rec.data(), 8), 0);  // the mask
            for (const FieldInfo& f : cls.Fields()) {
                EXPECT_TRUE(FieldEqual(f, rec.data(), back.data())) << f.name;
            }
            // Written again, the record gives the same bytes.
            _nms_buffer_t again;
            NmsBufInitForWriting(&again);
            cls.write(&again, back.data());
            ASSERT_EQ(NmsBufSize(&again), NmsBufSize(&buf));
            EXPECT_EQ(memcmp(again.m_Data, buf.m_Data, buf.m_Size), 0);

            // Match: every field selected matches; any one field altered fails on its bit.
            std::vector<uint8_t> filter = rec;
            codectest::SetMask(filter.data(), codectest::FullMask(cls));
            EXPECT_EQ(cls.match(back.data(), filter.data()), 1);
            codectest::SetMask(filter.data(), 0);
            for (const FieldInfo& f : cls.Fields()) {
                std::vector<uint8_t> other = back;
                filler.Alter(f, other.data());
                codectest::SetMask(filter.data(), f.mask);
                EXPECT_EQ(cls.match(other.data(), filter.data()), 0) << f.name;
                codectest::SetMask(filter.data(), ~f.mask & codectest::FullMask(cls));
                bool shared = false;
                for (const FieldInfo& g : cls.Fields()) {
                    shared |= (&g != &f && g.mask == f.mask);
                }
                if (!shared) {
                    EXPECT_EQ(cls.match(other.data(), filter.data()), 1) << f.name;
                }
            }

            // Update: exactly the fields sharing the source's bits are copied.
            for (const FieldInfo& f : cls.Fields()) {
                std::vector<uint8_t> src = rec;
                codectest::SetMask(src.data(), f.mask);
                std::vector<uint8_t> dst(cls.recordSize, 0);
                codectest::SetMask(dst.data(), 0x1234);
                cls.update(src.data(), dst.data());
                uint64_t dstMask;
                memcpy(&dstMask, dst.data(), 8);
                EXPECT_EQ(dstMask, 0x1234u);
                std::vector<uint8_t> zero(cls.recordSize, 0);
                for (const FieldInfo& g : cls.Fields()) {
                    const void* expect = (g.mask == f.mask) ? src.data() : zero.data();
                    EXPECT_EQ(memcmp(Quor::Nms::FieldBytes(g, dst.data()),
                                     Quor::Nms::FieldBytes(g, expect), g.size),
                              0)
                        << f.name << " -> " << g.name;
                }
            }
        }
    }
}

TEST(RegistryRoundTripTest, LookUps) {
    const ClassInfo* vlan = Quor::Nms::FindClass("vlan");
    ASSERT_NE(vlan, nullptr);
    EXPECT_EQ(vlan, Quor::Nms::FindClass(24u));
    EXPECT_EQ(vlan, Quor::Nms::FindClass("24"));
    EXPECT_EQ(Quor::Nms::FindClass(67u), nullptr);
    EXPECT_EQ(Quor::Nms::FindClass("nosuch"), nullptr);
    EXPECT_STREQ(vlan->structName, "_mib_vlan_t");
    EXPECT_STREQ(vlan->enumName, "NMS_CLASS_TYPE_VLAN");
    EXPECT_EQ(vlan->recordSize, sizeof(_mib_vlan_t));
    const FieldInfo* tag = Quor::Nms::FindField(*vlan, "Tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag, Quor::Nms::FindField(*vlan, "m_Tag"));
    EXPECT_EQ(tag->offset, offsetof(_mib_vlan_t, m_Tag));
    EXPECT_EQ(tag->bit, 2u);
    EXPECT_STREQ(tag->upperMaskName, "M_VLAN_TAG");
    EXPECT_STREQ(tag->ownMaskName, "M_VLAN_Tag");
    const ClassInfo* stats = Quor::Nms::FindClass("if_802_11_stats");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->fieldCount, 100u);
    EXPECT_EQ(stats->fields[99].bit, 35u);
    const ClassInfo* summary = Quor::Nms::FindClass("sys_summary");
    EXPECT_STREQ(Quor::Nms::FindField(*summary, "gr1_f1")->upperMaskName, "M_SYS_SUMMARY_gr1F1");
    EXPECT_STREQ(Quor::Nms::FindField(*summary, "clear")->upperMaskName, "M_SYS_SUMMARYCLEAR");
    EXPECT_EQ((uint64_t)M_SYS_SUMMARY_gr3_f5, 1ull << 10);
    EXPECT_EQ((uint64_t)M_AIR_FIREWALL_offEND, (uint64_t)M_AIR_FIREWALL_off_end);
    EXPECT_EQ((uint64_t)M_THRD_PARTY_IDS_IPS_apSEL, 1ull << 3);
    EXPECT_EQ((uint64_t)M_ALARM_ENTRYNODE_ID, (uint64_t)M_ALARM_ENTRY_nodeId);
    EXPECT_EQ((uint64_t)M_LOG_ENTRYP_LOG_DESCR, (uint64_t)M_LOG_ENTRY_pLogDescr);
    EXPECT_EQ((uint64_t)M_AP_ASSIGNEDDB_STATE, (uint64_t)M_AP_ASSIGNED_dbState);
}

}  // namespace
