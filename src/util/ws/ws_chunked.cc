// The chunked transfer coding of a request body: chunk-size lines (hexadecimal, with
// optional extensions), the chunk data each followed by CRLF, a last chunk of size 0 and
// optional trailer lines up to an empty line.  The body is decoded once, as its bytes
// come; the decoded body and the raw bytes (framing, extensions and trailers included)
// are bounded, and anything that is not well-formed framing is refused rather than read
// as body bytes.
#include <cctype>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

// The longest size or trailer line taken.
constexpr size_t kLineCap = 1024;

}  // namespace

ChunkedDecoder::ChunkedDecoder(size_t limit, size_t rawLimit)
    : limit_(limit), rawLimit_(rawLimit) {}

ChunkedResult ChunkedDecoder::SizeLine() {
    size_t size = 0, digits = 0, p = 0;
    for (; p < line_.size() && isxdigit(static_cast<unsigned char>(line_[p])); ++p, ++digits) {
        int c = static_cast<unsigned char>(line_[p]);
        int v = isdigit(c) ? c - '0' : (tolower(c) - 'a' + 10);
        if (size > (limit_ + 1) >> 4)
            return ChunkedResult::TooLarge;
        size = size * 16 + static_cast<size_t>(v);
    }
    // After the size only blanks and extensions (";name=value") may follow.
    while (p < line_.size() && (line_[p] == ' ' || line_[p] == '\t'))
        ++p;
    if (digits == 0 || (p < line_.size() && line_[p] != ';'))
        return ChunkedResult::Bad;
    if (size == 0) {
        state_ = State::Trailer;
    } else {
        if (decoded_ + size > limit_)
            return ChunkedResult::TooLarge;
        left_ = size;
        state_ = State::Data;
    }
    return ChunkedResult::More;
}

ChunkedResult ChunkedDecoder::Feed(const char* p, size_t n, std::string* body, size_t* used) {
    size_t at = 0;
    *used = 0;
    if (state_ == State::Done)
        return ChunkedResult::Done;
    ChunkedResult r = ChunkedResult::More;
    while (at < n && r == ChunkedResult::More) {
        if (raw_ >= rawLimit_)
            return ChunkedResult::TooLarge;
        switch (state_) {
            case State::Data: {
                size_t take = n - at < left_ ? n - at : left_;
                if (take > rawLimit_ - raw_)
                    take = rawLimit_ - raw_;
                body->append(p + at, take);
                decoded_ += take;
                left_ -= take;
                at += take;
                raw_ += take;
                if (left_ == 0)
                    state_ = State::DataCr;
                continue;
            }
            case State::DataCr:
            case State::DataLf: {
                char want = state_ == State::DataCr ? '\r' : '\n';
                ++raw_;
                if (p[at++] != want)
                    return ChunkedResult::Bad;
                state_ = state_ == State::DataCr ? State::DataLf : State::Size;
                continue;
            }
            case State::Size:
            case State::Trailer:
            case State::Done:
                break;
        }
        // A size line or a trailer line, up to its CRLF.
        char c = p[at++];
        ++raw_;
        if (c != '\n' || line_.empty() || line_.back() != '\r') {
            if (line_.size() >= kLineCap)
                return ChunkedResult::Bad;
            line_ += c;
            continue;
        }
        line_.pop_back();
        if (state_ == State::Size)
            r = SizeLine();
        else if (line_.empty())
            r = ChunkedResult::Done;
        line_.clear();
    }
    if (r == ChunkedResult::Done)
        state_ = State::Done;
    *used = at;
    if (r == ChunkedResult::More && raw_ >= rawLimit_ && state_ != State::Done)
        return ChunkedResult::TooLarge;
    return r;
}

ChunkedResult DecodeChunked(const std::string& in, size_t from, size_t limit, std::string* body,
                            size_t* end) {
    body->clear();
    ChunkedDecoder d(limit, static_cast<size_t>(-1));
    size_t used = 0;
    ChunkedResult r = d.Feed(in.data() + from, in.size() - from, body, &used);
    if (r == ChunkedResult::Done)
        *end = from + used;
    return r;
}

}  // namespace Quor::Ws
