/*
 * The texts by which the XML interfaces (the XML CLI's platform library, the XML service
 * library) write the values of enumerations.
 *
 * User-space build only (library nmscodec).
 */
#ifndef QUOR_NMS_NMS_ENUMERATOR_TEXTS_H
#define QUOR_NMS_NMS_ENUMERATOR_TEXTS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "nms/nms_registry.h"

namespace Quor::Nms {

// The text of a value of the enumeration named typeName ("NmsOnOff_t", also without the
// _t): the enumerator's name without the words that all its enumerators' names begin with,
// in mixed case ("ShuttingDown" for ADMIN_STATE_SHUTTING_DOWN, "On" for NMS_ON; the whole
// name where that would name another value); null for a value without an enumerator.
// FindEnumValue reads every such text back to its value.
const char* EnumeratorText(std::string_view typeName, int32_t value);
// The value whose EnumeratorText the text is (in any case, with or without '_', '-' or ' '
// between words); false when none.  FindEnumValue's last resort.
bool FindEnumeratorText(const EnumInfo& e, std::string_view text, int32_t& out);

// The field's value as the XML interfaces write it: an enumeration by its EnumeratorText
// (in decimal when its value has none), anything else as FieldValueText.
std::string FieldXmlText(const FieldInfo& field, const void* rec);

}  // namespace Quor::Nms

#endif
