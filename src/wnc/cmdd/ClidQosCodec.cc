/* The qoscodec group: the rules that map a codec to its traffic parameters (class 34). */
#include <string.h>
#include <strings.h>

#include "ClidColumns.h"
#include "ClidQosNames.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_qos_codec_transl_rule_t;

struct Codec {
    char shortName[16];
    char longName[33];
};

const Codec kCodecs[] = {
    {"default", "Default"},
    {"g711u", "g.711 U-law 64kbps"},
    {"1016", "1016 16kbps"},
    {"g721", "g.721 16kbps"},
    {"gsm", "GSM 13kbps"},
    {"g723.1", "g.723.1 6.3kbps"},
    {"dv14", "DV14 32kbps"},
    {"dv14-2", "DV14(2) 64kbps"},
    {"lpc", "LPC 2.4kbps"},
    {"g711a", "g.711 A-law 64kbs"},
    {"g722", "g.722 64kbps"},
    {"g722.1", "g.722.1 24kbps"},
    {"g722.1-32k", "g.722.1 32kbps"},
    {"mpa", "MPA 32kbps"},
    {"g728", "g.728 16kbps"},
    {"g729", "g.729 8kbps"},
    {"97red", "97 RED"},
    {"siren", "SIREN 16kbps"},
    {"h261", "H.261"},
    {"h263", "H.263"},
    {"unknown", "Unknown"},
};
constexpr int kCodecCount = int(sizeof kCodecs / sizeof kCodecs[0]);

const Codec& CodecOf(uint32_t index) {
    return kCodecs[index < uint32_t(kCodecCount) ? index : kCodecCount - 1];
}

constexpr ClidField kId = CLID_FIELD(Rec, m_Id);
constexpr ClidField kBucketRate = CLID_FIELD(Rec, m_QosCtrTspecTokenBucketRate, 2, 0, 1000000);
constexpr ClidField kBucketSize = CLID_FIELD(Rec, m_QosCtrTspecTokenBucketSize, 3, 0, 16000);
constexpr ClidField kPeakRate = CLID_FIELD(Rec, m_QosCtrTspecPeakRate, 4, 0, 1000000);
constexpr ClidField kMaxDatagram = CLID_FIELD(Rec, m_QosCtrTspecMaxDatagramSize, 5, 0, 1500);
constexpr ClidField kMinUnit = CLID_FIELD(Rec, m_QosCtrTspecMinPolicedUnit, 6, 0, 1500);
constexpr ClidField kRspecRate = CLID_FIELD(Rec, m_QosCtrRspecRate, 7, 0, 1000000);
constexpr ClidField kRspecSlack = CLID_FIELD(Rec, m_QosCtrRspecSlack, 8, 0, 1000000);
constexpr ClidField kSampleRate = CLID_FIELD(Rec, m_QosCtrSampleRate, 9, 0, 200);

int ParseCodec(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, 1);
    for (int i = 0; i < kCodecCount; i++)
        if (!strcasecmp(kCodecs[i].shortName, value)) {
            static_cast<Rec*>(row)->m_QosCtrCodecEnum = NmsQosCodec_t(i);
            return 0;
        }
    cli_printf(ctx, "Codec type %s is not supported (%d).\n", value, kCodecCount);
    return QRET_FAILED;
}

int ShowCodec(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s",
                    CodecOf(uint32_t(static_cast<Rec*>(row)->m_QosCtrCodecEnum)).shortName);
    return 0;
}

int ParseProtocol(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, 10);
    Rec* r = static_cast<Rec*>(row);
    if (!strcasecmp(value, "sip")) {
        r->m_QosCtrProtocol = MibQosCodecProtocol_t(1);
    } else if (!strcasecmp(value, "h323") || !strcasecmp(value, "h.323")) {
        r->m_QosCtrProtocol = MibQosCodecProtocol_t(2);
    } else {
        cli_printf(ctx, "Protocol %s is not supported.\n", value);
        return QRET_FAILED;
    }
    return 0;
}

const char* ProtocolText(uint32_t p, const char* other) {
    return p == 1 ? "SIP" : p == 2 ? "H.323" : p == 4 ? "HTTP" : other;
}

int ShowProtocol(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s",
                    ProtocolText(uint32_t(static_cast<Rec*>(row)->m_QosCtrProtocol), "ERROR"));
    return 0;
}

int CodecRequest(_cli_context_t* ctx, uint32_t op, Rec* r) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op,
                        NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    return ClidReplyStatus(ctx, reply);
}

int PrepareCodec(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = 1;
    uint32_t id;
    if (!ids || ClidParseUInt32(ctx, &id, ids[0], 0, 999999999, true) != 0)
        return CLID_CAUGHT;
    r->m_Id = id;
    return 0;
}

int NewCodec(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    int status = CodecRequest(ctx, NMS_OPERATION_TYPE_CREATE, r);
    if (status == 0)
        cli_printf(ctx, "Created codec translation rule for %s and %s with ID %d.\n",
                   CodecOf(uint32_t(r->m_QosCtrCodecEnum)).longName,
                   ProtocolText(uint32_t(r->m_QosCtrProtocol), "HTTP"), int(r->m_Id));
    return status;
}

int DelCodec(_cli_context_t* ctx, void**, char** ids) {
    Rec r;
    memset(&r, 0, sizeof r);
    uint32_t id;
    if (ClidParseUInt32(ctx, &id, ids[0], 0, 0xffffffffu, true) != 0)
        return CLID_CAUGHT;
    r.m_Id = id;
    r.m_FieldMask = 1;
    int status = CodecRequest(ctx, NMS_OPERATION_TYPE_DELETE, &r);
    if (status == 0)
        cli_printf(ctx, "Deleted codec translation rule with ID %d.\n", int(id));
    ClidDropReply(ctx);
    return status;
}

int GetCodec(_cli_context_t* ctx, void** row, char** ids) {
    if (PrepareCodec(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    return CodecRequest(ctx, NMS_OPERATION_TYPE_GET_REQUEST, static_cast<Rec*>(*row));
}

/* ids and all print the same table. */
int ListCodecs(_cli_context_t* ctx, void**, char**) {
    Rec r;
    memset(&r, 0, sizeof r);
    return ClidListAll(
        ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_CLASS_TYPE_QOS_CODEC_TRANSL_RULE, &r,
        " Id - Codec   |Protocol |BktRate |BktSz |PeakRte |Max  |Min  |RspcRte |RspcSlk |Sample\n",
        [&](ClidReplyMsg*) {
            cli_printf(ctx, "%3u -%8s |%8s |%7u |%5u |%7u |%4u |%4u |%7u |%7u |%3u\n",
                       unsigned(r.m_Id), CodecOf(uint32_t(r.m_QosCtrCodecEnum)).shortName,
                       ClidQosProtocol(uint32_t(r.m_QosCtrProtocol), ""),
                       unsigned(r.m_QosCtrTspecTokenBucketRate),
                       unsigned(r.m_QosCtrTspecTokenBucketSize), unsigned(r.m_QosCtrTspecPeakRate),
                       unsigned(r.m_QosCtrTspecMaxDatagramSize),
                       unsigned(r.m_QosCtrTspecMinPolicedUnit), unsigned(r.m_QosCtrRspecRate),
                       unsigned(r.m_QosCtrRspecSlack), unsigned(r.m_QosCtrSampleRate));
        });
}

#define CODEC_NUMBER(name, alias, title, def, field, descr)                           \
    {                                                                                 \
        name, alias, title, descr, def, 2, ClidColUInt<field>, ClidColUInt<field>, 1, \
            ClidShowInt<field>                                                        \
    }

cli_column_t kColumns[] = {
    {"rule_id", nullptr, "Rule ID",
     "The unique numeric ID of the QoS codec flow spec mapping rule.", nullptr, 2, nullptr, nullptr,
     1, ClidShowInt<kId>},
    {"codec", nullptr, "Codec",
     "The codec type. Possible values are: default, g711u, 1016, g721, gsm, g723.1, dv14, "
     "dv14-2, lpc, g711a, g722, g722.1, mpa, g728, g729, 97red, siren, h261, or h263.",
     nullptr, 2, ParseCodec, ParseCodec, 1, ShowCodec},
    {"qosprotocol", "qp", "QoS Protocol", "QoS protocol - sip or h323.", nullptr, 2, ParseProtocol,
     ParseProtocol, 1, ShowProtocol},
    CODEC_NUMBER("tokenbucketrate", "tbr", "Traffic Spec Token Bucket Rate (bytes/sec)", nullptr,
                 kBucketRate,
                 "The traffic spec token bucket rate. From 0 to 1,000,000 bytes/second."),
    CODEC_NUMBER("tokenbucketsize", "tbs", "Token Bucket Size (bytes)", "8", kBucketSize,
                 "Token bucket size in bytes. From 0 to 16,000 bytes."),
    CODEC_NUMBER("peakrate", "peak", "Traffic Spec Peak Rate (bytes/sec)", "0", kPeakRate,
                 "Traffic spec peak rate. From 0 to 1,000,000 bytes/second."),
    CODEC_NUMBER("maxdatgramsize", "max_pkt", "Max Datagram Size (bytes)", nullptr, kMaxDatagram,
                 "Max datagram size. From 0 to 1,500 bytes."),
    CODEC_NUMBER("minpolicedunit", "min_unit", "Min Policed Unit (bytes)", nullptr, kMinUnit,
                 "Minimum policed units. From 0 to 1,500 bytes."),
    CODEC_NUMBER("rspecrate", "rrate", "Reservation Spec Rate (bytes/sec)", "0", kRspecRate,
                 "Reservation spec rate. From 0 to 1,000,000 bytes/second."),
    CODEC_NUMBER("rspecslack", "rslack", "Reservation Spec Slack (microsec)", "0", kRspecSlack,
                 "Reservation spec slack. From 0 to 1,000,000 microseconds."),
    CODEC_NUMBER("samplerate", "sample", "Sample Rate (packets/sec)", nullptr, kSampleRate,
                 "Sample rate. From 0 to 200 packets per second."),
};

}  // namespace

cli_table_t gClidGroup_qoscodec = {
    .name = "qoscodec",
    .alias = "codec",
    .num_ids = 1,
    .short_help = "Manage QoS codec flow spec mapping rules.",
    .long_help =
        "These commands allow a user to manage codec to flow spec mapping rules. Each "
        "rule is represented as a row in a table with the rule attributes as column or "
        "field values. Each rule is uniquely identified by its rule ID. The definition "
        "and meaning of most of these fields are clarified in IETF RFC 2210.",
    .new_auth = 2,
    .new_prep = PrepareCodec,
    .new_func = NewCodec,
    .del_auth = 2,
    .del_func = DelCodec,
    .ids_auth = 1,
    .ids_func = ListCodecs,
    .get_auth = 1,
    .get_func = GetCodec,
    .all_func = ListCodecs,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
