#include "decode_fixture.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace Quor::Test {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return parts;
}

void Check(const TsharkResult& r, const char* what) {
    if (r.status != 0)
        throw std::runtime_error(std::string("tshark ") + what + " failed: " + r.err);
}

}  // namespace

DecodedCapture::DecodedCapture(const TsharkSession& session, const std::vector<MadeFrame>& frames,
                               const std::vector<std::string>& fields,
                               const std::vector<std::string>& extra_args)
    : fields_(fields) {
    static int counter = 0;
    path_ = session.Path("made-" + std::to_string(++counter) + ".pcap");
    const std::string& path = path_;
    {
        PcapWriter w(path);
        for (const auto& f : frames) {
            names_.push_back(f.name);
            w.Add(f.bytes, f.orig_len);
        }
    }

    std::vector<std::string> args = {"-r", path,           "-T", "fields",
                                     "-E", "occurrence=a", "-E", "aggregator=,"};
    for (const auto& f : fields)
        args.insert(args.end(), {"-e", f});
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    TsharkResult r = session.Run(args);
    Check(r, "fields");
    errors_ += r.err;
    for (const auto& line : Lines(r.out))
        values_.push_back(SplitTabs(line));

    args = {"-r", path, "-V"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    r = session.Run(args);
    Check(r, "-V");
    errors_ += r.err;
    for (const auto& line : Lines(r.out)) {
        if (line.rfind("Frame ", 0) == 0)
            verbose_.emplace_back();
        if (!verbose_.empty())
            verbose_.back() += line + "\n";
    }

    // Only built-in columns and no filter: tshark dissects without a protocol tree.
    args = {"-r", path, "-o", "gui.column.format:\"Info\",\"%i\""};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    r = session.Run(args);
    Check(r, "summary");
    errors_ += r.err;
    for (auto line : Lines(r.out)) {
        line.erase(0, line.find_first_not_of(' '));
        summary_.push_back(line);
    }

    if (values_.size() != frames.size() || verbose_.size() != frames.size() ||
        summary_.size() != frames.size())
        throw std::runtime_error("tshark did not show every frame:\n" + errors_);
}

size_t DecodedCapture::Index(const std::string& frame) const {
    auto it = std::find(names_.begin(), names_.end(), frame);
    if (it == names_.end())
        throw std::runtime_error("no frame " + frame);
    return static_cast<size_t>(it - names_.begin());
}

std::string DecodedCapture::Field(const std::string& frame, const std::string& field) const {
    auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end())
        throw std::runtime_error("field not extracted: " + field);
    const auto& row = values_[Index(frame)];
    const size_t col = static_cast<size_t>(it - fields_.begin());
    return col < row.size() ? row[col] : std::string();
}

const std::string& DecodedCapture::Verbose(const std::string& frame) const {
    return verbose_[Index(frame)];
}
const std::string& DecodedCapture::Summary(const std::string& frame) const {
    return summary_[Index(frame)];
}

}  // namespace Quor::Test
