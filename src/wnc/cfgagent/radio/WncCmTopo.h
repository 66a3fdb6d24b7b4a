// WncCmTopo: the topology module of the state manager (classes 40 to 44): the maps of
// controller-to-AP relationships and of stations that the coordinator reports.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCMTOPO_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCMTOPO_H

#include <pthread.h>
#include <stdint.h>

#include <map>
#include <utility>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "util/MacAddr.h"

namespace Quor {

class WncCmTopo : public WncCmBase {
  public:
    static WncCmTopo* Instance();
    ~WncCmTopo() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // Records or removes (relationship None) the controller-to-AP relationship and reports
    // a change to the alarm handler.
    int InformAscAtsTopoChange(const _mib_topo_ascats_t& record);
    void RemoveTopoAts(uint16_t nodeId);
    // The relationship recorded for the AP; 0 when none.
    int GetAscAtsRelationship(uint16_t nodeId);
    int CollectHandoffStats(std::map<MacBssKey, _mib_topo_sta_t*>& out);
    static void CleanupTopoStaMap(std::map<MacBssKey, _mib_topo_sta_t*>& m);
    void SendRegister();
    void CleanAll();

  private:
    WncCmTopo();
    uint32_t NoteAscAts(const _mib_topo_ascats_t& record);
    pthread_mutex_t m_Lock;
    std::map<uint32_t, std::pair<uint32_t, int>> m_AscAts;  // AP -> (controller, relationship)
    std::map<MacBssKey, _mib_topo_sta_t> m_Stations;        // texts not kept
};

}  // namespace Quor

#endif
