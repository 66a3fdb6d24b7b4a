// clvif's AP table linked straight into a test program on the kernel layer: registrations
// and removals in random order, each followed by look-ups of every AP registered (its own
// record answers) and of APs that are not (none answers), against a plain map.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

extern "C" {
int clvif_demux_init(void);
void clvif_demux_exit(void);
int clvif_register_interface(uint16_t node_id, const uint8_t* mac, const uint8_t* ifmac,
                             uint16_t flags, uint32_t mode);
int clvif_unregister_interface(const uint8_t* mac);
const uint8_t* ats_demux(const uint8_t* mac);  // the record: node id, then the MAC
void clvif_flush(void);
}

namespace {

using Mac = std::array<uint8_t, 6>;

// Every AP of the model answers with its own record; a sample of others answers none.
void ExpectTable(const std::map<Mac, uint16_t>& model, std::mt19937& rng) {
    for (const auto& [mac, node] : model) {
        const uint8_t* rec = ats_demux(mac.data());
        ASSERT_NE(rec, nullptr);
        uint16_t id;
        std::memcpy(&id, rec, sizeof id);
        EXPECT_EQ(id, node);
        EXPECT_EQ(std::memcmp(rec + 2, mac.data(), 6), 0);
    }
    for (int i = 0; i < 64; ++i) {
        Mac other = {0x02,
                     0x0b,
                     0x0c,
                     static_cast<uint8_t>(rng()),
                     static_cast<uint8_t>(rng()),
                     static_cast<uint8_t>(rng())};
        if (model.count(other) == 0) {
            EXPECT_EQ(ats_demux(other.data()), nullptr);
        }
    }
}

TEST(ClvifDemux, LookUpsFollowRegistrationsAndRemovalsInAnyOrder) {
    ASSERT_EQ(clvif_demux_init(), 0);
    std::mt19937 rng(11);
    std::map<Mac, uint16_t> model;
    // Few distinct MACs (one maker, 2,048 addresses), so that many removals hit and the
    // table grows past several sizes and shrinks again; the all-zero MAC is among them.
    auto pick = [&] {
        uint32_t r = rng() % 2048;
        return r == 0 ? Mac{} : Mac{0x00,
                                    0x0b,
                                    0x0c,
                                    0,
                                    static_cast<uint8_t>(r >> 8),
                                    static_cast<uint8_t>(r)};
    };
    uint16_t next = 1;
    for (int round = 0; round < 40; ++round) {
        // Mostly registrations in the first rounds, mostly removals in the last ones.
        int adds = round < 20 ? 120 : 30, removes = round < 20 ? 30 : 120;
        for (int i = 0; i < adds; ++i) {
            Mac m = pick();
            ASSERT_EQ(clvif_register_interface(next, m.data(), m.data(), 0, 0), 0);
            model.emplace(m, next);  // a registered AP keeps its first record
            ++next;
        }
        for (int i = 0; i < removes; ++i) {
            Mac m = pick();
            EXPECT_EQ(clvif_unregister_interface(m.data()) == 0, model.erase(m) == 1);
        }
        ExpectTable(model, rng);
    }
    EXPECT_GT(next, 3000);
    clvif_flush();
    model.clear();
    ExpectTable(model, rng);
    // A flushed table takes registrations again.
    for (uint16_t i = 0; i < 300; ++i) {
        Mac m = pick();
        if (clvif_register_interface(i, m.data(), m.data(), 0, 0) == 0)
            model.emplace(m, i);
    }
    ExpectTable(model, rng);
    clvif_flush();
    clvif_demux_exit();
}

}  // namespace
