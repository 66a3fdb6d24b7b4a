// Messages that peerd sends.
#include "peer_message.h"

#include <cstring>

#include "field_text.h"
#include "op_text.h"
#include "peer_words.h"

namespace Quor::Peers {

namespace {

std::string Substitute(const std::string& value, int ap) {
    std::string out = value;
    for (size_t at; (at = out.find("$ap")) != std::string::npos;) {
        out.replace(at, 3, std::to_string(ap));
    }
    return out;
}

// One record from FIELD=VALUE words into rec (sized for the class).
std::string ParseRecord(const std::vector<std::string>& words, size_t from, const MessageSpec& spec,
                        std::vector<uint8_t>& rec, std::deque<std::string>& texts, int ap) {
    rec.assign(spec.cls->recordSize, 0);
    uint64_t bits = 0;
    std::optional<uint64_t> mask;
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        size_t eq = w.find('=');
        if (eq == std::string::npos) {
            return "expected FIELD=VALUE, got " + w;
        }
        std::string name = w.substr(0, eq), value = Substitute(w.substr(eq + 1), ap);
        const Nms::FieldInfo* f = Nms::FindField(*spec.cls, name);
        if (f == nullptr && name == "mask") {
            long long m;
            if (!ParseInt(value, 0, INT64_MAX, m)) {
                return "bad mask " + value;
            }
            mask = static_cast<uint64_t>(m);
            continue;
        }
        if (f == nullptr) {
            return std::string("class ") + spec.cls->recordName + " has no field " + name;
        }
        std::string err = NmsMsg::ParseField(*f, rec.data(), value, texts, Nms::EnumNumbers::Any);
        if (!err.empty()) {
            return name + ": " + err;
        }
        bits |= f->mask;
    }
    uint64_t m = mask ? *mask : bits;
    std::memcpy(rec.data(), &m, sizeof m);
    return "";
}

}  // namespace

std::string ParseRecordWords(const std::vector<std::string>& words, size_t from,
                             MessageSpec& spec) {
    if (spec.cls == nullptr) {
        return "records need a class with records (the rule or the message names none)";
    }
    std::vector<uint8_t> rec;
    std::string err = ParseRecord(words, from, spec, rec, *spec.texts, 0);
    if (!err.empty()) {
        return err;
    }
    for (size_t i = from; i < words.size(); ++i) {
        if (words[i].find("$ap") != std::string::npos) {
            spec.templates.emplace_back(
                spec.records.size(),
                std::vector<std::string>(words.begin() + static_cast<long>(from), words.end()));
            break;
        }
    }
    spec.records.push_back(std::move(rec));
    return "";
}

std::string ParseMessageWords(const std::vector<std::string>& words, size_t from,
                              MessageSpec& spec) {
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& key = words[i];
        if (key == "record") {
            size_t j = i + 1;
            while (j < words.size() && words[j] != "record") {
                ++j;
            }
            std::vector<std::string> group(words.begin() + static_cast<long>(i) + 1,
                                           words.begin() + static_cast<long>(j));
            std::string err = ParseRecordWords(group, 0, spec);
            if (!err.empty()) {
                return err;
            }
            i = j - 1;
            continue;
        }
        if (i + 1 >= words.size()) {
            return key + " needs a value";
        }
        std::string value = words[++i];
        long long v = 0;
        if (key == "op") {
            uint32_t op;
            if (!NmsMsg::ParseOperation(value, op)) {
                return "unknown operation " + value;
            }
            spec.op = op;
        } else if (key == "status") {
            uint32_t st;
            if (!NmsMsg::ParseStatus(value, st)) {
                return "unknown status " + value;
            }
            spec.status = st;
        } else if (key == "error") {
            spec.error = value;
        } else if (key == "delay") {
            if (!ParseInt(value, 0, 3600000, v)) {
                return "bad delay " + value;
            }
            spec.delayMs = static_cast<uint32_t>(v);
        } else {
            struct Opt {
                const char* name;
                std::optional<uint32_t> MessageSpec::*field;
                long long lo, hi;
            };
            static const Opt kOpts[] = {
                {"more", &MessageSpec::more, 0, 65535},
                {"session", &MessageSpec::session, 0, 65535},
                {"transaction", &MessageSpec::transaction, 0, 65535},
                {"instance", &MessageSpec::instance, 0, 65535},
                {"nodetype", &MessageSpec::nodeType, -32768, 32767},
                {"nodenum", &MessageSpec::nodeNumber, 0, 65535},
                {"handle", &MessageSpec::handle, 0, UINT32_MAX},
                {"state", &MessageSpec::state, -32768, 32767},
                {"start", &MessageSpec::start, 0, UINT32_MAX},
                {"end", &MessageSpec::end, 0, UINT32_MAX},
                {"total", &MessageSpec::total, 0, UINT32_MAX},
                {"version", &MessageSpec::version, 1, 65535},
            };
            const Opt* opt = nullptr;
            for (const Opt& o : kOpts) {
                if (key == o.name) {
                    opt = &o;
                }
            }
            if (opt == nullptr) {
                return "unknown word " + key;
            }
            if (!ParseInt(value, opt->lo, opt->hi, v)) {
                return "bad value for " + key + ": " + value;
            }
            spec.*(opt->field) = static_cast<uint32_t>(v);
        }
    }
    return "";
}

bool EncodeMessage(const MessageSpec& spec, const _nms_message_header_t* request, bool lastOfSeries,
                   std::string& out, std::string& err, int ap) {
    if (spec.raw) {
        out = spec.rawBytes;
        return true;
    }
    _nms_message_header_t hdr;
    if (request != nullptr) {
        hdr = *request;
        hdr.m_OperationType =
            static_cast<_NmsOperationType_t>(nms_swap_operation_type(request->m_OperationType));
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.pm_ErrorDescr = nullptr;
        hdr.m_HeaderSize = 0;
    } else {
        if (spec.cls == nullptr && !spec.classType) {
            err = "no class";
            return false;
        }
        nms_msg_hdr_set(&hdr, 0, spec.cls ? spec.cls->classType : *spec.classType, 0);
    }
    if (spec.op)
        hdr.m_OperationType = static_cast<_NmsOperationType_t>(*spec.op);
    if (spec.status)
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(*spec.status);
    hdr.m_MoreFlag = static_cast<uint16_t>(spec.more ? *spec.more : (lastOfSeries ? 0 : 1));
    if (spec.session)
        hdr.m_SessionId = static_cast<uint16_t>(*spec.session);
    if (spec.transaction)
        hdr.m_TransactionId = static_cast<uint16_t>(*spec.transaction);
    if (spec.instance)
        hdr.m_Id.m_InstanceId = static_cast<uint16_t>(*spec.instance);
    if (spec.nodeType)
        hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(*spec.nodeType);
    if (spec.nodeNumber)
        hdr.m_Id.m_PlatformNumber = static_cast<uint16_t>(*spec.nodeNumber);
    if (spec.handle)
        hdr.m_GetNextHandle = *spec.handle;
    if (spec.state)
        hdr.m_TransactionState = static_cast<TransactionStateType_t>(*spec.state);
    if (spec.start)
        hdr.m_StartRecord = *spec.start;
    if (spec.end)
        hdr.m_EndRecord = *spec.end;
    if (spec.total)
        hdr.m_TotalRecords = *spec.total;
    if (spec.error)
        hdr.pm_ErrorDescr = spec.error->c_str();
    if (spec.version)
        hdr.m_Version = static_cast<uint16_t>(*spec.version);
    hdr.m_NumOfRecords = static_cast<uint32_t>(spec.records.size());
    if (spec.cls != nullptr) {
        hdr.m_Id.m_ClassType = static_cast<NmsClassType_t>(spec.cls->classType);
    }

    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    int ok;
    uint16_t version = hdr.m_Version;
    if (version < NMS_MSG_HDR_FIRST_NEW_VERSION) {
        // Peers of the old form are answered in the old form.
        _nms_old_message_header_t old;
        std::memcpy(&old, &hdr, sizeof old);
        old.pm_ErrorDescr = hdr.pm_ErrorDescr;
        ok = nms_old_msg_hdr_write(&buf, &old);
    } else {
        ok = nms_msg_hdr_write(&buf, &hdr);
        if (ok && version != NMS_MSG_HDR_VERSION) {
            // The writer always says 4101; another version is patched in for tests.
            buf.m_Data[16] = static_cast<uint8_t>(version);
            buf.m_Data[17] = static_cast<uint8_t>(version >> 8);
        }
    }
    std::vector<std::vector<uint8_t>> records = spec.records;
    std::deque<std::string> texts;  // of the records made for this message
    for (const auto& [index, words] : spec.templates) {
        err = ParseRecord(words, 0, spec, records[index], texts, ap);
        if (!err.empty()) {
            return false;
        }
    }
    for (const auto& rec : records) {
        ok = ok && spec.cls->write(&buf, rec.data());
    }
    if (!ok) {
        err = "the message does not fit in 1400 bytes";
        return false;
    }
    out.assign(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return true;
}

bool PatchedEcho(const uint8_t* data, size_t length,
                 const std::vector<std::pair<size_t, std::string>>& patches, std::string& out) {
    out.assign(reinterpret_cast<const char*>(data), length);
    for (const auto& [at, bytes] : patches) {
        if (at + bytes.size() > length) {
            return false;
        }
        out.replace(at, bytes.size(), bytes);
    }
    return true;
}

bool EchoMessage(const uint8_t* data, size_t length, uint32_t status, std::string& out) {
    if (length < 14) {
        return false;
    }
    auto le = [](uint32_t v, size_t width) {
        std::string b;
        for (size_t i = 0; i < width; ++i) {
            b += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        return b;
    };
    uint32_t op = 0;
    for (size_t i = 0; i < 4; ++i) {
        op |= static_cast<uint32_t>(data[4 + i]) << (8 * i);
    }
    return PatchedEcho(
        data, length, {{4, le(nms_swap_operation_type(op), 4)}, {8, le(status, 4)}, {12, le(0, 2)}},
        out);
}

std::string ParsePatches(const std::vector<std::string>& words, size_t from,
                         std::vector<std::pair<size_t, std::string>>& out, size_t* next) {
    size_t i = from;
    for (; i < words.size() && words[i] != "delay"; ++i) {
        size_t eq = words[i].find('=');
        long long at;
        std::string bytes;
        if (eq == std::string::npos || !ParseInt(words[i].substr(0, eq), 0, 65535, at) ||
            !ParseHexBytes(words[i].substr(eq + 1), bytes) || bytes.empty()) {
            return "bad OFFSET=HEX: " + words[i];
        }
        out.emplace_back(static_cast<size_t>(at), bytes);
    }
    if (out.empty()) {
        return "OFFSET=HEX needed";
    }
    *next = i;
    return "";
}

}  // namespace Quor::Peers
