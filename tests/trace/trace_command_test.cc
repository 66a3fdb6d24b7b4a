// The trace command, registration and the default trace file, on arrays of this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "comm/comm_qtraces.h"
#include "nms/nms_qtraces.h"
#include "quor_debug.h"
#include "trace_internal.h"

namespace {

std::string gOut;

void Capture(void*, const char* text, int length) {
    gOut.append(text, length);
}

class TraceCommand : public testing::Test {
  protected:
    void SetUp() override {
        Quor::TraceResetForTest();
        trace_set_thread_output_writer(Capture);
        gOut.clear();
        // No debug daemon in this namespace: registration stays local and says so on stderr.
        testing::internal::CaptureStderr();
        trace_register_array(&NmsMask.hdr, 0);
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override { trace_set_thread_output_writer(nullptr); }

    int Run(const std::string& line) {
        std::vector<std::string> words;
        size_t p = 0;
        while ((p = line.find_first_not_of(' ', p)) != std::string::npos) {
            size_t e = line.find(' ', p);
            words.push_back(line.substr(p, e - p));
            p = e;
        }
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        gOut.clear();
        return trace_process_command(this, (int)argv.size(), argv.data());
    }
};

TEST_F(TraceCommand, ViewOfTheGlobalMaskMarksTheFlagsThatAreOn) {
    NmsMask.mask[0] = 0x5;
    ASSERT_EQ(Run("trmask nms"), 0);
    EXPECT_NE(gOut.find("\n    On? FlagValue Description\n"), std::string::npos) << gOut;
    EXPECT_NE(gOut.find("     *  00000001  NMS Rx Message\n"), std::string::npos);
    EXPECT_NE(gOut.find("        00000002  NMS Tx Message\n"), std::string::npos);
    EXPECT_NE(gOut.find("     *  00000004  NMS Common\n"), std::string::npos);
    EXPECT_NE(gOut.find("        --------\n        00000005  = Current Mask\n"), std::string::npos);

    ASSERT_EQ(Run("tr"), 0);
    EXPECT_EQ(gOut,
              "All registered Trace Arrays:\n\nModule     Context   Description\n"
              "----------------------------------------------\n"
              "NMS        Global    Network Management subsystem Global Flags\n");
}

TEST_F(TraceCommand, SetAddAndRemoveChangeTheMask) {
    struct Case {
        uint32_t before;
        const char* cmd;
        uint32_t after;
    } cases[] = {
        {0x0, "trmask nms =ffffffff", 0xffffffff},
        {0x1, "trmask NMS +4", 0x5},
        {0x5, "trmask nms -4", 0x1},
        {0x5, "trmask nms global 0 =0", 0x0},
        {0x0, "trmask all =2", 0x2},
    };
    for (const Case& c : cases) {
        NmsMask.mask[0] = c.before;
        EXPECT_EQ(Run(c.cmd), 0) << c.cmd;
        EXPECT_EQ(NmsMask.mask[0], c.after) << c.cmd;
        EXPECT_NE(gOut.find("OK!\n"), std::string::npos) << c.cmd << ": " << gOut;
    }
    EXPECT_TRUE(mtrflag(&NMS_TXMSG_TRFLG, 0));
    EXPECT_FALSE(mtrflag(&NMS_RXMSG_TRFLG, 0));
}

TEST_F(TraceCommand, ErrorsNameWhatIsWrong) {
    struct Case {
        const char* cmd;
        const char* out;
    } cases[] = {
        {"trmask wnc 2", "ERROR: Range of WNC instance is 0-1\n"},
        {"trmask comm ats 1 =5",
         "ERROR: No trace masks exist for module COMM, context type ATS.\n"},
        {"trmask bogus", "ERROR: \"bogus\" is not a valid module or context type\n"},
        {"trmask nms zz", "ERROR: \"zz\" is not a valid trace mask. Format is: [=|+|-]<hex_val>\n"},
        {"trmask all ats =5", "ERROR: Need to specify an instance (or \"all\") to change masks\n"},
        {"trmask nms =100000000", "ERROR: Trace mask \"=100000000\" is wider than 32 bits\n"},
        {"trmask nms +ffffffffffffffffffff",
         "ERROR: Trace mask \"+ffffffffffffffffffff\" is wider than 32 bits\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.cmd), QTRACE_FAILED) << c.cmd;
        EXPECT_EQ(gOut, c.out) << c.cmd;
    }
    EXPECT_EQ(Run("debug"), QTRACE_FAILED);
    EXPECT_EQ(gOut, "");
    // An unknown capability is reported and the command goes on.
    EXPECT_EQ(Run("trmask nms =1 foo"), 0);
    EXPECT_EQ(gOut, "ERROR: Unsupported trace capability\nOK!\n");
}

TEST_F(TraceCommand, HelpHasEightLines) {
    ASSERT_EQ(Run("?"), 0);
    EXPECT_EQ(gOut.rfind("\nTrace Masks (<mod>=ModuleType", 0), 0u);
    int lines = 0;
    for (char ch : gOut)
        lines += ch == '\n';
    EXPECT_EQ(lines, 9);  // the first line starts with a newline of its own
}

TEST_F(TraceCommand, DuplicateRegistrationIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(trace_register_array(&NmsMask.hdr, 0), QTRACE_FAILED);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Duplicate trace array registered for module NMS, context Global"),
              std::string::npos)
        << err;
}

TEST_F(TraceCommand, DefaultFileSetsMasksBeforeTheArrayIsRegistered) {
    char dir[] = "/tmp/trace_file_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/comm_default.trc";
    std::ofstream(file) << "# comm flags on from the start\n\ntrmask comm =3\nbogus line\n";
    testing::internal::CaptureStderr();
    trace_init(file.c_str());
    trace_register_array(&CommGlobalMask.hdr, 0);
    trace_init((std::string(dir) + "/missing.trc").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(mtrflag(&UcommTrFlag, 0));
    EXPECT_TRUE(mtrflag(&UcommDetailTrFlag, 0));
    EXPECT_NE(err.find("**Warning** DBG: Invalid syntax on trace file line 4"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Can't open trace file " + std::string(dir) + "/missing.trc: No such file"),
              std::string::npos)
        << err;
    unlink(file.c_str());
    rmdir(dir);
}

// A trace file's lines are read whole: the tail of a long comment is no command, and a
// command line past the limit is refused once.
TEST_F(TraceCommand, DefaultFileReadsWholeLines) {
    char dir[] = "/tmp/trace_lines_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/nms_default.trc";
    std::ofstream(file) << "#" << std::string(126, 'x') << "trmask nms =00000002\n"
                        << "trmask nms =" << std::string(70000, '0') << "4\n"
                        << "trmask nms +1\n";
    NmsMask.mask[0] = 0;
    testing::internal::CaptureStderr();
    trace_init(file.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(NmsMask.mask[0], 0x1u);
    size_t told = 0;
    for (size_t p = 0; (p = err.find("**Warning** DBG:", p)) != std::string::npos; ++p)
        ++told;
    EXPECT_EQ(told, 1u) << err;
    EXPECT_NE(err.find("Trace file line 2 is longer than 127 bytes"), std::string::npos) << err;
    unlink(file.c_str());
    rmdir(dir);
}

// A comm process without its trace file, and one whose mask is registered already, say so
// on standard error.
TEST_F(TraceCommand, CommInitPrintsEachFailure) {
    char dir[] = "/tmp/trace_comm_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    testing::internal::CaptureStderr();
    comm_qtrace_init();
    EXPECT_NE(comm_qtrace_init(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(cwd), 0);
    rmdir(dir);
    EXPECT_NE(err.find("ERROR: trace_init() returned 2 while initializing a Comm process.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("ERROR: trace_register_array() for the comm global mask returned -131071 while "
                 "initializing a comm process.\n"),
        std::string::npos)
        << err;
}

}  // namespace
