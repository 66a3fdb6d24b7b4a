// One capture of made frames of every kind the plug-in decodes, read once by tshark in
// three ways: field values (-T fields), the detail view (-V) and the summary lines
// without a protocol tree. Tests look frames up by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pcap_writer.h"
#include "tshark_session.h"

namespace Quor::Test {

// Ports and Ethernet types at which the tests select the name-only dissectors through
// "Decode As".
inline const std::vector<std::string> kDecodeAs = {
    "-d", "udp.port==6001,quor_comm",           "-d", "udp.port==6002,quor_disc",
    "-d", "udp.port==6003,quor_wncasc_data",    "-d", "udp.port==6004,quor_atsasc_udp",
    "-d", "ethertype==0x4000,quor_atsasc_data", "-d", "ethertype==0x4001,quor_atsasc_comm",
};

struct MadeFrame {
    std::string name;
    Bytes bytes;
    uint32_t orig_len = 0;  // above the size: cut short by the capture
};

// Decoded frames of one capture.
class DecodedCapture {
  public:
    // Writes frames to a capture in session and decodes it with extra_args.
    DecodedCapture(const TsharkSession& session, const std::vector<MadeFrame>& frames,
                   const std::vector<std::string>& fields,
                   const std::vector<std::string>& extra_args = kDecodeAs);

    // Value of a field of the named frame (all occurrences, comma-separated).
    std::string Field(const std::string& frame, const std::string& field) const;
    // The detail view of the named frame.
    const std::string& Verbose(const std::string& frame) const;
    // The summary (Info) line of the named frame, decoded without a protocol tree.
    const std::string& Summary(const std::string& frame) const;
    size_t Index(const std::string& frame) const;
    size_t size() const { return names_.size(); }
    const std::vector<std::string>& names() const { return names_; }
    // stderr of the three runs.
    const std::string& errors() const { return errors_; }
    // The capture file.
    const std::string& path() const { return path_; }

  private:
    std::vector<std::string> names_, fields_;
    std::vector<std::vector<std::string>> values_;
    std::vector<std::string> verbose_, summary_;
    std::string errors_, path_;
};

}  // namespace Quor::Test
