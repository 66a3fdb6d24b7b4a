// nmsmsg: management messages for people and tests.
//
//   nmsmsg encode CLASS --op OP [--status S] [--version V] [--mask M] [--field NAME=VALUE]...
//       prints the message (header and one record) as hex; the mask holds the bits of the
//       fields given unless --mask sets it; a version below 26 writes the old header
//   nmsmsg decode [HEX]
//       reads a message in hex (from the argument or standard input) and prints its
//       header and records as JSON
//   nmsmsg size CLASS
//       prints the wire size of a record whose texts and byte arrays are empty
//   nmsmsg text ENUM VALUE
//       prints the display text of a value of an enumeration (or of a rate set)
//   nmsmsg parse PARSER TEXT
//       prints what a parser (StringToOnOff, convertAbsTimeFromString, ...) makes of a text
//   nmsmsg request --from MBX --to NODE:INST:MBX CLASS --op OP ...
//       sends one request and prints its replies as JSON (nmsmsg_request.cc)
//
//   nmsmsg classes [CLASS] / nmsmsg enums [ENUM]
//       list the classes with their fields and types, the enumerations and their values
//
// Names are taken in any case and in the forms the JSON shows (names.h, op_text.h).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "field_text.h"
#include "listings.h"
#include "message_json.h"
#include "names.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "nmsmsg_request.h"
#include "op_text.h"
#include "value_commands.h"

namespace {

using Quor::Nms::ClassInfo;
using Quor::Nms::FieldInfo;

int Usage() {
    std::fputs(
        "usage: nmsmsg encode CLASS --op OP [--status S] [--version V] [--mask M]\n"
        "                     [--field NAME=VALUE]...\n"
        "       nmsmsg decode [HEX]\n"
        "       nmsmsg size CLASS\n"
        "       nmsmsg text ENUM VALUE\n"
        "       nmsmsg parse PARSER TEXT\n"
        "       nmsmsg request --from MBX --to NODE:INST:MBX CLASS --op OP [--status S]\n"
        "                      [--instance I] [--session N] [--transaction N] [--mask M]\n"
        "                      [--field NAME=VALUE]... [--window START END] [--records N]\n"
        "                      [--timeout MS]\n"
        "       nmsmsg classes [CLASS]\n"
        "       nmsmsg enums [ENUM]\n"
        "encode prints the message in hex; decode prints it as JSON; size the wire size of an\n"
        "empty record; text an enumeration value's display text; parse what a parser makes of\n"
        "a text; request sends one request and prints each reply as a JSON line (exit 3 when\n"
        "none comes within MS, 5000 by default); classes lists the classes with their fields\n"
        "and types; enums the enumerations (NmsOperationType_t and NmsOperationStatus_t\n"
        "for OP and S among them), or one's values.\n"
        "CLASS is a number, a record name (vlan), an enumerator (NMS_CLASS_TYPE_VLAN) or the\n"
        "name the JSON shows (\"VLAN\"); OP and S a number, an enumerator with or without its\n"
        "prefix (get_all_request) or the JSON's text (\"GET ALL REQUEST\"); NAME a field as\n"
        "the JSON shows it (m_ may lead); an enumeration field's VALUE a number or a name.\n"
        "Names match in any case, with '_', '-' or ' ' between words. --mask sets the field\n"
        "mask (default: the bits of the fields given); --version below 26 writes the old\n"
        "header; --window sets a GET-ALL's start and end records; --records the header's\n"
        "record count, whatever the message holds.\n",
        stderr);
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "nmsmsg: %s\n", text.c_str());
    return 1;
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 0);
    return *end == 0 && out <= max;
}

const ClassInfo* ClassArg(const std::string& text) {
    const ClassInfo* cls = Quor::NmsMsg::FindClassByName(text);
    if (cls == nullptr) {
        std::fprintf(stderr, "nmsmsg: unknown class %s\n", text.c_str());
    }
    return cls;
}

int Encode(int argc, char** argv) {
    if (argc < 1) {
        return Usage();
    }
    const ClassInfo* cls = ClassArg(argv[0]);
    if (cls == nullptr) {
        return 1;
    }
    std::vector<uint8_t> rec(cls->recordSize, 0);
    std::deque<std::string> texts;
    uint64_t op = 0, status = 0, version = NMS_MSG_HDR_VERSION, mask = 0;
    bool haveOp = false, haveMask = false;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc) {
            return Fail("option " + opt + " needs a value");
        }
        std::string value = argv[++i];
        if (opt == "--op") {
            uint32_t op32;
            if (!Quor::NmsMsg::ParseOperation(value, op32)) {
                return Fail("unknown operation " + value);
            }
            op = op32;
            haveOp = true;
        } else if (opt == "--status") {
            uint32_t status32;
            if (!Quor::NmsMsg::ParseStatus(value, status32)) {
                return Fail("unknown status " + value);
            }
            status = status32;
        } else if (opt == "--version") {
            if (!ParseNumber(value, UINT16_MAX, version)) {
                return Fail("bad version " + value);
            }
        } else if (opt == "--mask") {
            if (!ParseNumber(value, UINT64_MAX, mask)) {
                return Fail("bad mask " + value);
            }
            haveMask = true;
        } else if (opt == "--field") {
            size_t eq = value.find('=');
            if (eq == std::string::npos) {
                return Fail("--field needs NAME=VALUE");
            }
            std::string name = value.substr(0, eq);
            const FieldInfo* f = Quor::NmsMsg::FindFieldByName(*cls, name);
            if (f == nullptr) {
                return Fail(std::string("class ") + cls->recordName + " has no field " + name);
            }
            std::string err = Quor::NmsMsg::ParseField(*f, rec.data(), value.substr(eq + 1), texts,
                                                       Quor::Nms::EnumNumbers::Any);
            if (!err.empty()) {
                return Fail(name + ": " + err);
            }
            if (!haveMask) {
                uint64_t m;
                std::memcpy(&m, rec.data(), sizeof m);
                m |= f->mask;
                std::memcpy(rec.data(), &m, sizeof m);
            }
        } else {
            return Usage();
        }
    }
    if (!haveOp) {
        return Fail("--op is required");
    }
    if (haveMask) {
        std::memcpy(rec.data(), &mask, sizeof mask);
    }
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    int ok;
    if (version < NMS_MSG_HDR_FIRST_NEW_VERSION) {
        _nms_old_message_header_t hdr;
        nms_msg_old_hdr_set(&hdr, static_cast<uint32_t>(op), cls->classType, 0);
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(status);
        hdr.m_NumOfRecords = 1;
        ok = nms_old_msg_hdr_write(&buf, &hdr);
    } else {
        _nms_message_header_t hdr;
        nms_msg_hdr_set(&hdr, static_cast<uint32_t>(op), cls->classType, 0);
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(status);
        hdr.m_NumOfRecords = 1;
        ok = nms_msg_hdr_write(&buf, &hdr);
        if (version != NMS_MSG_HDR_VERSION) {
            // The current form always says 4101; another version is patched in for tests.
            buf.m_Data[16] = static_cast<uint8_t>(version);
            buf.m_Data[17] = static_cast<uint8_t>(version >> 8);
        }
    }
    if (!ok || !cls->write(&buf, rec.data())) {
        return Fail("the message does not fit in 1400 bytes");
    }
    for (uint32_t i = 0; i < NmsBufSize(&buf); ++i) {
        std::printf("%02x", buf.m_Data[i]);
    }
    std::printf("\n");
    return 0;
}

int Decode(int argc, char** argv) {
    std::string text;
    if (argc >= 1) {
        for (int i = 0; i < argc; ++i) {
            text += argv[i];
        }
    } else {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return Fail("input is not hex");
        }
        digits += c;
    }
    if (digits.size() % 2 != 0) {
        return Fail("odd number of hex digits");
    }
    if (digits.size() / 2 > NMS_BUFFER_SIZE) {
        return Fail("message longer than 1400 bytes");
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    std::string out = "{\"header\": " + Quor::NmsMsg::HeaderJson(hdr);
    const ClassInfo* cls = Quor::Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr) {
        out += ", \"records\": [], \"error\": \"unknown class\"}";
        std::printf("%s\n", out.c_str());
        return 1;
    }
    out += ", \"records\": " + Quor::NmsMsg::RecordsJson(&buf, hdr, *cls);
    std::printf("%s}\n", out.c_str());
    return 0;
}

int Size(int argc, char** argv) {
    if (argc != 1) {
        return Usage();
    }
    const ClassInfo* cls = ClassArg(argv[0]);
    if (cls == nullptr) {
        return 1;
    }
    std::printf("%u\n", cls->emptyWireSize);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    std::string cmd = argv[1];
    if (cmd == "encode") {
        return Encode(argc - 2, argv + 2);
    }
    if (cmd == "decode") {
        return Decode(argc - 2, argv + 2);
    }
    if (cmd == "size") {
        return Size(argc - 2, argv + 2);
    }
    if (cmd == "text") {
        return Quor::NmsMsg::TextCommand(argc - 2, argv + 2);
    }
    if (cmd == "parse") {
        return Quor::NmsMsg::ParseCommand(argc - 2, argv + 2);
    }
    if (cmd == "request") {
        return Quor::NmsMsg::Request(argc - 2, argv + 2);
    }
    if (cmd == "classes") {
        return Quor::NmsMsg::ClassesCommand(argc - 2, argv + 2);
    }
    if (cmd == "enums") {
        return Quor::NmsMsg::EnumsCommand(argc - 2, argv + 2);
    }
    return Usage();
}
