/* The CLI connection as the runtime library's text sink. */
#include "ClidCliOut.h"

#include <stdarg.h>
#include <stdio.h>

CliOut::~CliOut() = default;

void CliOut::Print(const char* format, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    cli_write_string(m_Ctx, text);
}
