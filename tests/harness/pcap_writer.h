// Writer of classic pcap files (Ethernet link type) and builders of the frames that tests
// and benchmarks feed to the packet analyser. Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quor::Test {

using Bytes = std::vector<uint8_t>;

// Appends big-endian numbers and raw bytes.
class ByteBuilder {
  public:
    ByteBuilder& u8(unsigned v) {
        b_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteBuilder& be16(unsigned v) { return u8(v >> 8).u8(v); }
    ByteBuilder& be32(uint32_t v) { return be16(v >> 16).be16(v); }
    ByteBuilder& be64(uint64_t v) {
        return be32(static_cast<uint32_t>(v >> 32)).be32(static_cast<uint32_t>(v));
    }
    ByteBuilder& bytes(const Bytes& v) {
        b_.insert(b_.end(), v.begin(), v.end());
        return *this;
    }
    ByteBuilder& bytes(std::initializer_list<uint8_t> v) {
        b_.insert(b_.end(), v.begin(), v.end());
        return *this;
    }
    ByteBuilder& fill(size_t n, uint8_t v = 0) {
        b_.insert(b_.end(), n, v);
        return *this;
    }
    Bytes take() { return std::move(b_); }
    size_t size() const { return b_.size(); }

  private:
    Bytes b_;
};

inline const Bytes kMacA = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0a};
inline const Bytes kMacB = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0b};

// An Ethernet II frame.
inline Bytes EthFrame(uint16_t type, const Bytes& payload, const Bytes& dst = kMacB,
                      const Bytes& src = kMacA) {
    return ByteBuilder().bytes(dst).bytes(src).be16(type).bytes(payload).take();
}

// An Ethernet frame holding an IPv4/UDP datagram from 10.0.0.1 to 10.0.0.2 (no UDP checksum).
inline Bytes UdpFrame(uint16_t sport, uint16_t dport, const Bytes& payload) {
    const unsigned total = 20 + 8 + static_cast<unsigned>(payload.size());
    ByteBuilder ip;
    ip.u8(0x45).u8(0).be16(total).be16(1).be16(0).u8(64).u8(17).be16(0);
    ip.bytes({10, 0, 0, 1}).bytes({10, 0, 0, 2});
    Bytes hdr = ip.take();
    uint32_t sum = 0;
    for (size_t i = 0; i < hdr.size(); i += 2)
        sum += (hdr[i] << 8) | hdr[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    hdr[10] = static_cast<uint8_t>(~sum >> 8);
    hdr[11] = static_cast<uint8_t>(~sum);
    Bytes dgram = ByteBuilder()
                      .bytes(hdr)
                      .be16(sport)
                      .be16(dport)
                      .be16(8 + payload.size())
                      .be16(0)
                      .bytes(payload)
                      .take();
    return EthFrame(0x0800, dgram);
}

// Writes frames to a pcap file; each frame is one second after the one before.
class PcapWriter {
  public:
    explicit PcapWriter(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
        if (!f_)
            throw std::runtime_error("cannot create " + path);
        const uint32_t hdr[] = {0xa1b2c3d4, 0x00040002, 0, 0, 65535, 1};
        std::fwrite(hdr, sizeof hdr, 1, f_);
    }
    ~PcapWriter() { Close(); }
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // orig_len above the frame's size marks a frame cut short by the capture.
    void Add(const Bytes& frame, uint32_t orig_len = 0) {
        const uint32_t rec[] = {
            ++seconds_, 0, static_cast<uint32_t>(frame.size()),
            orig_len > frame.size() ? orig_len : static_cast<uint32_t>(frame.size())};
        std::fwrite(rec, sizeof rec, 1, f_);
        std::fwrite(frame.data(), 1, frame.size(), f_);
    }
    void Close() {
        if (f_)
            std::fclose(f_);
        f_ = nullptr;
    }

  private:
    std::FILE* f_;
    uint32_t seconds_ = 0;
};

}  // namespace Quor::Test
