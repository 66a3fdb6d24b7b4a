/* The CLI messages on a socket pair: byte layout, framing and transfer errors. */
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/CliIpc.h"

using namespace Quor;

namespace {

class CliIpcTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_Fd), 0); }
    void TearDown() override {
        close(m_Fd[0]);
        if (m_Fd[1] >= 0)
            close(m_Fd[1]);
    }
    /* Everything written so far to end 0, read from end 1. */
    std::string Bytes() {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = recv(m_Fd[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
        return out;
    }
    void Write(const std::string& s) {
        ASSERT_EQ(write(m_Fd[0], s.data(), s.size()), ssize_t(s.size()));
    }
    static std::string U32(uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); }
    std::string Header(uint32_t type) { return U32(type) + U32(uint32_t(getpid())); }
    int RecvError() {
        try {
            delete CliMessage::RecvMessage(m_Fd[1]);
        } catch (int e) {
            return e;
        }
        return 0;
    }
    int m_Fd[2];
};

TEST_F(CliIpcTest, CommandTravelsAsCountBlockLengthAndWords) {
    char block[] =
        "ap\0get\0"
        "7";
    char* argv[] = {block, block + 3, block + 7};
    CliCommand cmd;
    cmd.Set(3, argv);
    CliMessage::SendMessage(m_Fd[0], &cmd);
    std::string expect = Header(1) + U32(3) + U32(9) +
                         std::string(
                             "ap\0get\0"
                             "7\0",
                             9);
    EXPECT_EQ(Bytes(), expect);

    Write(expect);
    std::unique_ptr<CliMessage> msg(CliMessage::RecvMessage(m_Fd[1]));
    ASSERT_EQ(msg->MsgType(), CliMsgCommand);
    auto* c = static_cast<CliCommand*>(msg.get());
    ASSERT_EQ(c->Argc(), 3);
    EXPECT_STREQ(c->Argv()[0], "ap");
    EXPECT_STREQ(c->Argv()[1], "get");
    EXPECT_STREQ(c->Argv()[2], "7");
    EXPECT_EQ(msg->Pid(), getpid());
}

TEST_F(CliIpcTest, PayloadLayouts) {
    CliSetContext sc;
    sc.m_Rows = 30;
    sc.m_Auth = 3;
    CliMessage::SendMessage(m_Fd[0], &sc);
    EXPECT_EQ(Bytes(), Header(3) + U32(30) + U32(80) + U32(10) + U32(1) + U32(3) + U32(0));

    sc.Set("/tmp");
    CliMessage::SendMessage(m_Fd[0], &sc);
    EXPECT_EQ(Bytes(), Header(3) + U32(30) + U32(80) + U32(10) + U32(1) + U32(3) + U32(5) +
                           std::string("/tmp\0", 5));

    CliOutput copied, set;
    copied.Copy("hello", 5);
    set.Set("hello");
    CliMessage::SendMessage(m_Fd[0], &copied);
    EXPECT_EQ(Bytes(), Header(0) + U32(5) + "hello");
    CliMessage::SendMessage(m_Fd[0], &set);
    EXPECT_EQ(Bytes(), Header(0) + U32(6) + std::string("hello\0", 6));

    CliCategoryInfo info;
    info.Set(true, false, "ap");
    CliMessage::SendMessage(m_Fd[0], &info);
    EXPECT_EQ(info.CmdSockFd(), m_Fd[0]);
    EXPECT_EQ(Bytes(), Header(5) + std::string("\1\0", 2) + U32(3) + std::string("ap\0", 3));

    CliCommandEnd end(-131071);
    CliMessage::SendMessage(m_Fd[0], &end);
    EXPECT_EQ(Bytes(), Header(2) + U32(0xFFFE0001));
    for (CliMessage* m : std::vector<CliMessage*>{new CliGetCategoryInfo, new CliCategoryInfoEnd,
                                                  new CliBreakRequest}) {
        CliMessage::SendMessage(m_Fd[0], m);
        EXPECT_EQ(Bytes(), Header(uint32_t(m->MsgType())));
        delete m;
    }
}

TEST_F(CliIpcTest, RoundTripOfSettingsAndCategoryInfo) {
    CliSetContext sc;
    sc.m_Style = 0;
    sc.Set("/opt/quor");
    CliMessage::SendMessage(m_Fd[0], &sc);
    CliCategoryInfo info;
    info.Set(false, true, "cons");
    CliMessage::SendMessage(m_Fd[0], &info);

    std::unique_ptr<CliMessage> m1(CliMessage::RecvMessage(m_Fd[1]));
    auto* r = static_cast<CliSetContext*>(m1.get());
    EXPECT_EQ(r->m_Style, 0);
    EXPECT_STREQ(r->Directory(), "/opt/quor");
    EXPECT_EQ(r->DirectoryLen(), 10u);
    std::unique_ptr<CliMessage> m2(CliMessage::RecvMessage(m_Fd[1]));
    auto* i = static_cast<CliCategoryInfo*>(m2.get());
    EXPECT_FALSE(i->HasMany());
    EXPECT_TRUE(i->IsAlias());
    EXPECT_STREQ(i->Name(), "cons");
    EXPECT_EQ(i->CmdSockFd(), m_Fd[1]);
}

TEST_F(CliIpcTest, TransferErrors) {
    Write(Header(8));
    EXPECT_EQ(RecvError(), EINVAL); /* kind outside 0 to 7, after the header */

    Write(Header(1) + U32(3) + U32(4) + std::string("ab\0c", 4));
    EXPECT_EQ(RecvError(), EINVAL); /* fewer terminators than words */
    Write(Header(1) + U32(0) + U32(1) + std::string("\0", 1));
    EXPECT_EQ(RecvError(), EINVAL); /* no words */
    Write(Header(1) + U32(1) + U32(CLI_MAX_SKIPPED_COMMAND_LEN + 1));
    EXPECT_EQ(RecvError(), EMSGSIZE);
    Write(Header(5) + std::string("\0\0", 2) + U32(CLI_MAX_NAME_LEN + 1));
    EXPECT_EQ(RecvError(), EMSGSIZE);

    /* End of stream in the middle of a payload. */
    Write(Header(0) + U32(10) + "abc");
    close(m_Fd[0]);
    m_Fd[0] = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(RecvError(), 9);
}

/* A word block longer than a command may be, but not past the bound of what is dropped,
 * arrives as a command without words that tells its length; the stream stays in step. */
TEST_F(CliIpcTest, CommandTooLongIsReadAndDropped) {
    std::string block(CLI_MAX_COMMAND_LEN + 10, 'x');
    Write(Header(1) + U32(2) + U32(uint32_t(block.size())) + block + Header(2) + U32(7));
    std::unique_ptr<CliMessage> m(CliMessage::RecvMessage(m_Fd[1]));
    ASSERT_EQ(m->MsgType(), CliMsgCommand);
    auto* cmd = static_cast<CliCommand*>(m.get());
    EXPECT_EQ(cmd->TooLong(), CLI_MAX_COMMAND_LEN + 10);
    EXPECT_EQ(cmd->Argc(), 0);
    std::unique_ptr<CliMessage> next(CliMessage::RecvMessage(m_Fd[1]));
    ASSERT_EQ(next->MsgType(), CliMsgCommandEnd);
    EXPECT_EQ(static_cast<CliCommandEnd*>(next.get())->Status(), 7);
}

TEST_F(CliIpcTest, SettersRefuseToOverwriteOwnedTexts) {
    Write(Header(0) + U32(2) + "hi" + Header(3) + U32(1) + U32(2) + U32(3) + U32(4) + U32(5) +
          U32(2) + std::string("d\0", 2) + Header(5) + std::string("\0\0", 2) + U32(2) +
          std::string("x\0", 2) + Header(1) + U32(1) + U32(2) + std::string("w\0", 2));
    std::unique_ptr<CliMessage> out(CliMessage::RecvMessage(m_Fd[1]));
    std::unique_ptr<CliMessage> sc(CliMessage::RecvMessage(m_Fd[1]));
    std::unique_ptr<CliMessage> info(CliMessage::RecvMessage(m_Fd[1]));
    std::unique_ptr<CliMessage> cmd(CliMessage::RecvMessage(m_Fd[1]));
    auto text = [](auto fn) -> std::string {
        try {
            fn();
        } catch (const CliException& e) {
            return e.m_Text;
        } catch (int e) {
            return "int " + std::to_string(e);
        }
        return "";
    };
    EXPECT_EQ(text([&] { static_cast<CliOutput*>(out.get())->Set("x"); }),
              "Overwrite of allocated output text.");
    EXPECT_EQ(text([&] { static_cast<CliCommand*>(cmd.get())->Set(0, nullptr); }),
              "Overwrite of allocated argv.");
    EXPECT_EQ(text([&] { static_cast<CliSetContext*>(sc.get())->Set("x"); }),
              "Overwrite of allocated category.");
    EXPECT_EQ(text([&] { static_cast<CliCategoryInfo*>(info.get())->Set(false, false, "x"); }),
              "int 17");
    /* Once cleaned up, a message may take a caller's text again. */
    static_cast<CliOutput*>(out.get())->Cleanup();
    EXPECT_EQ(text([&] { static_cast<CliOutput*>(out.get())->Set("x"); }), "");
}

}  // namespace
