// ap_manager_bench's GET-ALL to a reader that pauses: the AP table listed to a reader of
// the default receive limit (a peerd of its own on mailbox 71, 1,536,000 bytes), once as it
// reads along and once stopped (SIGSTOP) for 1 s when half the rows have come.  The time
// per row of each (from the request to the answer's last message, as the reader logged
// it), their ratio, the ratio with the time the reader was held taken off the paused
// listing (target: at most 1.5 at the largest fleet: a listing of 10,000 rows takes a
// fraction of a second, so the pause alone is several times it) and the rows lost in the
// paused listing (target: 0).
#ifndef QUOR_BENCH_NODES2_PAUSED_LISTING_H
#define QUOR_BENCH_NODES2_PAUSED_LISTING_H

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../peerd_log.h"

namespace QuorBench {

struct PausedListingFigures {
    // ms per row: unpaused, paused, and paused less the time the reader was held
    std::vector<double> plain, paused, beyondPause;
    double lost = 0;  // rows lost over all paused listings
    int runs = 0;
};
inline std::map<int, PausedListingFigures>& PausedListings() {
    static std::map<int, PausedListingFigures> figures;
    return figures;
}

// The reader's answers logged after a point of its log: rows with status 0, and the time of
// the answer's last message (more flag 0; 0 until it came).
struct ReaderAnswers {
    size_t offset = 0, rows = 0;
    double lastAt = 0;
    void Skip(const std::string& path) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        offset = in ? static_cast<size_t>(in.tellg()) : 0;
        rows = 0;
        lastAt = 0;
    }
    void Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t begin = 0;
        for (size_t end; (end = fresh.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::string line = fresh.substr(begin, end - begin);
            if (line.find("\"Operation\": \"GET RESPONSE\"") == std::string::npos)
                continue;
            if (line.find("\"OpStatus\": 0,") != std::string::npos)
                ++rows;
            if (line.find("\"MoreFlag\": 0,") != std::string::npos)
                lastAt = std::atof(line.c_str() + std::strlen("{\"time\": "));
        }
        offset += begin;
    }
};

// One listing of rows rows to the reader, paused for 1 s halfway when pause is set: the ms
// per row (NAN without the last message), the rows that did not come and the seconds the
// reader was held before the last message came.
inline double ListToReader(QuorTest::Node& ctl, size_t rows, bool pause, int ms, double* lost,
                           double* held) {
    const std::string log = ctl.Path("/var/log/reader.jsonl");
    ReaderAnswers a;
    a.Skip(log);
    double t0 = WallNow();
    ctl.Peer("reader", "send 71 0:0:29 ats_entry get_all_request");
    double stopped = 0, resumed = 0;
    if (pause && QuorTest::WaitUntil(
                     [&] {
                         a.Read(log);
                         return a.rows >= rows / 2 || a.lastAt > 0;
                     },
                     ms)) {
        pid_t reader = ctl.Pid("reader");
        stopped = WallNow();
        kill(reader, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(reader, SIGCONT);
        resumed = WallNow();
    }
    bool ended = QuorTest::WaitUntil(
        [&] {
            a.Read(log);
            return a.lastAt > 0;
        },
        ms);
    *lost = static_cast<double>(rows - std::min(rows, a.rows));
    // A short listing may be over before the reader is stopped.
    *held = std::clamp(std::min(a.lastAt, resumed) - stopped, 0.0, resumed - stopped);
    return ended ? (a.lastAt - t0) * 1000.0 / static_cast<double>(rows) : NAN;
}

// Both listings of one run (the reader is started here).
inline void PausedListing(QuorTest::Node& ctl, int aps, int ms) {
    PausedListingFigures& f = PausedListings()[aps];
    ++f.runs;
    if (!ctl.StartPeerd("reader", "mailbox 71 xshell rcvbuf=768000\n")) {
        f.lost = NAN;
        return;
    }
    double lostPlain = 0, lostPaused = 0, held = 0, none = 0;
    f.plain.push_back(ListToReader(ctl, static_cast<size_t>(aps), false, ms, &lostPlain, &none));
    double paused = ListToReader(ctl, static_cast<size_t>(aps), true, ms, &lostPaused, &held);
    f.paused.push_back(paused);
    f.beyondPause.push_back(paused - held * 1000.0 / aps);
    f.lost += lostPaused;
}

inline void PausedListingSummary(Targets& t, const std::vector<int>& sizes) {
    const int largest = sizes.back();
    for (int n : sizes) {
        PausedListingFigures& f = PausedListings()[n];
        std::string at = " at " + std::to_string(n) + " APs";
        t.Report("GET-ALL to a reader of the default receive limit, per row" + at, Median(f.plain),
                 "ms");
        t.Report("GET-ALL to that reader paused for 1 s halfway, per row" + at, Median(f.paused),
                 "ms");
        t.Report("GET-ALL with the reader paused for 1 s, per row against unpaused" + at,
                 Median(f.paused) / Median(f.plain), "x");
        // The pause itself is the reader's: what is checked is the time the listing took
        // beyond it (the waiting for room, and the reader catching up).
        std::string what =
            "GET-ALL with the reader paused for 1 s, per row less the pause, against unpaused" + at;
        double ratio = Median(f.beyondPause) / Median(f.plain);
        if (n == largest)
            t.Check(what, ratio, Goal::kAtMost, 1.5, "x");
        else
            t.Report(what, ratio, "x");
        t.Check("answers lost to the paused reader" + at, f.runs == 0 ? NAN : f.lost, Goal::kAtMost,
                0);
    }
}

}  // namespace QuorBench

#endif
