// nmsmsg classes and nmsmsg enums: what the codec knows, for people writing requests.
#ifndef QUOR_NMSMSG_LISTINGS_H
#define QUOR_NMSMSG_LISTINGS_H

namespace Quor::NmsMsg {

// nmsmsg classes [CLASS]: "NUMBER RECORD ENUMERATOR \"DISPLAY\" STRUCT", then one
// "  FIELD TYPE" line per field.
int ClassesCommand(int argc, char** argv);
// nmsmsg enums [NAME]: without NAME one "TYPE VALUES" line per enumeration; with NAME one
// "VALUE ENUMERATOR \"TEXT\"" line per value.
int EnumsCommand(int argc, char** argv);

}  // namespace Quor::NmsMsg

#endif
