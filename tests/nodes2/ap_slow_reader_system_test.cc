// A GET-ALL of 10,000 AP rows (class 20) to a reader that stops reading: the agent's
// answer waits for the reader's room, so a reader stopped for 2 s in the middle gets every
// row and the last message; a reader that takes nothing gets, after the wait's bound, the
// answer ended with an error in the room kept for it, and the agent goes on serving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../ess/ess_rows.h"
#include "ap_fixture.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;

namespace {

constexpr int kRows = 10000;

class ApSlowReader : public ApNode {
  protected:
    // The AP rows as a former discovery left them, in one transaction.
    void Seed(const std::string& dbDir) override {
        EssTest::Db db(dbDir);
        const std::string text(40, 't');
        for (int id = 1; id <= kRows; ++id) {
            std::string serial = "SER-" + std::to_string(id);
            _mib_ats_entry_t r{};
            r.m_NodeId = static_cast<uint16_t>(id);
            r.m_SerialNumber = serial.c_str();
            r.m_Descr = r.m_Location = r.m_Building = r.m_Floor = r.m_Contact = text.c_str();
            r.m_AvailabilityStatus = AVAIL_STATUS_OFFLINE;
            r.m_OperationalState = OPERATIONAL_STATE_DISABLED;
            r.m_FieldMask = ~0ULL;
            NosAtsAction a;
            a.Insert(&r);
        }
    }
    // The reader: a peerd of its own playing the XML CLI's mailbox, so that stopping it
    // stops nothing else, with a small receive limit (200,000 bytes: the host doubles what
    // is asked), which holds a few hundred of the rows: the agent, however slow, fills it
    // well within the reader's pause.
    void StartReader() {
        ASSERT_TRUE(node.StartPeerd("reader", "mailbox 71 xshell rcvbuf=100000\n"));
        reader = node.Pid("reader");
        ASSERT_GT(reader, 0);
    }
    void TearDown() override {
        if (reader > 0)
            kill(reader, SIGCONT);
        ApNode::TearDown();
    }
    struct Answers {
        int rows = 0;       // GET RESPONSEs with status 0 and a record
        int last = 0;       // answers with the more flag 0
        int errorEnds = 0;  // answers with the more flag 0 and status RESOURCE_ERROR
        int total = 0;
    };
    // The reader's answers so far, read on from where the last look ended (its log grows
    // to many MB).
    Answers Count() {
        std::ifstream in(node.Path("/var/log/reader.jsonl"), std::ios::binary);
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
    void AskAll() {
        std::string sent = node.Peer("reader", "send 71 0:0:29 ats_entry get_all_request");
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }
    bool Stopped() {
        std::string stat = ReadFile("/proc/" + std::to_string(reader) + "/stat");
        size_t at = stat.rfind(')');
        return at != std::string::npos && at + 2 < stat.size() && stat[at + 2] == 'T';
    }
    // The reader mailbox's refused deliveries.
    unsigned long RxErrors() {
        std::istringstream text(ReadFile(node.NsPath("/proc/quor/kpost/mailboxes")));
        std::string line;
        while (std::getline(text, line)) {
            int nodeType = 0, instance = 0, mbx = 0;
            unsigned long rx = 0, errors = 0;
            if (sscanf(line.c_str(), "%d %d %d %lu %lu", &nodeType, &instance, &mbx, &rx,
                       &errors) == 5 &&
                mbx == 71)
                return errors;
        }
        return ~0ul;
    }
    std::string Agent() { return node.Output("cfgagent"); }
    pid_t reader = -1;

  private:
    Answers seen_;
    std::streamoff readTo_ = 0;
};

}  // namespace

TEST_F(ApSlowReader, AReaderStoppedForTwoSecondsGetsEveryRowAndTheLast) {
    ASSERT_NO_FATAL_FAILURE(StartReader());
    AskAll();
    ASSERT_TRUE(WaitUntil([&] { return Count().total >= kRows / 2; }, 120000)) << Count().total;
    ASSERT_EQ(kill(reader, SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return Stopped(); }));
    // The pause is what is tested: the answer must wait it out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(reader, SIGCONT), 0);
    ASSERT_TRUE(WaitUntil([&] { return Count().last >= 1; }, 120000)) << Count().total;
    Answers a = Count();
    EXPECT_EQ(a.rows, kRows);
    EXPECT_EQ(a.total, kRows);
    EXPECT_EQ(a.last, 1);
    EXPECT_EQ(a.errorEnds, 0);
    EXPECT_EQ(RxErrors(), 0ul);
    // One line tells that the answer waited for its reader.
    std::string err = Agent();
    size_t line = err.find("PaceAnswerPart");
    ASSERT_NE(line, std::string::npos) << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    EXPECT_NE(err.find("for its reader; all 10000 messages sent", line), std::string::npos)
        << err.substr(line, 400);
    EXPECT_EQ(err.find("PaceAnswerPart", line + 1), std::string::npos) << err.substr(line);
}

TEST_F(ApSlowReader, AReaderThatTakesNothingGetsTheErrorEndAfterTheBound) {
    ASSERT_NO_FATAL_FAILURE(StartReader());
    // The reader asks and stops at once.
    AskAll();
    ASSERT_EQ(kill(reader, SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return Stopped(); }));
    ASSERT_TRUE(WaitUntil(
        [&] { return Agent().find("took nothing for 5000 ms") != std::string::npos; }, 60000))
        << Agent().substr(Agent().size() > 4000 ? Agent().size() - 4000 : 0);
    std::string err = Agent();
    std::string line = err.substr(err.find("PaceAnswerPart"));
    line = line.substr(0, line.find('\n'));
    // The agent went on: an operator's GET is answered while the reader is still stopped.
    auto got = Ask("ats_entry", "get_request", "mask=1 m_NodeId=7", "GET RESPONSE");
    EXPECT_EQ(Field(got, "OpStatus"), "0") << got;
    ASSERT_EQ(kill(reader, SIGCONT), 0);
    ASSERT_TRUE(WaitUntil([&] { return Count().last >= 1; }, 60000)) << Count().total;
    Answers a = Count();
    EXPECT_EQ(a.errorEnds, 1);
    EXPECT_EQ(a.last, 1);
    EXPECT_GT(a.rows, 0);
    EXPECT_LT(a.rows, kRows);
    EXPECT_EQ(a.total, a.rows + 1);  // every row sent arrived, and then the end
    EXPECT_NE(line.find("after " + std::to_string(a.rows) + " messages"), std::string::npos)
        << line;
    EXPECT_EQ(RxErrors(), 0ul);
    EXPECT_EQ(err.find("PaceAnswerPart", err.find("PaceAnswerPart") + 1), std::string::npos)
        << err.substr(err.find("PaceAnswerPart"));
}
