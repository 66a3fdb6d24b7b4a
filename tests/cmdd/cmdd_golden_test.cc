// Golden transcripts of the CLI daemon: each scenario folder holds peerd's rules
// ("script"), the lines typed through kivcli ("input": "LEVEL[/STYLE] command") and the
// expected transcript ("expected"), which lists every command with its output and exit
// status and then the requests the peers received (with the record fields named in the
// optional file "fields").  Script lines "file PATH" and "dir PATH" make an empty file or
// a folder under the node's root; "file PATH TEXT" writes TEXT into the file (with "\n"
// for a line end and "\t" for a tab).  The files named in the optional file "files" (paths
// under the node's root) are shown after the requests.  CMDD_GOLDEN_REGEN=1 rewrites the
// expected files instead of comparing.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "../harness/agent_fixture.h"
#include "cmdd_fixture.h"

namespace QuorTest {
namespace {

std::vector<std::string> Folders(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

void MakeParents(const std::string& path) {
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        mkdir(path.substr(0, p).c_str(), 0755);
}

// One request as the transcript shows it: where it went, operation, class, platform, the
// field mask of its first record and the record fields the scenario names.
std::string Summary(const std::string& line, const std::vector<std::string>& fields) {
    auto unquote = [](std::string t) {
        return t.size() >= 2 && t[0] == '"' ? t.substr(1, t.size() - 2) : t;
    };
    std::string rec = line.substr(std::min(line.size(), line.find("\"records\"")));
    std::string out = unquote(Field(line, "peer")) + " " + unquote(Field(line, "Operation")) + " " +
                      unquote(Field(line, "Class")) + " " + Field(line, "PlatformType") + "/" +
                      Field(line, "PlatformNumber");
    std::string mask = Field(rec, "FieldMask");
    if (!mask.empty()) {
        char hex[32];
        snprintf(hex, sizeof hex, " mask %#llx", std::stoull(mask));
        out += hex;
    }
    for (const std::string& f : fields)
        out += " " + f + "=" + Field(rec, f);
    return out;
}

// A script's file text: "\n" a line end, "\t" a tab, "\\" a backslash.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Transcript) {
    std::string dir = std::string(CMDD_SCENARIO_DIR) + "/" + GetParam();
    // Each scenario has a node of its own: what one leaves behind never reaches another.
    auto n = std::make_unique<CmddNode>();
    ASSERT_TRUE(n->Start(GetParam().rfind("agent/", 0) == 0 ? CmddNode::Mode::Agent
                                                            : CmddNode::Mode::Peers))
        << n->CmddOutput();
    std::istringstream script(ReadFile(dir + "/script"));
    for (std::string line; std::getline(script, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("file ", 0) == 0 || line.rfind("dir ", 0) == 0) {
            bool file = line[0] == 'f';
            std::string rest = Trim(line.substr(file ? 5 : 4));
            size_t blank = file ? rest.find(' ') : std::string::npos;
            std::string path = n->node.Path(rest.substr(0, blank));
            MakeParents(path + (file ? "" : "/"));
            if (file)
                std::ofstream(path)
                    << (blank == std::string::npos ? "" : Unescape(rest.substr(blank + 1)));
            continue;
        }
        ASSERT_EQ(n->Peer(line).substr(0, 2), "ok") << line;
    }
    size_t before = n->node.PeerLog("peerd").size();
    std::string transcript;
    std::istringstream input(ReadFile(dir + "/input"));
    for (std::string line; std::getline(input, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find(' ');
        std::string how = line.substr(0, blank), command = line.substr(blank + 1);
        std::string style;
        if (size_t slash = how.find('/'); slash != std::string::npos) {
            style = how.substr(slash + 1);
            how.resize(slash);
        }
        int status = 0;
        std::string out = n->Kivcli(std::stoi(how), command, style, &status);
        transcript += "$ PRV_LVL=" + how + (style.empty() ? "" : " --style " + style) + " " +
                      command + "\n" + out;
        if (status != 0)
            transcript += "[exit " + std::to_string(status) + "]\n";
    }
    transcript += "--- received\n";
    std::vector<std::string> fields = Words(ReadFile(dir + "/fields"));
    std::vector<std::string> log = n->node.PeerLog("peerd");
    for (size_t i = before; i < log.size(); ++i)
        if (Field(log[i], "from").ends_with(":43\""))
            transcript += Summary(log[i], fields) + "\n";
    for (const std::string& f : Words(ReadFile(dir + "/files"))) {
        std::string path = n->node.Path(f);
        transcript += "--- file " + f + "\n" +
                      (access(path.c_str(), F_OK) == 0 ? ReadFile(path) : "(no file)\n");
    }
    if (getenv("CMDD_GOLDEN_REGEN")) {
        std::ofstream(dir + "/expected") << transcript;
        return;
    }
    EXPECT_EQ(transcript, ReadFile(dir + "/expected")) << "scenario " << GetParam();
}

std::vector<std::string> Scenarios() {
    std::vector<std::string> out;
    for (const char* mode : {"peers", "agent"})
        for (const std::string& s : Folders(std::string(CMDD_SCENARIO_DIR) + "/" + mode))
            out.push_back(std::string(mode) + "/" + s);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cmdd, Golden, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace QuorTest
