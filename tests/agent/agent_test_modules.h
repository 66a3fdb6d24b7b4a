// Test modules that take the places of real modules in the agent's system tests and
// benchmark, where a test needs a module of known behaviour: a one-row settings module
// (class 5) over its real table, a backup module (class 14) that only writes its audit
// line, a forwarding module (class 35) that passes requests to a daemon on mailbox 200,
// and a module whose start-up fails.
#ifndef QUOR_TESTS_AGENT_AGENT_TEST_MODULES_H
#define QUOR_TESTS_AGENT_AGENT_TEST_MODULES_H

#include <string.h>

#include "WncCmBase.h"

namespace QuorTest {

// GET and SET (CREATE as SET) of the QoS settings row; an ACTION stalls the manager
// thread for good (the watchdog's test hook).
// A test module's answer: the request's header with the response operation and status,
// and the record when there is one (written by write).
class TestModule : public Quor::WncCmBase {
  protected:
    using WriteFn = int (*)(_nms_buffer_t*, const void*);
    int Answer(Quor::NmsMailboxMsg& m, _nms_message_header_t& h, _NmsOperationStatus_t status,
               WriteFn write = nullptr, const void* record = nullptr);
    // Reads the request's record: false unless the request holds exactly one, whole.
    template <class R>
    static bool ReadOne(const _nms_message_header_t& h, _nms_buffer_t& b, R& rec,
                        void (*read)(_nms_buffer_t*, R*)) {
        memset(&rec, 0, sizeof rec);
        read(&b, &rec);
        return h.m_NumOfRecords == 1 && !Quor::NmsBufOverrun(b);
    }
};

class TestQosVars : public TestModule {
  public:
    int ProcessGet(_nms_message_header_t& h, Quor::NmsMailboxMsg& m, _nms_buffer_t& b) override;
    int ProcessSet(Quor::NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) override;
    int ProcessCreate(Quor::NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) override;
    int ProcessAction(_nms_message_header_t& h, Quor::NmsMailboxMsg& m, _nms_buffer_t& b) override;
};

// Class 14: accepts every create and set and renders the request's record into the audit
// line, which is that short that a short file name keeps it from the system log.
class TestBackup : public TestModule {
  public:
    int ProcessSet(Quor::NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) override;
    int ProcessCreate(Quor::NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) override;
};

class TestForwarder : public Quor::WncCmBase {
  public:
    static constexpr short kDaemonMailbox = 200;
    int Init(Quor::UcommMailBox* box) override;
};

// A module whose start-up fails before it has a mailbox (class 77).
class TestBrokenInit : public Quor::WncCmBase {
  public:
    int Init(Quor::UcommMailBox*) override { return -131071; }
};

// Puts them in place of the stand-ins of classes 5, 14, 35 and 77.
void InstallTestModules();

}  // namespace QuorTest

#endif
