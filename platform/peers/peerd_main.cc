// peerd: plays the daemons and APs beside the system for tests and the demo.
//
//   peerd [--name NAME] [--log FILE] [--log-limit BYTES] [--control PATH] [--script FILE]...
//         [-c COMMAND]...
//
// Runs the script files and -c commands in the order given, listens on the control
// socket (default /var/run/NAME.ctl), writes its pid to /var/run/NAME.pid once ready, and
// serves until "quit", SIGTERM or SIGINT.  Every message received is one JSON line in the
// log (default /var/log/NAME.jsonl): {"time", "peer", "at", "from", "len", then "header"
// and "records" decoded through the class registry, or "raw" in hex for messages without
// a management header, then "rule" (a rule matched) and "replies" (how many were queued)}.
// NAME defaults to "peerd"; all default paths go through the root prefix.  With
// --log-limit, a log about to grow past BYTES is renamed FILE.1 (replacing the one before)
// and begun again: a long-running fleet keeps its latest messages in at most twice BYTES.
//
// Commands (script lines and control-socket lines alike; "#" begins a comment, "..."
// quotes a word with blanks; the control socket answers "ok [TEXT]" or "error TEXT"):
//
//   mailbox MBX [NAME] [raw] [rcvbuf=BYTES]
//                            play a daemon on mailbox MBX of this node (NAME in the log;
//                            raw: every message there is taken as raw bytes, for layouts
//                            that could pass for a management header; rcvbuf: the receive
//                            buffer asked for, else a large one)
//   close MBX                stop playing it
//   on WHERE CLASS OP        begin a rule: WHERE a mailbox, "ap" (every simulated AP),
//                            "ap:ID" or "*"; CLASS a record name or number, "*", or "raw"
//                            (messages without management header); OP a name or number or
//                            "*".  The rule added last among those that match answers.
//   reply [OPTIONS] [record FIELD=VALUE...]...
//                            add a reply to the rule: the request's header with the
//                            response operation (nms_swap_operation_type), status SUCCESS
//                            and the records given; OPTIONS: status S, more M (default 1
//                            on every reply but the rule's last), op OP, delay MS (after
//                            the reply before), error TEXT, session N, transaction N,
//                            instance N, nodetype N, nodenum N, handle N, state N, start N,
//                            end N, total N, version V (below 26: the old header form;
//                            requests of the old form are answered in it anyway)
//   record [mask=M] FIELD=VALUE...   add a record to the rule's last reply ("$ap" in a
//                            value: the answering AP's transport node id, 0 on a mailbox)
//   reply echo [status S] [delay MS]
//                            add a reply that is the received message itself (also on a
//                            raw mailbox), with the response operation, status S (default
//                            0) and more flag 0
//   raw HEX [delay MS]       add a reply of these bytes as they are
//   rawecho OFF=HEX... [delay MS]
//                            add a reply that is the received message with these bytes put
//                            at their offsets ("20=0100": bytes 20 and 21 become 01 00)
//   match OFF=HEX...         the rule answers only messages that hold these bytes at these
//                            offsets
//   silent                   the rule answers nothing (it still logs)
//   once                     the rule answers one message, then goes
//   clear                    drop every rule
//   send FROM NODE:INST:MBX CLASS OP [OPTIONS] [record ...]...
//                            send a management message from mailbox FROM (opened if need
//                            be): notifications, station reports, handshakes
//   sendraw FROM NODE:INST:MBX HEX
//   discovery KIND NODETYPE NODEID [bound ID] [from MBX] [to NODE:INST:MBX] [KEY=VALUE]...
//                            a discovery update (KIND add, delete, modify, sync or a
//                            number) from mailbox 33 to 0:0:29 unless told otherwise;
//                            the nodes reported are kept (a DELETE forgets one) for the
//                            discovery role
//   discovery role [watch PERIOD_MS] [misses N]
//                            play the discovery service (mailboxes 38 and 33): the agent's
//                            start-up handshake at 38 is answered with an ADD of every node
//                            kept (the controller first), the audit's update request at 33
//                            with a SYNC of each (the controller last); with watch, each AP
//                            kept is asked for its entry (ats_entry GET to mailbox 28) every
//                            PERIOD_MS, an AP that has not answered N probes (3 unless
//                            given) is reported lost (DELETE), and one that answers again is
//                            reported again (ADD); the answers to the probes are not logged
//   ap add FIRST [COUNT]     simulate APs with transport node ids FIRST..FIRST+COUNT-1
//   ap remove FIRST [COUNT]
//   ap listen [ADDR:]PORT    the fleet's UDP transport socket (the transport uses 5000)
//   ap ether IFNAME          the fleet's Ethernet transport (frame type 0x4001) on IFNAME
//   ap controller ADDR[:PORT]  where APs send (over UDP) before they have heard from a
//                            controller; afterwards each AP answers where it heard from
//   ap send ID NODE:INST:MBX CLASS OP [OPTIONS] [record ...]...   send from AP ID's mailbox 28
//   stats                    ok received N answered N sent N send_errors N pending N rules
//                            N aps N port N mailboxes LIST
//   ping                     ok pong
//   quit                     end after the replies still waiting have gone
//
// Replies (and delayed sends) to a mailbox of this node go, in order, only as the reader's
// queue has room for them, as the agent's answers do; a reader that takes nothing for 5 s
// gets the rest at once (its queue refuses what it cannot hold), and peerd says so on
// its standard error.  "pending" counts the replies that wait, for either reason.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "peerd.h"
#include "util/quor_root.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: peerd [--name NAME] [--log FILE] [--log-limit BYTES] [--control PATH] "
                 "[--script FILE]... [-c COMMAND]...\n");
    return 2;
}

void MakeDirs(const std::string& file) {
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        mkdir(file.substr(0, at).c_str(), 0755);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = "peerd", log, control;
    uint64_t logLimit = 0;
    std::vector<std::pair<bool, std::string>> steps;  // (is a script, text)
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        std::string v = argv[++i];
        if (a == "--name") {
            name = v;
        } else if (a == "--log") {
            log = v;
        } else if (a == "--log-limit") {
            long long bytes;
            if (!Quor::Peers::ParseInt(v, 1, LLONG_MAX, bytes)) {
                return Usage();
            }
            logLimit = static_cast<uint64_t>(bytes);
        } else if (a == "--control") {
            control = v;
        } else if (a == "--script") {
            steps.emplace_back(true, v);
        } else if (a == "-c") {
            steps.emplace_back(false, v);
        } else {
            return Usage();
        }
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        std::fprintf(stderr, "peerd: bad name %s\n", name.c_str());
        return 2;
    }
    if (log.empty()) {
        log = Quor::QuorPath("/var/log/" + name + ".jsonl");
    }
    if (control.empty()) {
        control = Quor::QuorPath("/var/run/" + name + ".ctl");
    }
    std::string pidFile = Quor::QuorPath("/var/run/" + name + ".pid");
    MakeDirs(log);
    MakeDirs(control);
    MakeDirs(pidFile);

    Quor::Peers::Peerd peerd(name);
    std::string err = peerd.OpenLog(log, logLimit);
    for (size_t i = 0; err.empty() && i < steps.size(); ++i) {
        if (steps[i].first) {
            err = peerd.RunScript(steps[i].second);
        } else {
            std::string answer = peerd.Execute(steps[i].second);
            if (answer.rfind("error", 0) == 0) {
                err = "-c " + steps[i].second + ": " + answer;
            }
        }
    }
    if (err.empty()) {
        err = peerd.OpenControl(control);
    }
    if (!err.empty()) {
        std::fprintf(stderr, "peerd: %s\n", err.c_str());
        return 1;
    }
    FILE* pid = std::fopen((pidFile + ".tmp").c_str(), "w");
    if (pid == nullptr || std::fprintf(pid, "%d\n", getpid()) < 0 || std::fclose(pid) != 0 ||
        rename((pidFile + ".tmp").c_str(), pidFile.c_str()) != 0) {
        std::fprintf(stderr, "peerd: cannot write %s: %s\n", pidFile.c_str(), std::strerror(errno));
        return 1;
    }
    int rc = peerd.Run();
    unlink(pidFile.c_str());
    return rc;
}
