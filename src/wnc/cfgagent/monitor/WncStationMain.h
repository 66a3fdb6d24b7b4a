// WncStationMain: the station database.  One record per wireless client that the client
// registrar (mailbox 6) reports, keyed by MAC address, merged from every later report, kept
// after the station leaves until it ages out, re-synchronised with the registrar when
// notifications were missed, and forwarded to the SNMP agent on every change.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONMAIN_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONMAIN_H

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <map>

#include "WncCmBase.h"
#include "nms/nms_mib.h"
#include "util/MacAddr.h"

namespace Quor {

// MAC addresses in the order of a byte-wise memory comparison.
struct lt_macaddress {
    bool operator()(const MacAddress& a, const MacAddress& b) const {
        return memcmp(a.m_Addr, b.m_Addr, sizeof a.m_Addr) < 0;
    }
};

typedef std::map<MacAddress, _mib_station_all_t*, lt_macaddress> StationDBMap;

inline bool IsZeroMac(const NmsMacAddress_t& m) {
    static const NmsMacAddress_t zero{};
    return memcmp(m.data, zero.data, sizeof m.data) == 0;
}

class WncStationMain : public WncCmBase {
  public:
    WncStationMain();
    ~WncStationMain() override;
    static WncStationMain* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;
    int ProcessDeleteNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;

    void MutexLock();
    void MutexUnlock();

    // Asks the registrar for its stations from that notification sequence number (0: all).
    int SendRegister(uint32_t sequence);
    // Sends one station record to the registrar.
    int SendOneSta(const _nms_message_header_t& hdr, const _mib_station_t* station);
    // Reads count station records from buf and merges each into the map (lock held).
    void UpdateInternalMap(const _nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf,
                           uint32_t count);
    // Forwards one station change to the SNMP agent, unless it came from there.
    int SendAutomaticUpdate(int16_t from, const _nms_message_header_t& hdr,
                            const _mib_station_t* station);
    // Fills a new record's defaults, stores it and announces it (lock held).
    void CreateStationDB(_mib_station_all_t* rec);
    // Announces a record's removal and releases it; the caller erases its entry.
    void DeleteStationDB(_mib_station_all_t* rec);

    // Periodic housekeeping: aging out and re-synchronisation with the registrar.
    void Audit();
    // Marks every station unconfirmed and removes those disassociated for longer than the
    // period (lock held; Audit reads the period before it takes the lock, since the
    // database may wait for the thread that waits for the lock).
    void FlushStations(uint32_t agingOutMinutes);
    void CleanupInvalidStations();  // lock held
    void ResetStationFlags();       // lock held
    static void CleanupStaMap(StationDBMap& map);
    static void FreeStationRecord(_mib_station_all_t* rec);

    void IncrementMsgReceivedCnt();
    // The map itself; walk or search it only while holding the lock.
    StationDBMap& GetStationContainer() { return m_StationDBMap; }

    // Station event lines and dumps.
    bool CheckLoggingFlag(NmsMacAddress_t bssid);
    void LogSta(const _mib_station_all_t* rec, const char* title);
    void LogDisconnect(NmsMacAddress_t mac);
    char* GetEssidNameFromBssid(NmsMacAddress_t bssid, char* out, size_t length);
    void DumpSta(const _mib_station_t* station);

    // Static stations and user names from the authenticators are built with the station
    // requests; until then no static station exists and user names are only traced.
    bool StaticStationEntryExists(NmsMacAddress_t mac, _mib_static_station_t* entry);
    void UpdateStationUserName(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf,
                               uint32_t count);

    // For tests: the sequence state (notification, listing, out-of-sequence flag, re-sync).
    uint32_t NotSeqNum() const { return m_NotSeqNum; }
    uint32_t CurSeqNum() const { return m_CurSeqNum; }

  private:
    // Answers and notifications of the authenticators (41, 73) carry user names only;
    // true when the message was one of theirs.
    bool TakenAsUserNames(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    // Takes a registrar notification's sequence number (lock held).
    void TakeSequence(const _nms_message_header_t& hdr);
    int SendHeaderTo(int16_t mailbox, _nms_message_header_t& hdr);

    pthread_mutex_t m_Lock;
    StationDBMap m_StationDBMap;
    uint32_t m_NotSeqNum;
    uint8_t m_GetAll;
    uint32_t m_MsgRecdCnt;
    uint32_t m_CurSeqNum;
    // Set by a sequence gap or a failed listing request, cleared by a completed listing:
    // while set, every audit asks the registrar again.
    bool m_ResyncNeeded;
    // The listing in progress started from sequence 0 (only such a listing is complete).
    bool m_FullListing;
};

}  // namespace Quor

#endif
