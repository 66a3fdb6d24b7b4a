// The fleet of the upgrade tests: peerd's APs 5, 6 and 7 announced as APs 1, 2 and 3 of
// hardware labels ATS4, ATS5 and ATS6 with software 4.0, and the images of version 5.0
// seeded under the root.  AP 1 reports itself DISABLED (no header version is recorded for
// it), AP 2 is made to speak header version 27, AP 3 speaks 4101 and acknowledges upgrade
// commands.
#ifndef QUOR_TESTS_SYSTEM_UPGRADE_FIXTURE_H
#define QUOR_TESTS_SYSTEM_UPGRADE_FIXTURE_H

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "../nodes2/ap_fixture.h"

namespace QuorTest {

class UpgradeFleet : public ApFleet {
  protected:
    // Field masks of the records with a 32-bit mask as peerd (reading the full form) sees
    // them: the mask 7, then node id and node type in its upper bits.
    static std::string OldFormMask(uint64_t nodeId) {
        return "\"FieldMask\": " + std::to_string(7 + (nodeId << 32) + (uint64_t{3} << 48)) + ",";
    }

    void SetUp() override {
        ApFleet::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* dir : {"/mips/ats/atssetup", "/mips/rn07/atssetup", "/mips/rn05/atssetup"})
            SeedImage("5.0", dir, "sys echo start\nfile download a.img\nfile download b.img\n");
        Announce(5, "ATS4", 1);
        Announce(6, "ATS5", 2);
        Announce(7, "ATS6", 3);
        // AP 2 speaks header version 27.  peerd writes the full record: the old form's
        // node id and node type ride in the upper bits of its field mask.
        ASSERT_EQ(SqlUntil("select operState from NosAts where id=2", "1\n"), "1\n");
        ApSends(6, "upgrade ACTION_RESPONSE version 27 record mask=" +
                       std::to_string(7 + (uint64_t{2} << 32) + (uint64_t{3} << 48)) +
                       " m_NodeId=0 m_NodeType=0");
        // Its next message is handled after that one: the answer tells it was.  (It reads
        // what an AP may read: its capture profiles.)
        ApSends(6, "packet_capture_profile GET_ALL_REQUEST nodetype 3");
        ASSERT_EQ(AtAp(6, "\"ClassType\": 117,").size(), 1u);
        ASSERT_EQ(SqlUntil("select operState from NosAts where id=3", "1\n"), "1\n");
    }

    std::string ApRules() override {
        return "on ap ats_entry get_request\n"
               "reply record mask=4096 m_OperationalState=1\n"
               "on ap:5 ats_entry get_request\n"
               "reply record mask=4096 m_OperationalState=2\n"
               "on ap ats_entry set_request\n"
               "silent\n"
               "on ap:7 upgrade action\n"
               "reply op ACTION_RESPONSE record m_NodeId=3 m_NodeType=3\n";
    }

    void SeedImage(const std::string& version, const std::string& script, const std::string& text) {
        std::string file = node.Path("/opt/quor/images/quor-" + version + script + ".cli");
        std::string dir = file.substr(0, file.rfind('/'));
        ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(file) << text;
    }

    void Announce(int ap, const std::string& aphw, size_t count) {
        Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" + std::to_string(ap) +
             " APHW=" + aphw + " NUMIF=2 SWVERSION=4.0");
        std::string id = std::to_string(count) + "\n";
        ASSERT_EQ(
            SqlUntil("select id from NosAts where serialNumber='SER-" + std::to_string(ap) + "'",
                     id),
            id);
    }

    void ApSends(int ap, const std::string& what) {
        std::string sent = aps.Peer("aps", "ap send " + std::to_string(ap) + " 1:1:29 " + what);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }

    // Upgrade commands (class 48) that reached AP ap.
    std::vector<std::string> Upgrades(int ap, size_t count = 1, int ms = 5000) {
        return AtAp(ap, "\"ClassType\": 48,", count, ms);
    }

    // An upgrade request of class 13: its SET RESPONSE.
    std::string Request(const std::string& fields) {
        return Ask("upgrade_req", "set_request", fields, "SET RESPONSE");
    }

    // The class-47 table: its GET RESPONSE lines, once the last (more flag 0) is there.
    std::vector<std::string> StatusTable() {
        std::string tx = "\"TransactionId\": " + std::to_string(++statusTx_) + ",";
        Peer("send 43 0:0:29 upgrade_status get_all_request transaction " +
             std::to_string(statusTx_));
        std::vector<std::string> all;
        WaitUntil(
            [&] {
                all = Received("clid", "GET RESPONSE", 1, 0, nullptr, "peerd", tx);
                return !all.empty() && all.back().find("\"MoreFlag\": 0,") != std::string::npos;
            },
            5000);
        return all;
    }
    // The one entry of the table.
    std::string OnlyEntry() {
        auto all = StatusTable();
        return all.empty() ? "" : all[0];
    }

  private:
    int statusTx_ = 40000;
};

}  // namespace QuorTest

#endif
