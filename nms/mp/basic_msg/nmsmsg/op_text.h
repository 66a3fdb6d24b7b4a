// Operations and statuses of management messages as command-line words.
#ifndef QUOR_NMSMSG_OP_TEXT_H
#define QUOR_NMSMSG_OP_TEXT_H

#include <cstdint>
#include <string>

namespace Quor::NmsMsg {

// A number, the enumerator name with or without its prefix, or its display text, in any
// case, with '_', '-' or ' ' between the words ("get_all_request", "GET ALL REQUEST",
// "no_such_instance", "DB DUPLICATE KEY").
bool ParseOperation(const std::string& text, uint32_t& out);
bool ParseStatus(const std::string& text, uint32_t& out);

// The header's operation and status as enumerations of nmsmsg enums: "NmsOperationType_t"
// and "NmsOperationStatus_t" (also without the _t, in any case). ListHeaderEnums prints a
// line "NAME COUNT" for each; PrintHeaderEnum the values of one ("VALUE ENUMERATOR
// \"TEXT\"" a line), false when the name is neither.
void ListHeaderEnums();
// The status as the tool shows it: its display text, or for the statuses without one its
// name in the operators' words ("access denied" for 27).
const char* StatusText(uint32_t status);
bool PrintHeaderEnum(const std::string& name);

}  // namespace Quor::NmsMsg

#endif
