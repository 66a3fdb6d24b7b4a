// Reading a text stream line by line, whatever a line's length: a line past the caller's
// limit is read to its end and reported as one line that is too long, so that no piece
// of it is ever taken for a line of its own.
#ifndef QUOR_UTIL_LINE_READER_H
#define QUOR_UTIL_LINE_READER_H

#include <stddef.h>
#include <stdio.h>

#include <string>

enum class LineRead {
    Line,     // a line (the last one may lack its line end)
    TooLong,  // a line of more than the limit's bytes
    End,      // nothing more, or a read error (ferror tells)
};

// Reads the next line of f into *line without its line end. A line of more than limit
// bytes is consumed whole; *line then keeps its first limit bytes. *length, when given,
// receives the whole line's length.
LineRead ReadLine(FILE* f, std::string* line, size_t limit, size_t* length = nullptr);

#endif
