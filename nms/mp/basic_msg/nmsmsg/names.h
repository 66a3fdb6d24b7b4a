// Names on nmsmsg's command line: classes, fields and enumerations as the tool's own JSON
// prints them or as the code names them, in any case, with '_', '-' or ' ' between words.
#ifndef QUOR_NMSMSG_NAMES_H
#define QUOR_NMSMSG_NAMES_H

#include <string>
#include <string_view>

#include "nms/nms_registry.h"

namespace Quor::NmsMsg {

// Upper case, with '-' and ' ' as '_': the form in which two names are compared.
std::string NormalName(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

// A class by number, record name ("vlan"), enumerator (NMS_CLASS_TYPE_VLAN, also without
// its prefix) or display text ("VLAN"); null when none.
const Nms::ClassInfo* FindClassByName(std::string_view name);
// A field by member name, with or without m_; null when none.
const Nms::FieldInfo* FindFieldByName(const Nms::ClassInfo& cls, std::string_view name);
// An enumeration by type name, with or without _t; null when none.
const Nms::EnumInfo* FindEnumByName(std::string_view name);
// A value of the enumeration by enumerator or display text (the registry's).
using Nms::FindEnumValue;

}  // namespace Quor::NmsMsg

#endif
