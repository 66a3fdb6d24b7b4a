// A reader of a multi-message answer that can be stopped: a peerd of its own on one
// mailbox with a small receive limit, so that stopping it stops nothing else, with the
// GET RESPONSEs it logged counted and its mailbox's refused deliveries read from the
// node's /proc.
#ifndef QUOR_TESTS_HARNESS_SLOW_READER_H
#define QUOR_TESTS_HARNESS_SLOW_READER_H

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "agent_fixture.h"

namespace QuorTest {

class SlowReader {
  public:
    struct Answers {
        int rows = 0;       // GET RESPONSEs with status 0 and a record
        int last = 0;       // answers with the more flag 0
        int errorEnds = 0;  // answers with the more flag 0 and status RESOURCE_ERROR
        int total = 0;
    };

    // The reader plays mailbox `mailbox` as `role` with a receive limit of 200,000 bytes
    // (the host doubles what is asked): a few hundred answer messages fill it.
    SlowReader(Node& node, int mailbox, const std::string& role)
        : node_(node), mailbox_(mailbox), role_(role) {}
    ~SlowReader() { Release(); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    void Start() {
        ASSERT_TRUE(node_.StartPeerd(
            "reader", "mailbox " + std::to_string(mailbox_) + " " + role_ + " rcvbuf=100000\n"));
        pid_ = node_.Pid("reader");
        ASSERT_GT(pid_, 0);
    }
    // Sends the request (peerd's send arguments after the mailbox, e.g. "0:0:29 ats_entry
    // get_all_request") from the reader's mailbox.
    void Ask(const std::string& request) {
        std::string sent = node_.Peer("reader", "send " + std::to_string(mailbox_) + " " + request);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }
    void Stop() {
        ASSERT_EQ(kill(pid_, SIGSTOP), 0);
        ASSERT_TRUE(WaitUntil([&] { return ProcessStopped(pid_); }));
    }
    void Continue() { ASSERT_EQ(kill(pid_, SIGCONT), 0); }
    // Lets a stopped reader go on; a fixture calls it before it stops the node.
    void Release() {
        if (pid_ > 0)
            kill(pid_, SIGCONT);
    }

    // The reader's answers so far, read on from where the last look ended (its log may
    // grow to many MB).
    Answers Count() {
        std::ifstream in(node_.Path("/var/log/reader.jsonl"), std::ios::binary);
        in.seekg(readTo_);
        std::string line;
        while (std::getline(in, line) && !in.eof()) {
            readTo_ += static_cast<std::streamoff>(line.size() + 1);
            if (line.find("\"Operation\": \"GET RESPONSE\"") == std::string::npos)
                continue;
            ++seen_.total;
            bool last = line.find("\"MoreFlag\": 0,") != std::string::npos;
            seen_.last += last ? 1 : 0;
            if (last && Field(line, "OpStatus") == "11")
                ++seen_.errorEnds;
            else if (Field(line, "OpStatus") == "0")
                ++seen_.rows;
        }
        return seen_;
    }
    // Starts the reader, asks with request, stops the reader at once and lets it go on
    // after a second, then expects the whole answer of `rows` rows: every row and the last
    // message arrived, and nothing was refused at the reader's mailbox.
    void ExpectWholeAfterAPause(const std::string& request, int rows) {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(Ask(request));
        ASSERT_NO_FATAL_FAILURE(Stop());
        // The pause is what is tested: the answer must wait it out.
        usleep(1000000);
        ASSERT_NO_FATAL_FAILURE(Continue());
        ASSERT_TRUE(WaitUntil([&] { return Count().last >= 1; }, 60000)) << Count().total;
        Answers a = Count();
        EXPECT_EQ(a.rows, rows);
        EXPECT_EQ(a.total, rows);
        EXPECT_EQ(a.last, 1);
        EXPECT_EQ(a.errorEnds, 0);
        EXPECT_EQ(RxErrors(), 0ul);
    }
    // The deliveries to the reader's mailbox that the node refused.
    unsigned long RxErrors() { return node_.CountsOf(mailbox_).rxErrors; }

  private:
    Node& node_;
    int mailbox_;
    std::string role_;
    pid_t pid_ = -1;
    Answers seen_;
    std::streamoff readTo_ = 0;
};

}  // namespace QuorTest

#endif
