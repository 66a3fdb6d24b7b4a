// The agent with all its modules answers every request exactly once: every class with
// every request operation, once with an empty record and once with a record cut short,
// sent to mailbox 29; the agent lives on afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "nms/nms_registry.h"

using namespace QuorTest;

namespace {

// How long one class's requests may take to be answered: a request passed on to a silent
// peer is answered TIMEOUT after 50 clean-up passes, 2.5 s at the test's tick.
constexpr int kBoundMs = 8000;

const uint32_t kRequests[] = {
    NMS_OPERATION_TYPE_GET_REQUEST,     NMS_OPERATION_TYPE_GET_NEXT_REQUEST,
    NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_OPERATION_TYPE_SET_REQUEST,
    NMS_OPERATION_TYPE_CREATE,          NMS_OPERATION_TYPE_DELETE,
    NMS_OPERATION_TYPE_ACTION,          NMS_OPERATION_TYPE_CREATE_UPDATE_REQ,
};

enum Form { kEmptyRecord, kCutRecord };

// A request of the class: the header announcing one record, then the record with every
// field zero (mask 0), or only the first three bytes of one.
std::string Request(const Quor::Nms::ClassInfo& cls, uint32_t op, Form form, uint16_t tx) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls.classType, 0);
    h.m_SessionId = 7;
    h.m_TransactionId = tx;
    h.m_NumOfRecords = 1;
    nms_msg_hdr_write(&b, &h);
    uint32_t at = NmsBufSize(&b);
    std::vector<uint8_t> rec(cls.recordSize, 0);
    cls.write(&b, rec.data());
    std::string bytes(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    if (form == kCutRecord)
        bytes.resize(at + 3 < bytes.size() ? at + 3 : bytes.size());
    return bytes;
}

struct Sent {
    uint32_t cls, op;
    Form form;
    int finals = 0;  // answers whose more flag is 0
    int parts = 0;   // all answers
};

std::string Describe(const Sent& s) {
    std::ostringstream o;
    o << "class " << s.cls << " op " << s.op << (s.form == kEmptyRecord ? " empty" : " cut") << ": "
      << s.finals << " answers (" << s.parts << " messages)";
    return o.str();
}

TEST(AgentEveryRequest, EveryClassAndRequestOperationIsAnsweredOnce) {
    AgentNode node;
    ASSERT_TRUE(node.StartHost());
    ASSERT_TRUE(node.StartAgent(10, {}, 0, "cfgagent")) << node.Stderr();
    Client cli(43);
    ASSERT_TRUE(cli.bound());

    std::map<uint16_t, Sent> sent;
    uint16_t tx = 1;
    std::vector<std::string> faults;
    auto collect = [&](int ms, auto done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now())
                                            .count());
            Reply r;
            if (left <= 0 || !cli.Recv(r, left))
                break;
            auto it = sent.find(r.hdr.m_TransactionId);
            if (it == sent.end()) {
                faults.push_back("answer of unknown transaction " +
                                 std::to_string(r.hdr.m_TransactionId));
                continue;
            }
            ++it->second.parts;
            if (r.hdr.m_MoreFlag == 0)
                ++it->second.finals;
        }
    };
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        uint16_t first = tx;
        for (Form form : {kEmptyRecord, kCutRecord}) {
            for (uint32_t op : kRequests) {
                sent[tx] = {cls.classType, op, form};
                ASSERT_TRUE(cli.SendBytes(Request(cls, op, form, tx)));
                ++tx;
            }
        }
        collect(kBoundMs, [&] {
            for (uint16_t t = first; t < tx; ++t)
                if (sent[t].finals == 0)
                    return false;
            return true;
        });
        ASSERT_FALSE(node.agent.Exited())
            << "after class " << cls.classType << "\n"
            << node.Stderr().substr(node.Stderr().size() > 4000 ? node.Stderr().size() - 4000 : 0);
    }
    // Late or second answers.
    collect(500, [] { return false; });
    for (const auto& [id, s] : sent)
        if (s.finals != 1)
            faults.push_back(Describe(s));
    std::string list;
    for (const std::string& f : faults)
        list += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << list;

    // The agent lives and answers.
    ASSERT_FALSE(node.agent.Exited());
    Reply r;
    ASSERT_TRUE(cli.SendBytes(Message(NMS_OPERATION_TYPE_GET_REQUEST, 8, 60000)));
    ASSERT_TRUE(cli.Recv(r, 3000));
    EXPECT_EQ(r.hdr.m_TransactionId, 60000);
}

}  // namespace
