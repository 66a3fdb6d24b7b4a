// AP hardware types: the radio table (how many radios each type has and their radio
// types) and how a discovery update's APHW value chooses the type and generation label.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_HW_TYPES_H
#define QUOR_WNC_CFGAGENT_NODES_AP_HW_TYPES_H

#include <stdint.h>

namespace Quor {

// The largest number of radios any hardware type has.
constexpr uint16_t kMaxApRadios = 4;

// Radios of the first table row of the type; 0 when no row has it.
uint16_t AtsHwToNumIfs(uint32_t hwType);
// Radio type of radio (1-based) from the first row of the type with at least that many
// radios; 0 when there is none.
uint32_t AtsHwToRfType(uint32_t hwType, uint16_t radio);
// NUMIF as an AP reports it, bounded by the table's largest radio count.
uint16_t BoundedNumIf(const char* numif);
// The generation label of an APHW value ("ATS2" ... "RN30"), or null for other values.
const char* AtsLabelForAphw(const char* aphw);

}  // namespace Quor

#endif
