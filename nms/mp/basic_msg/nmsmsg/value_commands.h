// nmsmsg text and nmsmsg parse: display texts and parsers of record values.
#ifndef QUOR_NMSMSG_VALUE_COMMANDS_H
#define QUOR_NMSMSG_VALUE_COMMANDS_H

namespace Quor::NmsMsg {

// nmsmsg text ENUM VALUE
int TextCommand(int argc, char** argv);
// nmsmsg parse PARSER TEXT
int ParseCommand(int argc, char** argv);

}  // namespace Quor::NmsMsg

#endif
