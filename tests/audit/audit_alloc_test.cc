// The audit line never allocates and never writes past its buffer, whatever the records
// hold: every class under every operation group, with random records (texts long,
// empty, absent or unterminated), under a counting allocator.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../codec/record_filler.h"
#include "../harness/counting_allocator.h"
#include "audit/audit_line.h"
#include "nms/nms_registry.h"

namespace {

TEST(AuditAlloc, EveryClassRendersWithoutAllocatingInsideTheLine) {
    codectest::RecordFiller filler(42);
    struct Pair {
        std::vector<uint8_t> now, old;
    };
    std::vector<Pair> records;
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        Pair p{filler.Fill(cls), filler.Fill(cls)};
        uint64_t all = ~uint64_t{0};
        memcpy(p.now.data(), &all, sizeof all);
        records.push_back(std::move(p));
    }
    const uint32_t ops[] = {NMS_OPERATION_TYPE_CREATE, NMS_OPERATION_TYPE_SET_REQUEST,
                            NMS_OPERATION_TYPE_FLUSH, NMS_OPERATION_TYPE_DELETE};
    // Guard bytes after the line show any write past its end.
    struct Guarded {
        char line[kAuditLineSize];
        char guard[64];
    };
    std::vector<std::vector<uint8_t>> scratch;
    for (const Pair& p : records)
        scratch.emplace_back(p.now.size());
    std::vector<size_t> lengths;
    lengths.reserve(records.size() * 12);
    auto renderAll = [&] {
        for (uint32_t op : ops) {
            for (size_t start : {size_t{0}, size_t{600}, kAuditLineSize - 30}) {
                size_t i = 0;
                for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
                    Guarded g;
                    memset(&g, 'g', sizeof g);
                    memset(g.line, 'x', start);
                    g.line[start] = 0;
                    memcpy(scratch[i].data(), records[i].now.data(), scratch[i].size());
                    nms_build_syslog(g.line, static_cast<NmsClassType_t>(cls.classType),
                                     static_cast<_NmsOperationType_t>(op), scratch[i].data(),
                                     records[i].old.data());
                    for (char c : g.guard)
                        ASSERT_EQ(c, 'g') << cls.classType;
                    lengths.push_back(strnlen(g.line, kAuditLineSize));
                    ++i;
                }
            }
        }
    };
    // A first round lets the C library load its time zone, once per process.
    renderAll();
    lengths.clear();
    EXPECT_EQ(quortest::AllocationsOf(renderAll), 0);
    for (size_t n : lengths)
        EXPECT_LT(n, kAuditLineSize);
}

}  // namespace
