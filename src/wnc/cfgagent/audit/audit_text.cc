#include "audit/audit_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace Quor::Audit {

AuditText::AuditText(char* line, size_t size) : m_Line(line), m_Size(size) {
    m_Length = strnlen(line, size - 1);
    m_Line[m_Length] = 0;
}

// Appends bytes whole, or as many as fit; false when they were cut.
bool AuditText::Put(std::string_view bytes) {
    size_t room = m_Size - 1 - m_Length;
    size_t n = bytes.size() < room ? bytes.size() : room;
    if (n > 0)
        memcpy(m_Line + m_Length, bytes.data(), n);
    m_Length += n;
    m_Line[m_Length] = 0;
    return n == bytes.size();
}

void AuditText::Truncate(size_t length) {
    if (length < m_Length) {
        m_Length = length;
        m_Line[m_Length] = 0;
    }
}

void AuditText::Append(std::string_view text) {
    Put(text);
}

void AuditText::AppendEscaped(std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7f)
            continue;
        if (!Put(text.substr(start, i - start)))
            return;
        char esc[5];
        if (c == '\n')
            memcpy(esc, "\\n", 3);
        else if (c == '\r')
            memcpy(esc, "\\r", 3);
        else if (c == '\t')
            memcpy(esc, "\\t", 3);
        else
            snprintf(esc, sizeof esc, "\\x%02x", c);
        size_t n = strlen(esc);
        // An escape is appended whole or not at all.
        if (m_Size - 1 - m_Length < n)
            return;
        Put(std::string_view(esc, n));
        start = i + 1;
    }
    Put(text.substr(start));
}

void AuditText::Printf(const char* format, ...) {
    size_t room = m_Size - m_Length;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(m_Line + m_Length, room, format, ap);
    va_end(ap);
    if (n < 0) {
        m_Line[m_Length] = 0;
        return;
    }
    m_Length += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
}

}  // namespace Quor::Audit
