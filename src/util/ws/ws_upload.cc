// File uploads: the request reader hands the Content-Type line to setContentType, which
// finds the uploaded file's bytes inside the buffered multipart body; do_Upload writes
// them into one of the custom captive-portal folders below the context's base folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/atomic_file.h"
#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr char kPattern[] = "%*[cC]ontent-%*[tT]ype%c%*[ ]%127[^;];%*[ \r\n]boundary=%127s";

// The folders an upload may write to: the custom captive-portal page set.
constexpr const char* kFolders[] = {"html.vpn.custom", "Images.vpn.custom", "Styles.vpn.custom",
                                    "Jscript.vpn.custom", "cgi-bin.vpn.custom"};
constexpr char kScripts[] = "cgi-bin.vpn.custom";

int ReadLine(const char* line, char* type, char* boundary) {
    char colon = 0;
    if (line == nullptr)
        return 0;
    int n = sscanf(line, kPattern, &colon, type, boundary);
    return (n == 2 || n == 3) && colon == ':' ? n : 0;
}

bool KnownFolder(const char* dir) {
    for (const char* f : kFolders)
        if (strcmp(dir, f) == 0)
            return true;
    return false;
}

void ErrorReport(ServerThread* st, CGI_T* row, const std::string& text) {
    if (st->lh == nullptr)
        st->lh = NewTable();
    lhInsert(st->lh, "default", "xml_mod", "wnc_vars");
    std::string doc = "<Form name=\"wnc_vars\"><Body status=\"4\" statusdescription=\"" +
                      XmlEscape(text) + "\"/></Form>";
    if (!do_ErrorReport(st, row, doc.c_str()) && !st->answered)
        SimpleAnswer(st, 200, "OK", ResultPage(text.c_str()));
}

// Writes the file whole (a folder of the table, a plain file name, never through a link);
// scripts get line feeds for line ends.
bool WriteUpload(const std::string& folder, const char* file, bool scripts, const char* data,
                 int length) {
    struct stat sb {};
    if (lstat(folder.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        return false;
    std::string path = folder + "/" + file;
    if (lstat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode))
        return false;
    std::string text(data, static_cast<size_t>(length));
    if (scripts) {
        std::string lf;
        lf.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lf += text[i];
        text.swap(lf);
    }
    // A temporary file renamed over the target: a failed write leaves nothing half done.
    return WriteFileAtomic(path, text, 0644);
}

}  // namespace

int setContentType(ServerThread* st, int ix) {
    char type[128] = {0}, boundary[128] = {0};
    int n = ReadLine(HeaderLine(st, ix), type, boundary);
    if (n == 0)
        return 0;
    st->ctype_ix = ix;
    if (n != 3 || st->cgibin || strcmp(type, "multipart/form-data") != 0)
        return 1;
    const char* body = st->data + 4;
    const char* end = body + st->cnt_lgth;
    const char* limit = st->data + st->cnt_lgth - 4;
    const char* bufEnd = st->buf + st->text->size();
    const char* file = nullptr;
    if (st->cnt_lgth > 8 && end <= bufEnd)
        file = static_cast<const char*>(
            memmem(body, static_cast<size_t>(limit - body), "filename=\"", 10));
    const char* start = file != nullptr
                            ? static_cast<const char*>(
                                  memmem(file, static_cast<size_t>(limit - file), "\r\n\r\n", 4))
                            : nullptr;
    if (start == nullptr) {
        st->ctype_ix = -1;
        return 1;
    }
    st->updata = const_cast<char*>(start + 4);
    long left = static_cast<long>(end - st->updata) - static_cast<long>(strlen(boundary)) - 8;
    st->upcnt_lgth = left > 0 ? static_cast<int>(left) : 0;
    return 1;
}

int getMultipart(ServerThread* st) {
    if (st->ctype_ix == -1)
        return 0;
    char type[128] = {0}, boundary[128] = {0};
    return ReadLine(HeaderLine(st, st->ctype_ix), type, boundary) != 0 ? 1 : 0;
}

int do_Upload(ServerThread* st, CGI_T* row) {
    if (!SameOrigin(st)) {
        SimpleAnswer(st, 403, "Forbidden", ResultPage("Request refused: not from this server."));
        WS_ERROR("do_Upload: error=%d.", 9);
        return 1;
    }
    if (!processLevels(st, "file_upload", "update", nullptr, 0)) {
        WS_ERROR("do_Upload: error=%d.", 10);
        return 1;
    }
    if (!getMultipart(st) || st->updata == nullptr) {
        ErrorReport(st, row, "Import File Failed!\\n\\nFile size is larger than the Limit of 50K");
        WS_ERROR("do_Upload: error=%d.", 8);
        return 1;
    }
    const char* dir = Field(st, "dir");
    const char* file = Field(st, "file");
    // The captive-portal folders lie below the vpn base folder (loginconf.pl, html.vpnlink).
    const char* base = ConfString(lh_def, "vpn", "BASEDIR");
    bool ok = false;
    if (dir == nullptr || file == nullptr || base == nullptr) {
        WS_ERROR("do_Upload: error=%d.", 1);
    } else if (!KnownFolder(dir) || !SafeName(file) || strlen(base) > 100) {
        WS_ERROR("do_Upload: error=%d.", 3);
    } else if (st->upcnt_lgth == 0) {
        ErrorReport(st, row, "File does not exist or is empty!");
        WS_ERROR("do_Upload: error=%d.", 2);
        return 1;
    } else if (!WriteUpload(QuorPath(std::string(base) + "/" + dir), file,
                            strcmp(dir, kScripts) == 0, st->updata, st->upcnt_lgth)) {
        WS_ERROR("do_Upload: error=%d.", 3);
    } else {
        ok = true;
    }
    if (SimpleAnswer(st, 200, "OK",
                     ResultPage(ok ? "File has been Imported!" : "Import File Failed!")) < 1)
        WS_ERROR("do_Upload: error=%d.", 7);
    return 1;
}

}  // namespace Quor::Ws
