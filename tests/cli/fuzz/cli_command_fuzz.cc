// Fuzz target: what a CLI front end sends to a daemon's CLI socket.  The first byte picks
// the form of the rest: a command line, split into words as kivcli splits it and sent
// as its command message, or raw bytes of the socket protocol.  Every message read is
// handled as the CLI server handles it: a command goes through the command lookup to
// its handler, here the generated table commands (new, set, get, del, ids with their
// "field = value" lists) of a table whose columns use cmdd's argument parsers (numbers,
// texts, choice words, on/off, addresses, netmasks, MACs, AP ids), and the console table.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClidColumns.h"
#include "ClidUtils.h"
#include "kivcli_words.h"
#include "util/CliCtlrContext.h"
#include "util/CliIpc.h"
#include "util/cli_core.h"

namespace {

struct Row {
    uint64_t mask;
    uint32_t num;
    uint8_t small;
    uint32_t ip;
    uint32_t netmask;
    uint8_t on;
    uint32_t choice;
    char name[33];
    uint8_t mac[6];
};

const ClidWord kWords[] = {{"low", 1, "Low"}, {"high", 2, "High"}, {nullptr, 0, nullptr}};
const ClidField kNum = CLID_FIELD(Row, num, 0, 1, 4094);
const ClidField kSmall = CLID_FIELD(Row, small, 1, 0, 200);
const ClidField kIp = CLID_FIELD(Row, ip, 2);
const ClidField kMask = CLID_FIELD(Row, netmask, 3);
const ClidField kOn = CLID_FIELD(Row, on, 4);
const ClidField kChoice = CLID_FIELD(Row, choice, 5, 0, 0, kWords, "Error: Bad level %s.\n");
const ClidField kName = CLID_FIELD(Row, name, 6, 1, 32);

int ParseMac(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    return ClidParseMac(ctx, static_cast<Row*>(row)->mac, value, true);
}

// Rows live only for the command: the id must read as an AP id (number or serial).
int Prep(_cli_context_t* ctx, void** row, char** ids) {
    if (ids != nullptr && ids[0] != nullptr) {
        _mib_ats_entry_t key{};
        if (ClidParseApId(ctx, &key, ids[0]) != 0)
            return QRET_FAILED;
    }
    *row = new Row{};
    return 0;
}
int Done(_cli_context_t*, void**, char**) {
    return 0;
}
int Get(_cli_context_t* ctx, void** row, char** ids) {
    return Prep(ctx, row, ids);
}
int Release(_cli_context_t*, void** row, char**, cli_table_t*) {
    delete static_cast<Row*>(*row);
    *row = nullptr;
    return 0;
}

cli_column_t g_cols[] = {
    {"id", nullptr, "AP", nullptr, nullptr, 1, nullptr, nullptr, 1, nullptr},
    {"num", "n", "Number", nullptr, nullptr, 1, ClidColUInt<kNum>, ClidColUInt<kNum>, 1,
     ClidShowUInt<kNum>},
    {"small", nullptr, "Small", nullptr, "5", 1, ClidColUInt8<kSmall>, ClidColUInt8<kSmall>, 1,
     nullptr},
    {"ip", nullptr, "Address", nullptr, nullptr, 1, ClidColAddr<kIp, ClidParseIpNet>,
     ClidColAddr<kIp, ClidParseIpHost>, 1, ClidShowIp<kIp>},
    {"mask", nullptr, "Netmask", nullptr, nullptr, 1, ClidColAddr<kMask, ClidParseNetmaskNet>,
     ClidColAddr<kMask, ClidParseNetmaskHost>, 1, nullptr},
    {"on", nullptr, "Enabled", nullptr, "off", 1, ClidColOnOff<kOn>, ClidColOnOff<kOn>, 1, nullptr},
    {"level", nullptr, "Level", nullptr, nullptr, 1, ClidColChoice<kChoice>, ClidColChoice<kChoice>,
     1, ClidShowChoice<kChoice>},
    {"name", nullptr, "Name", nullptr, nullptr, 3, ClidColText<kName>, ClidColText<kName>, 1,
     nullptr},
    {"mac", nullptr, "MAC", nullptr, nullptr, 1, ParseMac, ParseMac, 1, nullptr},
};

cli_table_t MakeTable() {
    cli_table_t t = {};
    t.name = "rows";
    t.alias = "r";
    t.has_many = 1;
    t.num_ids = 1;
    t.short_help = "Rows.";
    t.new_auth = t.del_auth = t.ids_auth = t.set_auth = t.get_auth = 1;
    t.new_prep = Prep;
    t.new_func = Done;
    t.del_func = Done;
    t.set_prep = Prep;
    t.set_func = Done;
    t.get_func = Get;
    t.release = Release;
    t.num_cols = sizeof g_cols / sizeof g_cols[0];
    t.cols = g_cols;
    return t;
}
cli_table_t g_table = MakeTable();

bool WriteAll(int fd, const void* bytes, size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads and handles messages until the bytes end or one is refused.
void Serve(int sock, uint32_t auth) {
    Quor::CliCtlrContext ctlr;
    _cli_context_t ctx{};
    ctx.auth = auth;
    ctx.columns = 80;
    ctx.rows = 24;
    ctx.radix = 10;
    ctx.style = CLI_STYLE_CONSOLE;
    ctx.ctlr = &ctlr;
    for (int n = 0; n < 16; ++n) {
        Quor::CliMessage* msg = nullptr;
        try {
            msg = Quor::CliMessage::RecvMessage(sock);
        } catch (...) {
            break;
        }
        if (msg->MsgType() == Quor::CliMsgCommand)
            Quor::ProcessCliCmd(&ctx, static_cast<Quor::CliCommand*>(msg));
        delete msg;
        while (Quor::CliMessage* out = ctlr.MsgQGet())
            delete out;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cli_register_table(&g_table);
    cli_register_table(&console_table);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fd) != 0)
        return 0;
    uint32_t auth = data[0] & 3;
    bool sent;
    if (data[0] & 4) {
        sent = WriteAll(fd[0], data + 1, size - 1);
    } else {
        std::vector<std::string> words;
        std::string error;
        std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
        sent = Kivcli::SplitWords(line, &words, &error) && !words.empty();
        if (sent) {
            std::string block;
            for (const std::string& w : words)
                block.append(w.c_str(), w.size() + 1);
            std::vector<char*> argv;
            for (size_t off = 0; off < block.size(); off += strlen(&block[off]) + 1)
                argv.push_back(&block[off]);
            argv.push_back(nullptr);
            Quor::CliCommand cmd;
            cmd.Set(static_cast<int>(argv.size() - 1), argv.data());
            try {
                Quor::CliMessage::SendMessage(fd[0], &cmd);
            } catch (...) {
                sent = false;
            }
        }
    }
    shutdown(fd[0], SHUT_WR);
    if (sent)
        Serve(fd[1], auth);
    close(fd[0]);
    close(fd[1]);
    return 0;
}
