// The chunked transfer coding of a request body: chunk-size lines (hexadecimal, with
// optional extensions), the chunk data each followed by CRLF, a last chunk of size 0 and
// optional trailer lines up to an empty line.  The decoded body is bounded; anything that
// is not well-formed framing is refused rather than read as body bytes.
#include <cctype>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

ChunkedResult DecodeChunked(const std::string& in, size_t from, size_t limit, std::string* body,
                            size_t* end) {
    body->clear();
    size_t at = from;
    for (;;) {
        size_t eol = in.find("\r\n", at);
        if (eol == std::string::npos)
            return in.size() - at > 1024 ? ChunkedResult::Bad : ChunkedResult::More;
        size_t size = 0, digits = 0, p = at;
        for (; p < eol && isxdigit(static_cast<unsigned char>(in[p])); ++p, ++digits) {
            int c = static_cast<unsigned char>(in[p]);
            int v = isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10);
            if (size > (limit + 1) >> 4)
                return ChunkedResult::TooLarge;
            size = size * 16 + static_cast<size_t>(v);
        }
        // After the size only blanks and extensions (";name=value") may follow.
        while (p < eol && (in[p] == ' ' || in[p] == '\t'))
            ++p;
        if (digits == 0 || (p < eol && in[p] != ';'))
            return ChunkedResult::Bad;
        at = eol + 2;
        if (size == 0) {
            // Trailer lines, then the empty line.
            for (;;) {
                size_t t = in.find("\r\n", at);
                if (t == std::string::npos)
                    return in.size() - at > 1024 ? ChunkedResult::Bad : ChunkedResult::More;
                if (t == at) {
                    *end = t + 2;
                    return ChunkedResult::Done;
                }
                at = t + 2;
            }
        }
        if (body->size() + size > limit)
            return ChunkedResult::TooLarge;
        if (in.size() < at + size + 2)
            return ChunkedResult::More;
        if (in.compare(at + size, 2, "\r\n") != 0)
            return ChunkedResult::Bad;
        body->append(in, at, size);
        at += size + 2;
    }
}

}  // namespace Quor::Ws
