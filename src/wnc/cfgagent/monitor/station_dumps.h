// The dump lines of the station views (station_dumps.cc).
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STATION_DUMPS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STATION_DUMPS_H

#include <stddef.h>
#include <stdint.h>

namespace Quor {

struct StationDumpLine {
    const char* format;    // the label, then the value's conversion
    const char* field;     // the record's field
    bool always;           // else only when the field's bit is set in the record's mask
    bool present = false;  // and only when the text is present
};

struct StationDumpTable {
    const StationDumpLine* lines;
    size_t count;
};

// The lines of a view's class (109 to 114); none for another class.
StationDumpTable StationDumpLines(uint32_t classType);

}  // namespace Quor

#endif
