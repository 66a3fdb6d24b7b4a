/*
 * Text sink for operator messages of the runtime library's command and file routines.
 * The base class prints nothing; derived sinks (the CLI daemon's adaptor, test sinks)
 * send the formatted text to their user.  A nonzero flag word marks a privileged
 * caller, who may use more directories and upload any file.
 */
#ifndef QUOR_UTIL_NMSOUTPUT_H
#define QUOR_UTIL_NMSOUTPUT_H

#include <cstdint>

namespace Quor {

class NmsOutput {
  public:
    NmsOutput() : m_Flags(0) {}
    virtual ~NmsOutput();
    virtual void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool IsPrivileged() const { return m_Flags != 0; }

    uint32_t m_Flags;
};

}  // namespace Quor

#endif
