// The six station views: modules answering GET and GET-ALL of classes 109 to 114 from the
// station database, one reply message per station.  One template does the work; each view
// gives only what it differs in: its record, the copy from the stored record with the
// values added at read time, and its dump (the table below and station_views.cc).
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STATION_VIEWS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STATION_VIEWS_H

#include <stdint.h>

#include "WncCmBase.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

namespace Quor {

// QUOR_STATION_VIEW(view class, class type, record, dump title, a GET of an unknown MAC
//                   answers a zeroed record, GET-ALL dumps its replies)
#define QUOR_STATION_VIEWS(X)                                               \
    X(WncStationAll, 109, _mib_station_all_t,                               \
      "------------- Station All Table[0x%llx] ------------ ", false, true) \
    X(WncStationGen, 110, _mib_station_gen_t,                               \
      "------------- Station General Table  ------------ ", true, true)     \
    X(WncStation80211, 111, _mib_station_80211_t,                           \
      "------------- Station 802.11 Table  ------------ ", true, false)     \
    X(WncStationNetwork, 112, _mib_station_network_t,                       \
      "------------- Station Network Table  ------------ ", true, true)     \
    X(WncStationSecurity, 113, _mib_station_security_t,                     \
      "------------- Station Security Table  ------------ ", true, true)    \
    X(WncStationCounter, 114, _mib_station_counter_t,                       \
      "------------- Station Counter Table  ------------ ", true, true)

// Names looked up for one reply; they live until that reply is written.
struct StationViewNames {
    char ap[64];
    char vlan[32];
};

template <class Rec>
class WncStationView : public WncCmBase {
  public:
    WncStationView(const char* name, uint32_t classType, const char* title, bool notFoundRecord,
                   bool dumpInGetAll);

    int Init(UcommMailBox* localMailbox) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // Writes and sends one reply (record may be null: the header alone).
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const void* record);
    void DumpStaDB(const Rec* rec);

  protected:
    // The record to send for a stored station: out filled from it (a sub-view) or the
    // stored record itself (WncStationAll), with the values read at this time.
    virtual const void* Fill(_mib_station_all_t* stored, Rec* out, StationViewNames& names) = 0;
    // Whether a station takes part in a GET-ALL that asked with request.
    virtual bool Passes(const _mib_station_all_t* stored, const Rec& request) {
        (void)stored;
        (void)request;
        return true;
    }
    // Whether there is any filter in the request (then no passing station means no
    // such instance).
    virtual bool Filters(const Rec& request) {
        (void)request;
        return false;
    }
    // After the reply of a stored station is written.
    virtual void Written(_mib_station_all_t* stored) { (void)stored; }
    // The copy of the fields of the same names from the stored record, mask all low bits.
    void CopyFromStationDb(const _mib_station_all_t* stored, Rec* out) const;
    // Writes one reply into buf.
    void Write(_nms_buffer_t& buf, _nms_message_header_t& hdr, const void* record);
    int SendBuffer(NmsMailboxMsg& msg, _nms_buffer_t& buf);
    int NoSuchInstance(_nms_message_header_t& hdr, NmsMailboxMsg& msg);

    const char* m_Name;
    uint32_t m_ClassType;
    const char* m_Title;
    bool m_NotFoundRecord;  // a GET of an unknown MAC answers a zeroed record
    bool m_DumpInGetAll;
    const Nms::ClassInfo* m_Info;
};

class WncStationAll : public WncStationView<_mib_station_all_t> {
  public:
    WncStationAll();
    static WncStationAll* Instance();
    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;

    // Merges a registrar record into a stored one (station lock held).
    void UpdateStationDbFromStation(const _mib_station_t* station, _mib_station_all_t* record);
    // Puts a stored record into its disassociated state (station lock held).
    void ResetStationDBState(_mib_station_all_t* record);
    void ProcessStationDbData(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    void UpdateStationDBState(const _mib_station_all_t* received, _mib_station_all_t* stored);
    void MigrateStaDBCounter(const _mib_station_all_t* received, _mib_station_all_t* stored);
    // Sends the record to the diagnostics daemon; the send code.
    int SendStationDiagNot(_mib_station_all_t* record, _NmsOperationType_t op);
    // Read-time normalisation of a stored record.
    void UpdateStationDB(_mib_station_all_t* record);
    void ProcessIpAddress(_mib_station_all_t* record);

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_all_t* out,
                     StationViewNames& names) override;
    bool Passes(const _mib_station_all_t* stored, const _mib_station_all_t& request) override;
    bool Filters(const _mib_station_all_t& request) override;
    void Written(_mib_station_all_t* stored) override;
};

class WncStationGen : public WncStationView<_mib_station_gen_t> {
  public:
    WncStationGen();
    static WncStationGen* Instance();
    // True when the state is none of the states 1 to 9 (it then reads as 0).
    static bool IsStationStateValid(NmsStationState_t state);

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_gen_t* out,
                     StationViewNames& names) override;
};

class WncStation80211 : public WncStationView<_mib_station_80211_t> {
  public:
    WncStation80211();
    static WncStation80211* Instance();

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_80211_t* out,
                     StationViewNames& names) override;
};

class WncStationNetwork : public WncStationView<_mib_station_network_t> {
  public:
    WncStationNetwork();
    static WncStationNetwork* Instance();

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_network_t* out,
                     StationViewNames& names) override;
};

class WncStationCounter : public WncStationView<_mib_station_counter_t> {
  public:
    WncStationCounter();
    static WncStationCounter* Instance();

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_counter_t* out,
                     StationViewNames& names) override;
};

class WncStationSecurity : public WncStationView<_mib_station_security_t> {
  public:
    WncStationSecurity();
    static WncStationSecurity* Instance();

    // 0 with both outputs set when a profile serves the station's BSSID, else 0xFFF50008
    // with both untouched.
    static int GetStationL2SecurityMode(const _mib_station_t* sta, NmsL2SecurityMode_t& l2,
                                        NmsCaptivePortalMode_t& cp);
    static void UpdateStationSecurityState(const _mib_station_t* sta, _mib_station_all_t* stored);
    static void UpdateStationL3SecurityState(const _mib_station_t* sta, _mib_station_all_t* stored);
    static void GetStationCurrentL2State(const _mib_station_all_t* stored, _mib_station_t* sta);
    static void GetStationCurrentL3State(const _mib_station_all_t* stored, _mib_station_t* sta);

  protected:
    const void* Fill(_mib_station_all_t* stored, _mib_station_security_t* out,
                     StationViewNames& names) override;
};

}  // namespace Quor

#endif
