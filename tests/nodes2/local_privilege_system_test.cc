// What the agent's managers take from processes of their own node: requests from a process
// without privilege (nobody, no groups) never reach them.  Such a process cannot bind the
// mailbox ids of this node's daemons and tools; from any other id its request is answered
// ACCESS_DENIED and changes nothing, whoever sent it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

TEST_F(ApNode, RequestsFromMailboxesAnyLocalAccountMayBindAreRefused) {
    const std::string user = "select count(*) from NosLocalUserMgmt where m_UserName='";
    struct Case {
        bool nobody;          // run as nobody, with no groups
        const char* from;     // the sender's mailbox id
        const char* to;       // the agent's mailbox
        const char* request;  // class and operation, then fields
        const char* seen;     // in nmsmsg's output
        std::string name;     // the account the request would make ("" : none)
        const char* rows;     // how many such accounts are there after it
    } cases[] = {
        {true, "3000", "0:0:29", "local_user_mgmt create m_UserName=intruder1", "\"OpStatus\": 27,",
         "intruder1", "0\n"},
        {true, "3000", "0:0:31", "alarm_entry flush", "\"OpStatus\": 27,", "", ""},
        {true, "3000", "0:0:30", "if_stats get_all_request", "\"OpStatus\": 27,", "", ""},
        {true, "3000", "0:0:98", "ap_discovered get_all_request", "\"OpStatus\": 27,", "", ""},
        {true, "44", "0:0:29", "local_user_mgmt create m_UserName=intruder2",
         "bind 44: Operation not permitted", "intruder2", "0\n"},
        {true, "16384", "0:0:29", "local_user_mgmt create m_UserName=intruder3",
         "bind 16384: Operation not permitted", "intruder3", "0\n"},
        // An ordinary id is refused whoever holds it; the daemons' ids are served.
        {false, "3000", "0:0:29", "local_user_mgmt create m_UserName=intruder4",
         "\"OpStatus\": 27,", "intruder4", "0\n"},
        {false, "44", "0:0:29", "local_user_mgmt create m_UserName=operator5", "\"OpStatus\": 0,",
         "operator5", "1\n"},
        {false, "16384", "0:0:29", "local_user_mgmt create m_UserName=operator6",
         "\"OpStatus\": 0,", "operator6", "1\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv;
        if (c.nobody)
            argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        std::istringstream words(c.request);
        std::string cls, op, field;
        words >> cls >> op;
        for (const char* w : {"nmsmsg", "request", "--from", c.from, "--to", c.to})
            argv.push_back(w == std::string("nmsmsg") ? BuildDir() + "/bin/nmsmsg" : w);
        argv.insert(argv.end(), {cls, "--op", op, "--timeout", "3000"});
        while (words >> field) {
            argv.push_back("--field");
            argv.push_back(field);
        }
        if (!c.name.empty())
            argv.insert(argv.end(),
                        {"--field", "m_Password=Secret123", "--field", "m_PrivLevel=4"});
        std::string out;
        node.Run(argv, &out, 10000);
        std::string what =
            std::string(c.nobody ? "nobody " : "root ") + c.from + " to " + c.to + ": " + c.request;
        EXPECT_NE(out.find(c.seen), std::string::npos) << what << "\n" << out;
        if (!c.name.empty()) {
            EXPECT_EQ(Sql(user + c.name + "'"), c.rows) << what;
        }
    }
    // The refusals are in the security log, with the mailbox that sent them.
    EXPECT_NE(node.WaitSyslog("refused CREATE of class"), "");
    EXPECT_NE(node.WaitSyslog("from mailbox 3000 of this node"), "");
}
