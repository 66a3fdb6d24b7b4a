// A GET-ALL of 10,000 AP rows (class 20) to a reader that stops reading: the agent's
// answer waits for the reader's room, so a reader stopped for 2 s in the middle gets every
// row and the last message; a reader that takes nothing gets, after the wait's bound, the
// answer ended with an error in the room kept for it, and the agent goes on serving.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "../ess/ess_rows.h"
#include "../harness/slow_reader.h"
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
    void TearDown() override {
        reader.Release();
        ApNode::TearDown();
    }
    std::string Agent() { return node.Output("cfgagent"); }
    void AskAll() { reader.Ask("0:0:29 ats_entry get_all_request"); }
    // The reader plays the XML CLI's mailbox; its limit holds a few hundred of the rows:
    // the agent, however slow, fills it well within the reader's pause.
    SlowReader reader{node, 71, "xshell"};
};

}  // namespace

TEST_F(ApSlowReader, AReaderStoppedForTwoSecondsGetsEveryRowAndTheLast) {
    ASSERT_NO_FATAL_FAILURE(reader.Start());
    AskAll();
    ASSERT_TRUE(WaitUntil([&] { return reader.Count().total >= kRows / 2; }, 120000))
        << reader.Count().total;
    ASSERT_NO_FATAL_FAILURE(reader.Stop());
    // The pause is what is tested: the answer must wait it out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_NO_FATAL_FAILURE(reader.Continue());
    ASSERT_TRUE(WaitUntil([&] { return reader.Count().last >= 1; }, 120000))
        << reader.Count().total;
    SlowReader::Answers a = reader.Count();
    EXPECT_EQ(a.rows, kRows);
    EXPECT_EQ(a.total, kRows);
    EXPECT_EQ(a.last, 1);
    EXPECT_EQ(a.errorEnds, 0);
    EXPECT_EQ(reader.RxErrors(), 0ul);
    // One line tells that the answer waited for its reader.
    std::string err = Agent();
    size_t line = err.find("PaceAnswerPart");
    ASSERT_NE(line, std::string::npos) << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    EXPECT_NE(err.find("for its reader; all 10000 messages sent", line), std::string::npos)
        << err.substr(line, 400);
    EXPECT_EQ(err.find("PaceAnswerPart", line + 1), std::string::npos) << err.substr(line);
}

TEST_F(ApSlowReader, AReaderThatTakesNothingGetsTheErrorEndAfterTheBound) {
    ASSERT_NO_FATAL_FAILURE(reader.Start());
    // The reader asks and stops at once.
    AskAll();
    ASSERT_NO_FATAL_FAILURE(reader.Stop());
    ASSERT_TRUE(WaitUntil(
        [&] { return Agent().find("took nothing for 5000 ms") != std::string::npos; }, 60000))
        << Agent().substr(Agent().size() > 4000 ? Agent().size() - 4000 : 0);
    std::string err = Agent();
    std::string line = err.substr(err.find("PaceAnswerPart"));
    line = line.substr(0, line.find('\n'));
    // The agent went on: an operator's GET is answered while the reader is still stopped.
    auto got = Ask("ats_entry", "get_request", "mask=1 m_NodeId=7", "GET RESPONSE");
    EXPECT_EQ(Field(got, "OpStatus"), "0") << got;
    ASSERT_NO_FATAL_FAILURE(reader.Continue());
    ASSERT_TRUE(WaitUntil([&] { return reader.Count().last >= 1; }, 60000)) << reader.Count().total;
    SlowReader::Answers a = reader.Count();
    EXPECT_EQ(a.errorEnds, 1);
    EXPECT_EQ(a.last, 1);
    EXPECT_GT(a.rows, 0);
    EXPECT_LT(a.rows, kRows);
    EXPECT_EQ(a.total, a.rows + 1);  // every row sent arrived, and then the end
    EXPECT_NE(line.find("after " + std::to_string(a.rows) + " messages"), std::string::npos)
        << line;
    EXPECT_EQ(reader.RxErrors(), 0ul);
    EXPECT_EQ(err.find("PaceAnswerPart", err.find("PaceAnswerPart") + 1), std::string::npos)
        << err.substr(err.find("PaceAnswerPart"));
}
