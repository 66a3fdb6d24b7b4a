// Bounded appends to an audit line: every append fits in the room the line has left and
// is cut where the line ends; texts that operators typed are appended with their control
// characters escaped, so that one audit line stays one line of the system log.
#ifndef QUOR_WNC_CFGAGENT_AUDIT_AUDIT_TEXT_H
#define QUOR_WNC_CFGAGENT_AUDIT_AUDIT_TEXT_H

#include <stddef.h>

#include <string_view>

namespace Quor::Audit {

class AuditText {
  public:
    // line holds a text of fewer than size characters (it is terminated there if not).
    AuditText(char* line, size_t size);

    size_t Length() const { return m_Length; }
    // Takes the line back to its first length characters (a length it has had).
    void Truncate(size_t length);
    // Appends text as it is.
    void Append(std::string_view text);
    // Appends text with "\n", "\r", "\t" and "\xHH" in place of control characters.
    void AppendEscaped(std::string_view text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  private:
    bool Put(std::string_view bytes);

    char* m_Line;
    size_t m_Size;
    size_t m_Length;
};

}  // namespace Quor::Audit

#endif
