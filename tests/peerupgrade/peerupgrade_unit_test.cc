// PeerUpgrade's parts without a network: the heartbeat file's reading, the checks of
// versions and locations, the signed messages, the AP idle accounting and the log index.
#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ha_config.h"
#include "rkiv_message.h"
#include "upgrade_common.h"
#include "upgrade_log.h"
#include "upgrade_ops.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {
namespace {

class RootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/peerupgrade-unit-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        mkdir((root_ + "/etc").c_str(), 0755);
        mkdir((root_ + "/etc/ha.d").c_str(), 0755);
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + root_;
        ASSERT_EQ(system(cmd.c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    void Write(const std::string& sysPath, const std::string& text, mode_t mode = 0644) {
        std::string p = root_ + sysPath;
        std::ofstream(p) << text;
        chmod(p.c_str(), mode);
    }
    std::string root_;
};

using HaConfigTest = RootTest;

TEST_F(HaConfigTest, KeysAndValuesAsTheHeartbeatFileWritesThem) {
    Write(kHaConfigPath,
          "# heartbeat\n"
          "  debug 1\n"
          "ucast eth0 10.0.0.2   # the peer\n"
          "ucast eth1 10.9.9.9\n"
          "upgrade_slave\ttrue\r\n"
          "remote_kiv_peer_port 8300\n"
          "remote_kiv_peer_portx 1\n"
          "longword aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
          "#ucast eth0 10.1.1.1\n");
    struct Case {
        const char* key;
        int rc;
        const char* value;
    } cases[] = {
        {"debug", 0, "1"},
        {"ucast", 0, "10.0.0.2"},  // the second word; the first line wins
        {"upgrade_slave", 0, "true"},
        {"remote_kiv_peer_port", 0, "8300"},
        {"longword", 0, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // 30 characters kept
        {"remote_kiv_local_port", 1, ""},
        {"remote", 1, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(ReadHaConfig(kHaConfigPath, c.key, &value), c.rc) << c.key;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
    uint16_t port = 0;
    ASSERT_TRUE(RemoteKivGetPort(kHaConfigParamRemoteKivLocalPort, &port));
    EXPECT_EQ(port, 8167);  // missing
    ASSERT_TRUE(RemoteKivGetPort(kHaConfigParamRemoteKivPeerPort, &port));
    EXPECT_EQ(port, 8300);
    in_addr peer;
    ASSERT_TRUE(RemoteKivPeerAddress(&peer));
    EXPECT_EQ(peer.s_addr, htonl(0x0A000002));
}

TEST_F(HaConfigTest, BadPortsAndUnconfiguredHaAreToldApart) {
    for (const char* value : {"0", "65536", "80x", "-1", "99999999999999999999"}) {
        Write(kHaConfigPath,
              std::string("remote_kiv_local_port ") + value + "\nucast eth0 0.0.0.0\n");
        uint16_t port;
        EXPECT_FALSE(RemoteKivGetPort(kHaConfigParamRemoteKivLocalPort, &port)) << value;
        in_addr peer;
        EXPECT_FALSE(RemoteKivPeerAddress(&peer));
    }
    std::string value;
    unlink((root_ + kHaConfigPath).c_str());
    EXPECT_EQ(ReadHaConfig(kHaConfigPath, "debug", &value), 1);
}

TEST_F(HaConfigTest, FlagFileIsReplacedWhole) {
    Write(kRemoteKivConfigPath, "notify_master y\nsomething longer than the new text\n");
    ASSERT_EQ(WriteHaConfig(kRemoteKivConfigPath, "notify_master n"), 0);
    std::ifstream in(root_ + kRemoteKivConfigPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "notify_master n");
    std::string value;
    ASSERT_EQ(ReadHaConfig(kRemoteKivConfigPath, kHaConfigParamNotifyMaster, &value), 0);
    EXPECT_EQ(value, "n");
}

using KeyTest = RootTest;

TEST_F(KeyTest, OnlyAnOwnerOnlyFileOfSixteenBytesOrMoreIsTheKey) {
    std::string key, why;
    EXPECT_FALSE(LoadRemoteKivKey(&key, &why));
    EXPECT_NE(why.find("cannot open /etc/ha.d/rkiv.key"), std::string::npos) << why;
    struct Case {
        std::string text;
        mode_t mode;
        bool ok;
    } cases[] = {
        {"0123456789abcdef", 0600, true},  {"0123456789abcdef", 0400, true},
        {"0123456789abcde", 0600, false},  {"0123456789abcdef", 0640, false},
        {"0123456789abcdef", 0604, false},
    };
    for (const Case& c : cases) {
        Write(kRemoteKivKeyPath, c.text, c.mode);
        EXPECT_EQ(LoadRemoteKivKey(&key, &why), c.ok) << c.text.size() << " " << c.mode;
        if (c.ok) {
            EXPECT_EQ(key, c.text);
        }
        unlink((root_ + kRemoteKivKeyPath).c_str());
    }
    // A link to a key elsewhere is not followed.
    Write("/etc/other.key", "0123456789abcdef", 0600);
    ASSERT_EQ(symlink((root_ + "/etc/other.key").c_str(), (root_ + kRemoteKivKeyPath).c_str()), 0);
    EXPECT_FALSE(LoadRemoteKivKey(&key, &why));
}

TEST(UpgradeWordsTest, VersionsAndTheVersionOfALocation) {
    EXPECT_TRUE(ValidVersion("4.2-7"));
    EXPECT_TRUE(ValidVersion(std::string(50, '1')));
    for (const std::string& bad : std::vector<std::string>{"", "4.2-7;x", "../x", "a b", "x/y",
                                                           "4.2`id`", std::string(51, '1')})
        EXPECT_FALSE(ValidVersion(bad)) << bad;
    struct Case {
        const char* location;
        const char* version;
    } cases[] = {
        {"tftp://10.0.0.9/quor-4.2-7", "4.2-7"}, {"tftp://10.0.0.9/images/quor-4.1-61", "4.1-61"},
        {"quor-4.1-61-extra", "4.1-61"},         {"ftp://h/dir/xquor-5.0-1.tar", "5.0-1.tar"},
        {"tftp://10.0.0.9/build-4.2-7", ""},     {"tftp://10.0.0.9/quor-4.2", ""},
        {"tftp://10.0.0.9/quor--7", ""},         {"tftp://10.0.0.9/quor-4.2-", ""},
        {"tftp://10.0.0.9/quor-4.2;x-7", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionOfLocation(c.location), c.version) << c.location;
}

TEST(UpgradeWordsTest, LocationsKivcliMayBeGiven) {
    EXPECT_TRUE(ValidLocation("tftp://10.0.0.9/quor-4.2-7"));
    EXPECT_TRUE(ValidLocation("quor-4.2-7.tar"));
    for (const char* bad : {"", "tftp://h/a b", "tftp://h/a\"b", "tftp://h/a'b", "tftp://h/a\tb",
                            "host:quor-4.2-7", "tftp://h/a\x01"})
        EXPECT_FALSE(ValidLocation(bad)) << bad;
}

class MessageTest : public ::testing::Test {
  protected:
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string nonce = std::string(kNonceBytes, 'n');
    const time_t now = 1700000000;
    RemoteKivCmd Copy(const std::string& location = "tftp://10.0.0.9/quor-4.2-7") {
        RemoteKivCmd c;
        c.type = RMT_KIVCLI_CMD_COPY;
        c.id = 77;
        c.mode = "controller";
        c.location = location;
        return c;
    }
    bool Parse(const std::string& bytes, RemoteKivCmd* out, std::string* why,
               time_t at = 1700000000) {
        return ParseRemoteKivMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     key, at, nonces, out, why);
    }
    NonceCache nonces;
};

TEST_F(MessageTest, EachCommandComesBackAsItWasSent) {
    RemoteKivCmd resp = Copy();
    resp.type = RMT_KIVCLI_CMD_RESPONSE;
    resp.status = 5;
    RemoteKivCmd upg;
    upg.type = RMT_KIVCLI_CMD_UPGRADE;
    int n = 0;
    for (const RemoteKivCmd& c : {Copy(), resp, upg}) {
        std::string bytes = BuildRemoteKivMessage(c, key, now, std::string(kNonceBytes, 'a' + n++));
        ASSERT_FALSE(bytes.empty());
        RemoteKivCmd got;
        std::string why;
        ASSERT_TRUE(Parse(bytes, &got, &why)) << why;
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.mode, c.mode);
        EXPECT_EQ(got.location, c.location);
    }
    // The upgrade message: header, the auth field, the end byte and the MAC.
    EXPECT_EQ(BuildRemoteKivMessage(upg, key, now, nonce).size(), 16u + 8 + 24 + 1 + 32);
}

TEST_F(MessageTest, LocationsThatDoNotFitAreRefusedNotCut) {
    // 16 + 8 + 10 + 8 + L + 32 + 1 + 32 <= 200
    EXPECT_FALSE(BuildRemoteKivMessage(Copy(std::string(93, 'x')), key, now, nonce).empty());
    EXPECT_TRUE(BuildRemoteKivMessage(Copy(std::string(94, 'x')), key, now, nonce).empty());
    RemoteKivCmd longMode = Copy();
    longMode.mode = std::string(20, 'm');
    EXPECT_TRUE(BuildRemoteKivMessage(longMode, key, now, nonce).empty());
}

TEST_F(MessageTest, ForgedStaleReplayedAndMalformedMessagesAreRefused) {
    std::string good = BuildRemoteKivMessage(Copy(), key, now, nonce);
    RemoteKivCmd got;
    std::string why;
    auto refused = [&](const std::string& bytes, const char* reason, time_t at = 1700000000) {
        NonceCache fresh;
        bool ok = ParseRemoteKivMessage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), key, at, fresh, &got, &why);
        EXPECT_FALSE(ok) << reason;
        return why;
    };
    std::string flipped = good;
    flipped[20] ^= 1;
    EXPECT_EQ(refused(flipped, "a changed byte"), "bad MAC");
    EXPECT_EQ(refused(BuildRemoteKivMessage(Copy(), "another key of 16+ bytes", now, nonce),
                      "another key"),
              "bad MAC");
    EXPECT_EQ(refused(good.substr(0, good.size() - 1), "cut short"), "bad MAC");
    EXPECT_EQ(refused(good.substr(0, 40), "too short"), "bad length 40");
    EXPECT_EQ(refused(good, "stale", now + 301), "message time out of range");
    EXPECT_EQ(refused(good, "from the future", now - 301), "message time out of range");
    {
        NonceCache fresh;
        EXPECT_TRUE(ParseRemoteKivMessage(reinterpret_cast<const uint8_t*>(good.data()),
                                          good.size(), key, now + 300, fresh, &got, &why));
    }
    ASSERT_TRUE(Parse(good, &got, &why)) << why;
    EXPECT_FALSE(Parse(good, &got, &why));
    EXPECT_EQ(why, "replayed message");

    // Messages signed correctly whose fields lie: built by hand, then signed.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    auto signedBody = [&](const std::string& fields, uint32_t nFields, uint32_t type) {
        int64_t t = now;
        std::string body = u32(nFields) + u32(type) + u32(0) + u32(0) + fields + u32(20) + u32(24) +
                           std::string(reinterpret_cast<char*>(&t), 8) + std::string(16, 'z') +
                           std::string(1, '\0');
        unsigned char mac[32];
        unsigned int len = 0;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &len);
        return body + std::string(reinterpret_cast<char*>(mac), len);
    };
    std::string mode = u32(8) + u32(10) + "controller";
    std::string loc = u32(4) + u32(5) + "a/b-c";
    auto accepted = [&](const std::string& bytes) {
        NonceCache fresh;
        return ParseRemoteKivMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     key, now, fresh, &got, &why);
    };
    EXPECT_TRUE(accepted(signedBody(mode + loc, 3, 0))) << why;
    EXPECT_EQ(refused(signedBody(mode + loc, 9, 0), "a field count past the end"),
              "bad field count");
    EXPECT_EQ(refused(signedBody(mode + loc, 4, 0), "one field too many"), "bad auth field");
    EXPECT_EQ(refused(signedBody(mode + u32(4) + u32(500) + "a/b", 3, 0), "a length past the end"),
              "field beyond the message");
    EXPECT_EQ(refused(signedBody(u32(8) + u32(20) + std::string(20, 'm') + loc, 3, 0),
                      "a mode over its slot"),
              "bad mode field");
    EXPECT_EQ(refused(signedBody(mode, 2, 0), "a copy without location"),
              "a field of the command is missing");
    EXPECT_EQ(refused(signedBody(mode + loc, 3, 1), "a response without status"),
              "a field of the command is missing");
    EXPECT_EQ(refused(signedBody(u32(11) + u32(2) + "xx" + mode + loc, 4, 1), "a short status"),
              "bad status field");
    EXPECT_EQ(refused(signedBody(mode + loc, 3, 7), "an unknown command"), "unknown command type");
    EXPECT_EQ(refused(signedBody(mode + loc, 2, 0), "the auth field not last"), "no auth field");
    // A field type not listed is skipped by its length.
    EXPECT_TRUE(accepted(signedBody(u32(99) + u32(3) + "abc" + mode + loc, 4, 0))) << why;
    EXPECT_EQ(got.location, "a/b-c");
}

TEST(ApIdleTest, ThreeStillApsTimeOutAtTheirHundredAndEightyFirstPoll) {
    ApStatusMap map;
    int polls = 0;
    while (!ApUpgradeTimeout(map)) {
        ++polls;
        for (uint16_t id : {1, 2, 3})
            SetApStatus(map, id, 9);
        ASSERT_LT(polls, 1000);
    }
    EXPECT_EQ(polls, 181);
    // Progress of one AP starts its count again.
    SetApStatus(map, 2, 10);
    EXPECT_FALSE(ApUpgradeTimeout(map));
    EXPECT_FALSE(ApUpgradeTimeout(ApStatusMap()));
}

using UpgradeLogTest = RootTest;

TEST_F(UpgradeLogTest, TextsAreFoundInTheFileAndAmongOwnLines) {
    mkdir((root_ + "/opt").c_str(), 0755);
    mkdir((root_ + "/opt/quor").c_str(), 0755);
    mkdir((root_ + "/opt/quor/images").c_str(), 0755);
    Write(kUpgradeLogPath,
          "1700000000l | upgrade | info | UPG | Upgrade AP 12 START \n"
          "Upgrade AP 7 START without a bar\n"
          "x | upgrade | info | DWG | Downgrade AP 3 Success: done\n");
    UpgradeLog log;
    log.Reload();
    EXPECT_TRUE(log.Contains("Upgrade AP 12 START"));
    EXPECT_FALSE(log.Contains("Upgrade AP 1 START"));
    EXPECT_FALSE(log.Contains("Upgrade AP 7 START"));  // the line holds no "|"
    EXPECT_TRUE(log.Contains("Downgrade AP 3 Success"));
    EXPECT_FALSE(log.Contains("Upgrade AP 3 Success"));
    log.Log(true, "Upgrade AP 5 Writing Flash");
    log.Reload();
    EXPECT_TRUE(log.Contains("Upgrade AP 5 Writing Flash"));
}

}  // namespace
}  // namespace Quor::PeerUpgrade
