// The codec never allocates: every operation runs under a counting allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "record_filler.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void Count() {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

void* operator new(size_t n) {
    Count();
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

#ifndef QUOR_SANITIZE
// The C allocator as well (the sanitizers own it in their build).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
    Count();
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    Count();
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    Count();
    return __libc_realloc(p, n);
}
#endif

namespace {

TEST(AllocTest, CodecNeverAllocates) {
    // Records are prepared before counting starts.
    codectest::RecordFiller filler(5);
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<uint8_t>> scratch;
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        records.push_back(filler.Fill(cls));
        scratch.emplace_back(cls.recordSize);
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    g_allocations = 0;
    g_counting = true;
    size_t i = 0;
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_RESPONSE, cls.classType, 0);
        hdr.pm_ErrorDescr = "error";
        nms_msg_hdr_write(&buf, &hdr);
        cls.write(&buf, records[i].data());
        nms_msg_hdr_rewrite(&buf, &hdr);
        _nms_buffer_t in;
        NmsBufInitCopyForReading(&in, NmsBufGetData(&buf), NmsBufSize(&buf));
        nms_msg_hdr_read(&in, &hdr);
        cls.read(&in, scratch[i].data());
        cls.match(scratch[i].data(), records[i].data());
        cls.update(records[i].data(), scratch[i].data());
        ToString(static_cast<NmsClassType_t>(cls.classType));
        Quor::Nms::FindClass(cls.recordName);
        ++i;
    }
    _nms_old_message_header_t old;
    nms_msg_old_hdr_set(&old, 0, 24, 0);
    NmsBufInitForWriting(&buf);
    nms_old_msg_hdr_write(&buf, &old);
    NmsBufChopOffBuffer(&buf, 10);
    NmsBufReadByteArray(&buf);
    ToString(NMS_OPERATION_TYPE_ACTION);
    ToString(NMS_OPERATION_STATUS_TIMEOUT);
    MbxToString(29);
    GetMaxRecordsInMsg(NMS_CLASS_TYPE_ESS);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
