// AtsSwap: the state of one AP swap for the length of one discovery update.  A new AP that
// replaces a stored one takes over its node id; a single-radio AP replaced by a two-radio
// AP keeps its channel on the radio of the same band.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_RADIOS_H
#define QUOR_WNC_CFGAGENT_NODES_AP_RADIOS_H

#include <stdint.h>

#include <string>

#include "nms/nms_all_mibs.h"

struct kvm;

namespace Quor {

class WncAtsMgr;

class AtsSwap {
  public:
    AtsSwap();
    // Takes radio 1 of the replaced AP and both hardware types.
    void Init(WncAtsMgr* manager, uint16_t oldNodeId, kvm* list);
    // Called while the radio module builds a new radio row (ifIndex from 1).
    void SwapAtCreate(_mib_if_802_11_entry_t& record, uint16_t ifIndex) const;
    // Called while it updates one.
    void SwapAtUpdate(_mib_if_802_11_entry_t& record, uint16_t ifIndex) const;

    const _mib_if_802_11_entry_t& OldRadio() const { return m_OldRadio; }
    NmsAtsHwType_t OldHwType() const { return m_OldHwType; }
    NmsAtsHwType_t NewHwType() const { return m_NewHwType; }
    uint8_t OldChannel() const { return m_OldChannel; }
    NmsAtsIfConfigModeType_t OldMode() const { return m_OldMode; }

  private:
    bool Applies() const { return m_OldHwType == ATS_RN09 && m_NewHwType == ATS_RN10; }

    _mib_if_802_11_entry_t m_OldRadio;
    NmsAtsHwType_t m_OldHwType;
    NmsAtsHwType_t m_NewHwType;
    uint8_t m_OldChannel;
    NmsAtsIfConfigModeType_t m_OldMode;
};

// The largest number of antennas one radio has.
constexpr int kMaxRadioAntennas = 8;

// Why the counts of an AP's discovery list are not to be taken, or "" when they are: NUMIF
// and the antenna count of each of its radios ("IF%dNUMANT") are decimal numbers from 0 to
// kMaxApRadios and kMaxRadioAntennas.
std::string AnnouncedCountFault(kvm* list);

// Removes what a deleted AP owned beside its row: its antenna-capability rows, radio rows,
// connectivity row and topology entries.
void RemoveApRadioRows(uint16_t nodeId);
// What an AP's own notification tells the radio and AP-report modules: its transport id goes
// into its radio rows; ENABLED starts the collection of its reports and a fetch of its
// radios, any other state stops the collection.
void NoteRadioState(uint16_t nodeId, uint16_t commNodeId, const _mib_ats_entry_t& notified);
// The AP-report module collects the reports of an AP that reported itself ENABLED, and
// forgets those of any other.
void NoteApReportState(uint16_t nodeId, uint16_t commNodeId, bool enabled);

}  // namespace Quor

#endif
