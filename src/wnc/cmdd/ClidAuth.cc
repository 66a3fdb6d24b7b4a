/* The auth group: the RADIUS server (address, port, secret) that authenticates each user
 * (class 21). */
#include <stdio.h>
#include <string.h>

#include <string>

#include "ClidColumns.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_auth_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_AUTH, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr int kBitSecret = 1;

constexpr ClidField kId = CLID_FIELD(Rec, m_AuthId);
constexpr ClidField kIp = CLID_FIELD(Rec, m_RadiusIp, 2);
constexpr ClidField kPort = CLID_FIELD(Rec, m_RadiusPort, 3, 0, 0xffffffffu);

/* The secret without its surrounding blanks, 1 to 39 characters. */
int ParseSecret(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, kBitSecret);
    std::string text = value;
    ClidTrimBlanks(text.data());
    return ClidCheckStringLength(ctx, static_cast<Rec*>(row)->m_RadiusSecret, text.c_str(),
                                 "Secret key", 1, 39, true, true);
}

int ShowSecret(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    cli_print_value(ctx, col, "*****");
    return 0;
}

/* The row of an authentication id. */
int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = M_AUTH_AUTH_ID;
    if (!ids || ClidCheckStringLength(ctx, r->m_AuthId, ids[0], "Authentication ID", 1, 63, true,
                                      true) != 0)
        return CLID_CAUGHT;
    return 0;
}

/* One request with the row; its status, CLID_CAUGHT when the send failed or the answer
 * carried an error text. */
int Request(_cli_context_t* ctx, uint32_t op, Rec* r, bool decode) {
    if (ClidSendRequest(ctx, kRow.mailbox, op, kRow.cls, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, decode ? r : nullptr);
    return reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
}

int Get(_cli_context_t* ctx, void** row, char** ids) {
    int status = Prepare(ctx, row, ids);
    return status != 0
               ? status
               : Request(ctx, NMS_OPERATION_TYPE_GET_REQUEST, static_cast<Rec*>(*row), true);
}

int Set(_cli_context_t* ctx, void** row, char**) {
    return Request(ctx, NMS_OPERATION_TYPE_SET_REQUEST, static_cast<Rec*>(*row), false);
}

int New(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    int status = Request(ctx, NMS_OPERATION_TYPE_CREATE, r, false);
    if (status == 0)
        cli_printf(ctx, "Created RADIUS IP %s for ID %.*s.\n", ClidIpToString(r->m_RadiusIp),
                   int(sizeof r->m_AuthId), r->m_AuthId);
    return status;
}

int Del(_cli_context_t* ctx, void**, char** ids) {
    Rec r;
    memset(&r, 0, sizeof r);
    r.m_FieldMask = M_AUTH_AUTH_ID;
    if (ClidCheckStringLength(ctx, r.m_AuthId, ids[0], "Authentication ID", 0, 63, true, true) != 0)
        return CLID_CAUGHT;
    int status = Request(ctx, NMS_OPERATION_TYPE_DELETE, &r, false);
    ClidDropReply(ctx);
    return status;
}

/* ids and all: every entry's id, or its row. */
int List(_cli_context_t* ctx, bool all) {
    Rec r;
    memset(&r, 0, sizeof r);
    r.m_FieldMask = M_AUTH_AUTH_ID;
    return ClidListAll(ctx, kRow.mailbox, kRow.cls, &r, nullptr, [&](ClidReplyMsg*) {
        if (all)
            cli_print_row(ctx, &r);
        else
            cli_printf(ctx, "%.*s\n", int(sizeof r.m_AuthId), r.m_AuthId);
    });
}

int Ids(_cli_context_t* ctx, void**, char**) {
    return List(ctx, false);
}

int All(_cli_context_t* ctx, void**, char**) {
    return List(ctx, true);
}

cli_column_t kColumns[] = {
    {"auth_id", nullptr, "Authentication ID",
     "The unique alphanumeric user ID. Its format depends on the authentication scheme: for "
     "MD5 the user name; for smart card (TLS) the user name, an at sign (@) and the domain; "
     "for PEAP the domain, a backslash (\\) and the user name.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowChars<kId>},
    {"radiussecret", "secret", "RADIUS Server Secret", "The string to hold the RADIUS secret key.",
     nullptr, 2, ParseSecret, ParseSecret, 2, ShowSecret},
    {"radiusip", "ip", "RADIUS Server IP Address",
     "IP address of the RADIUS server in nnn.nnn.nnn.nnn format.", nullptr, 2,
     ClidColAddr<kIp, ClidParseIpHost>, ClidColAddr<kIp, ClidParseIpHost>, 1, ClidShowIp<kIp>},
    {"radiusport", "port", "Radius Server Authentication Port",
     "Authentication port number of the Radius service.", "1812", 2, ClidColUInt<kPort>,
     ClidColUInt<kPort>, 1, ClidShowUInt<kPort>},
};

}  // namespace

cli_table_t gClidGroup_auth = {
    .name = "auth",
    .num_ids = 1,
    .short_help = "Manage RADIUS authentication.",
    .long_help =
        "These commands allow a user to manage RADIUS authentication information "
        "(authentication secret and RADIUS IP address) on a per-user basis. The authentication "
        "ID of each entry identifies the user. The RADIUS server that is assigned to that user "
        "will then be used to authenticate the user. If an entry for the user doesn't exist in "
        "this listing then the primary RADIUS server of the security profile of the user's ESS "
        "(the ess command's securityprofile field) is used to authenticate the user.",
    .new_auth = 2,
    .new_prep = Prepare,
    .new_func = New,
    .del_auth = 2,
    .del_func = Del,
    .ids_auth = 1,
    .ids_func = Ids,
    .set_auth = 2,
    .set_prep = Prepare,
    .set_func = Set,
    .get_auth = 1,
    .get_func = Get,
    .all_func = All,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
