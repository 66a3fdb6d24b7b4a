/* A temp root for in-process tests of the N+1 code: settings reset, reports on
 * standard error, copies run at once in the caller's thread. */
#ifndef QUOR_TESTS_NP1_NP1_UNIT_FIXTURE_H
#define QUOR_TESTS_NP1_NP1_UNIT_FIXTURE_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "np1_mirror.h"
#include "np1_node.h"
#include "np1common.h"
#include "np1config.h"
#include "np1ka.h"
#include "util/quor_root.h"

class Np1Unit : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::make_unique<np1test::Root>();
        setenv("QUOR_ROOT", root_->path().c_str(), 1);
        quor_root_reload();
        np1_config_reset_defaults();
        np1_daemon_proc = 0;
        np1_mirror_set_inline(true);
        np1SystemStabilize = 0;
        np1ka_initialize();
        memset(np1_sw_version, 0, sizeof np1_sw_version);
        strcpy(np1_sw_version, "4.1-61");
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        root_.reset();
    }
    static in_addr Ip(const char* s) {
        in_addr a;
        inet_pton(AF_INET, s, &a);
        return a;
    }
    std::string P(const std::string& sys) const { return root_->path() + sys; }
    /* A complete saved configuration of the master in its store. */
    void SavedConfig(const char* ip, const char* version = "4.1-61") {
        std::string d = P(std::string("/opt/wlan/np1/config/") + ip + "/");
        for (const char* f : {"hosts", "network", "ifcfg-eth0", "startup-config", "quordb.dbs"})
            np1test::WriteFile(d + f, "x\n");
        np1test::WriteFile(d + "quor_sw_version", std::string(version) + "\n");
    }
    NP1MSG_t Advert(const char* ip, const char* ver = "4.1-61", int32_t mtime = 0,
                    int32_t db_mtime = 0) {
        NP1MSG_t m{};
        m.magic = NP1_MAGIC;
        m.op = NP1OP_ADV;
        strncpy(m.swver, ver, sizeof m.swver);
        m.msg.adv.mtime = mtime;
        m.msg.adv.db_mtime = db_mtime;
        m.msg.adv.ip4 = Ip(ip);
        return m;
    }
    void Feed(const NP1MSG_t& m) {
        uint32_t r;
        np1ka_handleAdvertisement(&m, 1, &r);
    }
    NP1_MEM_INFO_t Member(const char* ip) {
        NP1_MEM_INFO_t m{};
        EXPECT_TRUE(np1ka_get_member(Ip(ip), &m));
        return m;
    }
    std::unique_ptr<np1test::Root> root_;
};

#endif
