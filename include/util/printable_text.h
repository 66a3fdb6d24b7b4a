// Texts that came from outside (other daemons, the air) made safe for one line of a log,
// an alarm or syslog: control characters (below 0x20, and 0x7f) written as \xNN, so that no
// text can break or forge a line.
#ifndef QUOR_UTIL_PRINTABLE_TEXT_H
#define QUOR_UTIL_PRINTABLE_TEXT_H

#include <string>

namespace Quor {

// The text with its control characters escaped; "" for null.
std::string PrintableText(const char* text);

}  // namespace Quor

#endif
