// The demo the operator scenarios run against, with its wrappers as command-line
// placeholders, and one case of a table of cases: a command, what its output shows, its exit
// status, and where its change (or the lack of one) is read back.
#ifndef QUOR_TESTS_E2E_OPERATOR_DEMO_H
#define QUOR_TESTS_E2E_OPERATOR_DEMO_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "demo_runner.h"

namespace QuorTest {

// One read-back: a command line and a text its output comes to hold.
struct ReadBack {
    std::string what;
    std::string command;
    std::string holds;
};

struct Case {
    std::string name;
    std::string command;  // what the operator types
    std::string shows;    // a text its output holds ("" : the output is empty)
    int exit;
    std::vector<ReadBack> readBacks;
    std::vector<std::string> lacks = {};  // texts its output must not hold
    // A command run before the operator's; its output (never empty) stands for {BEFORE} in
    // the texts the read-backs hold: what the change must leave as it was.
    std::string before = "";
};

// Whether pred comes true within ms of the clock (a try may itself take a while).
template <class Pred>
bool WithinMs(Pred pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class OperatorDemo : public ::testing::Test {
  protected:
    // A demo of aps APs; browser: with the headless Chromium the {BROWSER} commands drive;
    // startMs: how long its start may take (a large fleet's takes longer).
    OperatorDemo(int aps, bool browser, int startMs = 90000)
        : demo_({"QUOR_DEMO_APS=" + std::to_string(aps)}),
          withBrowser_(browser),
          startMs_(startMs) {}

    void SetUp() override {
        ASSERT_TRUE(demo_.Started(startMs_)) << demo_.Output();
        std::string out = demo_.Output();
        size_t at = out.find("(operator demo, password ");
        ASSERT_NE(at, std::string::npos) << out;
        at += strlen("(operator demo, password ");
        password_ = out.substr(at, out.find(')', at) - at);
        // The operator's web session, as a browser opens it.
        int status = -1;
        Run("{CTL} curl -k -s -c {ROOT}/e2e.jar -b {ROOT}/e2e.jar https://127.0.0.1/ems/EMS.html",
            &status);
        ASSERT_NE(Run("{WEB} https://127.0.0.1/ems/Top.html", &status).find("demo (level 15)"),
                  std::string::npos);
        if (withBrowser_)
            StartBrowser();
    }
    void TearDown() override {
        if (browser_ <= 0)
            return;
        kill(-browser_, SIGTERM);
        WaitUntil([&] { return waitpid(browser_, nullptr, WNOHANG) == browser_; }, 10000);
        kill(-browser_, SIGKILL);
        waitpid(browser_, nullptr, WNOHANG);
    }

    // Headless Chromium inside the controller's namespaces, its DevTools port on the
    // controller's loopback, in a session of its own so that its processes end together.
    void StartBrowser() {
        const std::string& root = demo_.root();
        std::string profile = root + "/var/lib/chromium-profile", tmp = root + "/tmp";
        mkdir((root + "/var/lib").c_str(), 0755);
        mkdir(profile.c_str(), 0700);
        mkdir(tmp.c_str(), 01777);
        std::vector<std::string> args = {root + "/ctl",
                                         "env",
                                         "HOME=" + profile,
                                         "TMPDIR=" + tmp,
                                         "/usr/bin/chromium",
                                         "--headless=new",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-dev-shm-usage",
                                         "--ignore-certificate-errors",
                                         "--no-first-run",
                                         "--remote-debugging-port=9222",
                                         "--user-data-dir=" + profile,
                                         "about:blank"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = root + "/var/log/demo/chromium.out";
        browser_ = fork();
        if (browser_ == 0) {
            setsid();
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    std::string Expand(std::string line) const {
        const std::string& root = demo_.root();
        const std::pair<std::string, std::string> kWords[] = {
            {"{KIV}", "PRV_LVL=2 {CTL} kivcli -c"},
            {"{WEB}", "{CTL} curl -k -s -c {ROOT}/e2e.jar -b {ROOT}/e2e.jar -u demo:" + password_},
            {"{BROWSER}", "{CTL} /usr/bin/python3 " + SourceDir() +
                              "/tests/harness/devtools_client.py --port 9222 --timeout 60 "
                              "--user demo --password " +
                              password_},
            {"{XML}", root + "/xmlcli"},
            {"{DB}", "sqlite3 -cmd '.timeout 10000' " + root + "/opt/quor/db/quordb.dbs"},
            {"{LOGS}", root + "/opt/quor/var/log"},
            {"{APS}", root + "/node2/var/log/aps.jsonl"},
            {"{DISCOVERY}",
             "python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); "
             "s.connect(sys.argv[1]); s.sendall(sys.argv[2].encode() + b\"\\n\"); "
             "print(s.makefile().readline(), end=\"\")' " +
                 root + "/var/run/discovery.ctl"},
            {"{CTL}", root + "/ctl"},
            {"{ROOT}", root},
        };
        for (const auto& [word, text] : kWords)
            for (size_t at; (at = line.find(word)) != std::string::npos;)
                line.replace(at, word.size(), text);
        return line;
    }

    std::string Run(const std::string& line, int* status) const {
        return Shell(Expand(line), status);
    }

    // Runs one case: its command, what its output shows and lacks, its exit status, and
    // each read-back until it holds (bounded by the clock).
    void RunCase(const Case& c) const {
        SCOPED_TRACE(c.name);
        int status = -1;
        std::string before;
        if (!c.before.empty()) {
            before = Run(c.before, &status);
            EXPECT_NE(before, "") << Expand(c.before);
        }
        std::string out = Run(c.command, &status);
        EXPECT_EQ(status, c.exit) << out;
        if (c.shows.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.shows), std::string::npos) << out;
        for (const std::string& l : c.lacks)
            EXPECT_EQ(out.find(l), std::string::npos) << l << "\n" << out;
        for (ReadBack r : c.readBacks) {
            for (size_t at; (at = r.holds.find("{BEFORE}")) != std::string::npos;)
                r.holds.replace(at, 8, before);
            // Logs and the APs' records arrive a moment after the answer.
            std::string got;
            bool holds = WithinMs(
                [&] {
                    got = Run(r.command, &status);
                    return got.find(r.holds) != std::string::npos;
                },
                20000);
            EXPECT_TRUE(holds) << r.what << ": " << Expand(r.command) << "\n" << got;
        }
    }

    Demo demo_;
    bool withBrowser_;
    int startMs_;
    std::string password_;
    pid_t browser_ = -1;
};

}  // namespace QuorTest

#endif
