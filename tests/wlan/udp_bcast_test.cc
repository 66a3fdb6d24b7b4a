// The kernel lines of the allowed UDP broadcast ports, written by the modules in process
// over a real database file into regular files of a temporary root: the shared port-list
// line of each direction in table order and the all-ports switch of each direction.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../db/nos_fixture.h"
#include "modules/wlan/udp_bcast_ports.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

const char kPorts[] = "/proc/quor/udp_bcast_allow_ports";

class UdpBcastFiles : public NosTest {
  protected:
    void SetUp() override {
        NosTest::SetUp();
        root_ = std::filesystem::current_path().string() + "/root";
        std::filesystem::create_directories(root_ + "/proc/quor");
        std::filesystem::create_directories(root_ + "/proc/sys/net/core");
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        NosTest::TearDown();
    }
    // The file as the kernel holds it: the one line last written (emptied before a write,
    // as a /proc file takes each write whole).
    std::string Path(const std::string& sys) { return root_ + sys; }
    void Empty(const std::string& sys) { std::ofstream(Path(sys), std::ios::trunc); }
    std::string Read(const std::string& sys) {
        std::ifstream in(Path(sys));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    template <class Action, class Rec>
    void Add(Rec rec) {
        rec.m_FieldMask = ~0ULL;
        Action a;
        ASSERT_TRUE(a.Insert(&rec));
        EXPECT_TRUE(Nos::instance().Commit());
    }

    std::string root_;
};

}  // namespace

TEST_F(UdpBcastFiles, PortLinesKeepTableOrderAndSwitchesAreDigits) {
    auto* down = WncCmUdpBcastDownstream::Instance();
    auto* up = WncCmUdpBcastUpstream::Instance();
    // Without a file nothing is written and nothing breaks.
    down->DoPushUdpPortsToKernel();
    Empty(kPorts);
    down->DoPushUdpPortsToKernel();
    EXPECT_EQ(Read(kPorts), "down \n");
    for (uint32_t port : {5000u, 67u, 137u}) {
        _mib_udp_bcast_downstream_t p{};
        p.m_Port = port;
        Add<NosUdpBcastDownstreamAction>(p);
    }
    Empty(kPorts);
    down->DoPushUdpPortsToKernel();
    EXPECT_EQ(Read(kPorts), "down 5000 67 137\n");
    EXPECT_STREQ(down->GetUdpBcastDownstreamPorts(), "5000 67 137");
    Empty(kPorts);
    up->DoPushUdpPortsToKernel();
    EXPECT_EQ(Read(kPorts), "up \n");

    const std::string upSwitch = "/proc/sys/net/core/quor_allow_udp_broadcast_up";
    const std::string downSwitch = "/proc/sys/net/core/quor_allow_udp_broadcast_down";
    Empty(upSwitch);
    Empty(downSwitch);
    up->DoPushUdpAllPortsToKernel();
    EXPECT_EQ(Read(upSwitch), "0\n");
    EXPECT_EQ(up->GetUdpBcastUpstreamAllPorts(), 0u);
    _mib_udp_bcast_upstream_all_t all{};
    all.m_AllPorts = NMS_ALL_ON;
    Add<NosUdpBcastUpstreamAllPortsAction>(all);
    Empty(upSwitch);
    up->DoPushUdpAllPortsToKernel();
    down->DoPushUdpAllPortsToKernel();
    EXPECT_EQ(Read(upSwitch), "1\n");
    EXPECT_EQ(Read(downSwitch), "0\n");
}
