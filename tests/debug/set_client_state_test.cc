// The client-state tool's arguments and the two registrar messages, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "set_client_state.h"

using namespace Quor;

namespace {

class RecordingMailbox : public ClientStateMailbox {
  public:
    int Open() override {
        opened = true;
        return openResult;
    }
    int Send(const uint8_t* data, int length) override {
        sent.emplace_back(data, data + length);
        return sent.size() == (size_t)failAt ? -1 : 0;
    }
    bool opened = false;
    int openResult = 0;
    int failAt = 0;
    std::vector<std::vector<uint8_t>> sent;
};

int RunTool(RecordingMailbox& mbx, std::vector<std::string> args) {
    args.insert(args.begin(), "SetClientState");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return SetClientStateMain((int)args.size(), argv.data(), mbx);
}

TEST(SetClientState, TwoMessagesByteForByte) {
    RecordingMailbox mbx;
    ASSERT_EQ(RunTool(mbx, {"10.1.2.3", "on", "alice"}), 0);
    ASSERT_EQ(mbx.sent.size(), 2u);
    EXPECT_EQ(mbx.sent[0], (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x0c, 0x03, 0x02, 0x01, 0x0a,
                                                 0x04, 0x00, 0x01, 0x00, 0x0a}));
    std::vector<uint8_t> m2 = {0x00, 0x00, 0x00, 0x11, 0x0a, 0x01, 0x02,
                               0x03, 'a',  'l',  'i',  'c',  'e'};
    m2.resize(24, 0);
    EXPECT_EQ(mbx.sent[1], m2);
}

TEST(SetClientState, ArgumentCases) {
    struct Case {
        std::vector<std::string> args;
        int status;
        size_t messages;
        uint8_t vpnState;
    } cases[] = {
        {{"10.1.2.3", "off", "bob"}, 0, 2, 0},        {{"10.1.2.3", "ON", "bob"}, 0, 2, 0},
        {{"10.1.2.3", "on", "bob", "TRUE"}, 0, 2, 4}, {{"10.1.2.3", "on", "bob", "true"}, 0, 0, 0},
        {{"10.1.2", "on", "bob"}, 0, 2, 4},  // inet_aton's short form is a valid address
        {{"10.1.2.300", "on", "bob"}, 255, 0, 0},     {{"ten.one", "on", "bob"}, 255, 0, 0},
    };
    for (auto& c : cases) {
        RecordingMailbox mbx;
        EXPECT_EQ(RunTool(mbx, c.args), c.status) << c.args[0] << " " << c.args[1];
        ASSERT_EQ(mbx.sent.size(), c.messages) << c.args[0];
        if (c.messages) {
            EXPECT_EQ(mbx.sent[0][8], c.vpnState) << c.args[1];
        }
    }
}

TEST(SetClientState, LongUserNameIsCutTo15) {
    RecordingMailbox mbx;
    ASSERT_EQ(RunTool(mbx, {"192.168.0.1", "on", "abcdefghijklmnopqrst"}), 0);
    std::string name(mbx.sent[1].begin() + 8, mbx.sent[1].end());
    EXPECT_EQ(name, std::string("abcdefghijklmno") + '\0');
}

TEST(SetClientState, FailuresEndWith255) {
    testing::internal::CaptureStdout();
    RecordingMailbox none;
    EXPECT_EQ(RunTool(none, {"10.1.2.3", "on"}), 255);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR : Insufficient Parameters !!");
    EXPECT_FALSE(none.opened);

    RecordingMailbox closed;
    closed.openResult = -1;
    EXPECT_EQ(RunTool(closed, {"10.1.2.3", "on", "alice"}), 255);
    EXPECT_TRUE(closed.sent.empty());

    RecordingMailbox firstFails;
    firstFails.failAt = 1;
    EXPECT_EQ(RunTool(firstFails, {"10.1.2.3", "on", "alice"}), 255);
    EXPECT_EQ(firstFails.sent.size(), 1u);  // message 2 is not sent
}

}  // namespace
