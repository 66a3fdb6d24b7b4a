// Call-admission statistics of the coordinator: per AP (class 90) and per BSS (class 91),
// the latest answer to the collector's poll kept in one table each and served by GET-ALL
// in pages within the request's record window.  The two families differ only in the
// table, its mutex, its clear flag, the key and the record codec (one table of them).
#include <pthread.h>

#include <vector>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "nms/nms_texts.h"
#include "stat_answers.h"

namespace Quor {

template <class Rec, class Map>
struct CacFamily {
    NmsClassType_t classType;
    Map WncStatMgr::*table;
    pthread_mutex_t WncStatMgr::*lock;
    bool WncStatMgr::*clear;
    typename Map::key_type (*key)(const Rec&);
    void (*read)(_nms_buffer_t*, Rec*);
    int (*write)(_nms_buffer_t*, const Rec*);
    void (*trace)(const Rec&);
    const char* getAll;
};

namespace {

class MutexHold {
  public:
    explicit MutexHold(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~MutexHold() { pthread_mutex_unlock(m_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

  private:
    pthread_mutex_t* m_;
};

uint16_t ApKey(const _mib_cac_ap_stats_t& r) {
    return r.m_NmsAtsNodeId;
}
NmsMacAddress_t BssKey(const _mib_cac_bss_stats_t& r) {
    return r.m_BssId;
}
void NoTrace(const _mib_cac_ap_stats_t&) {}
void TraceBss(const _mib_cac_bss_stats_t& r) {
    char mac[24];
    snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", r.m_BssId.data[0], r.m_BssId.data[1],
             r.m_BssId.data[2], r.m_BssId.data[3], r.m_BssId.data[4], r.m_BssId.data[5]);
    CFG_TRACE(NMS_STATMGR_TRFLG, "CAC BSS %s current %u rejected %u", mac,
              static_cast<unsigned>(r.m_CurrentCalls), static_cast<unsigned>(r.m_RejectedCalls));
}

}  // namespace

typedef CacFamily<_mib_cac_ap_stats_t, WncStatMgr::CacApMap> CacApFamily;
typedef CacFamily<_mib_cac_bss_stats_t, WncStatMgr::CacBssMap> CacBssFamily;

const CacApFamily WncStatMgr::kCacAp = {NMS_CLASS_TYPE_CAC_AP_STATS,
                                        &WncStatMgr::m_cacApStats,
                                        &WncStatMgr::m_CACAPLock,
                                        &WncStatMgr::m_clearCacApStats,
                                        ApKey,
                                        cac_ap_stats_read_from_msg,
                                        nms_msg_cac_ap_stats_write,
                                        NoTrace,
                                        "ProcessGetAllCACAPStats"};
const CacBssFamily WncStatMgr::kCacBss = {NMS_CLASS_TYPE_CAC_BSS_STATS,
                                          &WncStatMgr::m_cacBssStats,
                                          &WncStatMgr::m_CACBSSLock,
                                          &WncStatMgr::m_clearCacBssStats,
                                          BssKey,
                                          cac_bss_stats_read_from_msg,
                                          nms_msg_cac_bss_stats_write,
                                          TraceBss,
                                          "ProcessGetAllCACBSSStats"};

template <class Family>
uint32_t WncStatMgr::CacResponse(const Family& f, _nms_message_header_t& h, _nms_buffer_t& b) {
    MutexHold hold(&(this->*f.lock));
    // A failed answer carries no statistics: the table keeps the rows it has.
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    auto& table = this->*f.table;
    if (this->*f.clear) {
        this->*f.clear = false;
        table.clear();
    }
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        typename std::remove_reference_t<decltype(table)>::mapped_type rec{};
        f.read(&b, &rec);
        f.trace(rec);
        table.emplace(f.key(rec), rec);
    }
    return 0;
}

template <class Family>
uint32_t WncStatMgr::CacGetAll(const Family& f, NmsMailboxMsg& m, _nms_message_header_t& h,
                               _nms_buffer_t& b) {
    MutexHold hold(&(this->*f.lock));
    const auto& table = this->*f.table;
    const uint32_t n = static_cast<uint32_t>(table.size());
    if (n == 0 || (h.m_StartRecord != 0 && h.m_StartRecord > n) ||
        (h.m_EndRecord != 0 && h.m_EndRecord < h.m_StartRecord))
        return SendNullResponseMessage(m, h, b);
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(0);
    h.m_Id.m_PlatformNumber = 0;
    h.m_Id.m_ClassType = f.classType;
    return SendPagedAnswers(
        *this, m, h, b, n, static_cast<uint32_t>(GetMaxRecordsInMsg(f.classType)), table.begin(),
        [](auto row) -> const auto& { return row->second; }, f.write, f.getAll);
}

template <class Family>
uint32_t WncStatMgr::CacMsg(const Family& f, NmsMailboxMsg& m, _nms_message_header_t& h,
                            _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return CacGetAll(f, m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return CacResponse(f, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation",
                      f.classType == NMS_CLASS_TYPE_CAC_AP_STATS ? "ProcessCACAPStatsMsg"
                                                                 : "ProcessCACBSSStatsMsg");
            return 0;
    }
}

uint32_t WncStatMgr::ProcessCACAPStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                          _nms_buffer_t& b) {
    return CacMsg(kCacAp, m, h, b);
}

uint32_t WncStatMgr::ProcessCACBSSStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b) {
    return CacMsg(kCacBss, m, h, b);
}

size_t WncStatMgr::CacApStatsCount() {
    MutexHold hold(&m_CACAPLock);
    return m_cacApStats.size();
}

}  // namespace Quor
