// Reading a text stream line by line.
#include "util/line_reader.h"

LineRead ReadLine(FILE* f, std::string* line, size_t limit, size_t* length) {
    line->clear();
    size_t count = 0;
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
        if (count++ < limit)
            line->push_back(char(c));
    }
    if (length)
        *length = count;
    if (c == EOF && count == 0)
        return LineRead::End;
    return count > limit ? LineRead::TooLong : LineRead::Line;
}
