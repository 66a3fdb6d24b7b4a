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
#include "station_db_map.h"
#include "util/MacAddr.h"

namespace Quor {

// An IPv6 address whose first twelve bytes are zero takes the IPv4 address in its last four
// (::a.b.c.d); any other is left as it is.
inline void Ipv4IntoIpv6(uint8_t (&v6)[16], uint32_t ip) {
    static const uint8_t zero[12] = {};
    if (memcmp(v6, zero, sizeof zero) != 0)
        return;
    for (int i = 0; i < 4; ++i)
        v6[12 + i] = static_cast<uint8_t>(ip >> (24 - 8 * i));
}

inline bool IsZeroMac(const NmsMacAddress_t& m) {
    static const NmsMacAddress_t zero{};
    return memcmp(m.data, zero.data, sizeof m.data) == 0;
}

// The AP and VLAN names of one class-38 reply; they live until it is written.
struct StationReplyNames {
    char ap[64];
    char vlan[32];
};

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

    // Station requests: class 38 (the stations of the map) and class 98 (the static
    // stations, whose handlers the class-38 ones pass every class-98 request to).
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // The reply of every station request: the header with its response operation and one
    // record of the header's class (38 or 98), or the header alone.
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, void* record);
    // User names (and VLAN tags) of count station records from the authenticators (41, 73);
    // takes the lock per record.  Always 0.
    int UpdateStationUserName(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf,
                              uint32_t count);

    // Static stations (class 98, table NosStaticStation).
    int ProcessDeleteStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf);
    int ProcessGetStaticStation(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int ProcessGetAllStaticStations(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf);
    // Inserts a row: 0, 0xFFF50014 (the MAC has one) or 0xFFF5000A (refused).
    int32_t CreateInDb(_mib_static_station_t& rec);
    // True, with the row in entry, when the MAC has a static station.
    bool StaticStationEntryExists(NmsMacAddress_t mac, _mib_static_station_t& entry);

    // Queries of the rest of the agent; those that read the map take the lock themselves.
    // The registrar form of a stored station (lock held by the caller).
    void GetStationFromStationDb(const _mib_station_all_t* stored, _mib_station_t* out);
    // An all-zero IPv6 prefix takes the IPv4 address (::a.b.c.d).
    static void ProcessIpAddress(_mib_station_t* station);
    uint32_t GetIpAddress(NmsMacAddress_t mac);
    // Stored and associated (the AP id plays no part).
    bool StationExists(NmsMacAddress_t mac, uint16_t apId);
    // The AP of the first station in MAC order holding the address, its MAC in mac; 0 when
    // none (mac untouched). Address 0 names no station: the AP of the station of mac, when
    // mac is not zero.
    uint16_t GetMacAndApId(uint32_t ip, NmsMacAddress_t& mac);
    uint32_t GetStationIpDiscoveryCount(NmsMacAddress_t mac);
    uint16_t GetApIdAssociatedWithStation(NmsMacAddress_t mac);
    bool StationExistsOnTheAP(uint16_t apId);
    // True when a static station other than mac holds the address (database only).
    bool IfIpExists(uint32_t ip, NmsMacAddress_t& mac);
    // 0; 0xFFF50007 for an address of the controller; 0xFFF50011 for the broadcast or
    // loopback address.
    int32_t IsValidIpAddrAssignment(uint32_t ip);
    // The statistics manager's report of one station (the period's differences and the
    // running totals): 0, or 0xFFF50008 when the MAC is not stored.
    int32_t UpdateStaStatsData(NmsMacAddress_t mac, uint16_t ifIndex, uint64_t txBytes,
                               uint64_t rxBytes, uint64_t txPackets, uint64_t txUnacked,
                               uint64_t channelUtilization, uint64_t txPacketsTotal,
                               uint64_t rxPacketsTotal, uint64_t txBytesTotal,
                               uint64_t rxBytesTotal, uint64_t lossTotal, uint64_t decryptFailTotal,
                               uint64_t psPollTotal, uint64_t swEncryptTotal,
                               uint64_t swDecryptTotal, uint64_t lruSwapTotal, uint64_t rxDataRate,
                               uint64_t txDataRate, uint64_t retryExceeded,
                               uint64_t retryExceededTotal, uint64_t powerSaveTotal);
    // UpdateStaStatsData for a polling period the caller read (v: its twenty values in order).
    int32_t UpdateStaStatsData(uint32_t period, NmsMacAddress_t mac, uint16_t ifIndex,
                               const uint64_t v[20]);
    // What UpdateStaStatsData stores, for a polling period (v: its twenty values in order).
    static void ApplyStaStats(_mib_station_all_t* rec, uint32_t period, uint16_t ifIndex,
                              const uint64_t v[20]);
    int32_t UpdateStaStateData(NmsMacAddress_t mac, int8_t rssi,
                               NmsEncryptionAlgorithm_t algorithm);
    int32_t UpdateClientTypeData(NmsMacAddress_t mac, NmsStaClientType_t type);
    // Asks the coordinator (26) to withdraw every VPN-active station on the BSSID.  0.
    int InformCoordToRemoveVpnClient(NmsMacAddress_t bssid);
    int SendVpnStationActionToCoord(_NmsOperationType_t op, _mib_station_t& station);

    // For tests: the sequence state (notification, listing, out-of-sequence flag, re-sync).
    uint32_t NotSeqNum() const { return m_NotSeqNum; }
    uint32_t CurSeqNum() const { return m_CurSeqNum; }

  private:
    // The class-98 branches of CREATE (and CREATE-UPDATE) and SET.
    int CreateStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int SetStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // Both: a new address for the MAC's row, or (mayCreate) a new row.
    int WriteStaticStation(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                           bool mayCreate);
    // Reads a static-station request and checks its MAC and address (status 6 and the
    // error text into hdr when they don't pass): true when it may go on.
    bool ReadStaticRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                           _mib_static_station_t& rec);
    // The registrar hears of a static station's new address when the map holds the MAC.
    void NotifyRegistrarOfStaticAddress(const _nms_message_header_t& request,
                                        const _mib_static_station_t& rec);
    // A class-38 reply record from a stored station, the looked-up names in names.
    void FillReply(const _mib_station_all_t* stored, _mib_station_t* out, StationReplyNames& names);
    // Whether a stored station passes a GET-ALL's filter record.
    static bool PassesFilter(const _mib_station_all_t* stored, const _mib_station_t& filter);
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

// Holds the station lock for a scope.
class StationLock {
  public:
    explicit StationLock(WncStationMain* db) : m_Db(db) { m_Db->MutexLock(); }
    ~StationLock() { m_Db->MutexUnlock(); }
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;

  private:
    WncStationMain* m_Db;
};

}  // namespace Quor

#endif
