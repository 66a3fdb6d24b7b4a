/* The conntemplate table: the connection templates of the controller's VPN (class 54). */
#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "ClidRecords.h"
#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_connection_template_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_CONNECTION_TEMPLATE, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr int kBitId = 0, kBitName = 1;
constexpr ClidField kId = CLID_FIELD(Rec, m_ConnTemplateId, kBitId);
constexpr ClidField kName = CLID_FIELD(Rec, m_ConnTemplateName, kBitName, 1, 64);
constexpr ClidField kSubnet = CLID_FIELD(Rec, m_RemotePeerIpAddr, 2);
constexpr ClidField kNetmask = CLID_FIELD(Rec, m_RemotePeerSubnetMask, 3);
constexpr ClidField kKeyLifetime = CLID_FIELD(Rec, m_KeyLifeTime, 10, 0, 28000);
constexpr ClidField kIkeLifetime = CLID_FIELD(Rec, m_IkeLifeTime, 13, 0, 28000);

/* The row id: a template id, else a template name. */
int ParseId(_cli_context_t* ctx, Rec* r, const char* text) {
    uint32_t id;
    if (ClidParseUInt32(ctx, &id, text, 0, 0xffffffffu, false) == 0) {
        r->m_ConnTemplateId = id;
        ClidSetBit(r, kBitId);
        return 0;
    }
    if (ClidCheckStringLength(ctx, reinterpret_cast<char*>(r) + kName.offset, text, "Template Name",
                              1, 64, false, false) == 0) {
        ClidSetBit(r, kBitName);
        return 0;
    }
    cli_printf(ctx, "Error: ID must be either an integer or string name.\n");
    return CLID_CAUGHT;
}

int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    ClidRowNew<kRow>(ctx, row, ids);
    return ids ? ParseId(ctx, static_cast<Rec*>(*row), ids[0]) : CLID_CAUGHT;
}

/* name: an empty name leaves the field unset. */
int ParseName(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    if (!*value)
        return 0;
    if (ClidCheckStringLength(ctx, static_cast<char*>(row) + kName.offset, value, "Template Name",
                              1, 64, false, false) != 0) {
        cli_printf(ctx, "Error: %s is %d characters long, but must be less than or equal to %d.\n",
                   value, int(strlen(value)), 64);
        return QRET_FAILED;
    }
    ClidSetBit(row, kBitName);
    return 0;
}

/* subnet and netmask: "any" is 0. */
template <const ClidField& F, int (*Parse)(_cli_context_t*, uint32_t*, const char*, bool)>
int ParseAny(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    if (!strcasecmp(value, "any")) {
        ClidSetBit(row, F.bit);
        ClidSetU(F, row, 0);
        return 0;
    }
    return ClidColAddr<F, Parse>(ctx, col, row, value);
}

template <const ClidField& F>
int ShowAny(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint32_t v = uint32_t(ClidGetU(F, row));
    cli_print_value(ctx, col, "%s", v ? ClidIpToString(v) : "any");
    return 0;
}

/* ikelifetime: "global" (0) uses the global IKE lifetime. */
int ParseIkeLifetime(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    if (!strcmp(value, "global")) {
        ClidSetBit(row, kIkeLifetime.bit);
        ClidSetU(kIkeLifetime, row, 0);
        return 0;
    }
    return ClidColUInt<kIkeLifetime>(ctx, col, row, value);
}

int ShowIfName(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    const Rec* r = static_cast<const Rec*>(row);
    if (r->m_LocalPhyIfName && r->m_LocalPhyIfName[0])
        cli_print_value(ctx, col, "%s", r->m_LocalPhyIfName);
    else
        cli_print_value(ctx, col, "%d", int(r->m_LocalPhyIfIndex));
    return 0;
}

int ShowProfile(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    const Rec* r = static_cast<const Rec*>(row);
    cli_print_value(ctx, col, "%d (Name: %s)", int(r->m_IpSecProfileId),
                    r->m_IpSecProfileName ? r->m_IpSecProfileName : "");
    return 0;
}

int New(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_CREATE, r, nullptr, &reply);
    if (status == NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG) {
        cli_printf(ctx, "Error: IPSec Profile %d not configured.\n", int(r->m_IpSecProfileId));
        status = ClidRefusedWith(ctx, reply, "");
    } else if (status == NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET) {
        status = ClidRefusedWith(ctx, reply, "Error: IP And subnet mask not matched.\n");
    } else {
        status = ClidRefused(ctx, reply, status);
    }
    ClidDropReply(ctx);
    return status;
}

int Set(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_SET_REQUEST, r, nullptr, &reply);
    if (status == NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG) {
        cli_printf(ctx, "Error: IPSec Profile %d not configured.\n", int(r->m_IpSecProfileId));
        return ClidRefusedWith(ctx, reply, "");
    }
    return ClidRefused(ctx, reply, status);
}

int Get(_cli_context_t* ctx, void** row, char** ids) {
    if (Prepare(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_GET_REQUEST, *row, *row, &reply);
    return ClidRefused(ctx, reply, status);
}

int Del(_cli_context_t* ctx, void**, char** ids) {
    Rec r;
    memset(&r, 0, sizeof r);
    if (ParseId(ctx, &r, ids[0]) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_DELETE, &r, nullptr, &reply);
    if (status == 0)
        cli_printf(ctx, "Warning: All connections in the subnet will be dropped.\n");
    status = ClidRefused(ctx, reply, status);
    ClidDropReply(ctx);
    return status;
}

/* The replies of a GET-ALL, kept in a list local to the command. */
int FetchAll(_cli_context_t* ctx, ClidReplyList* out) {
    Rec r;
    memset(&r, 0, sizeof r);
    return ClidCollectAll(ctx, kRow.mailbox, kRow.cls, &r, out, true);
}

int Ids(_cli_context_t* ctx, void**, char**) {
    ClidReplyList replies;
    int status = FetchAll(ctx, &replies);
    if (status != 0 && replies.empty()) {
        if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
            cli_printf(ctx, "No entries.\n");
        else
            cli_print_nms_err(ctx, status);
        return CLID_CAUGHT;
    }
    Rec r;
    for (auto& reply : replies)
        ClidEachRecord(reply.get(), &r, [&] {
            cli_printf(ctx, "\t Id         Name \n");
            cli_printf(ctx, "\t-----------------\n");
            cli_printf(ctx, "\t%10d  %s\n", int(r.m_ConnTemplateId),
                       r.m_ConnTemplateName ? r.m_ConnTemplateName : "");
        });
    return 0;
}

int List(_cli_context_t* ctx, void**, char**) {
    ClidReplyList replies;
    int status = FetchAll(ctx, &replies);
    Rec r;
    for (auto& reply : replies)
        ClidEachRecord(reply.get(), &r, [&] { cli_print_row(ctx, &r); });
    return status;
}

cli_column_t kColumns[] = {
    {"templateid", "id", "Template Id", "Unique connection template identifier", nullptr, 2,
     nullptr, nullptr, 1, ClidShowInt<kId>},
    {"name", nullptr, "Template Name", "name to uniquely identify the connection template", nullptr,
     2, ParseName, nullptr, 1, ClidShowText<kName>},
    {"subnet", nullptr, "Remote IP Subnet", "Remote Client IP subnet", nullptr, 2,
     ParseAny<kSubnet, ClidParseIpHost>, nullptr, 1, ShowAny<kSubnet>},
    {"netmask", nullptr, "Remote IP Subnet Mask", "Remote Client IP subnet mask", nullptr, 2,
     ParseAny<kNetmask, ClidParseNetmaskHost>, nullptr, 1, ShowAny<kNetmask>},
    {"ifname", nullptr, "Physical Interface Name", "Physical Interface id", nullptr, 2, nullptr,
     nullptr, 1, ShowIfName},
    {"ipsec", nullptr, "IPSec Profile Id",
     "IPSec profile to be used, can be entered either profile id or name", nullptr, 2, nullptr,
     nullptr, 1, ShowProfile},
    {"lifetime", nullptr, "IPSec Key Lifetime (seconds)",
     "How long a particular instance of a connection (i.e a set of encryption/authentication "
     "keys for user packets) should last, before the client initiates a rekey for the IPSec SA; "
     "acceptable values are in seconds from a minimum 300s to maximum 28000 seconds",
     "28000", 2, ClidColUInt<kKeyLifetime>, ClidColUInt<kKeyLifetime>, 1,
     ClidShowInt<kKeyLifetime>},
    {"ikelifetime", "ike", "IKE Lifetime (seconds)",
     "How long a particular instance of a connection (i.e a set of encryption/authentication "
     "keys for user packets) should last, before the client initiates a rekey for the IKE SA; "
     "Acceptable values in seconds from a minimum 60s to maxmimum 28000s.Enter 'global' or 0 to "
     "use the global IKE lifetime.",
     "28000", 2, ParseIkeLifetime, ParseIkeLifetime, 1, ClidShowInt<kIkeLifetime>},
};

}  // namespace

cli_table_t gClidGroup_conntemplate = {
    .name = "conntemplate",
    .num_ids = 1,
    .short_help = "Manage IPSec connection configuration.",
    .long_help =
        "These commands allow a user to configure a connection template for VPN connection. "
        "Either template id or name are accepted for get/set/del commands.\nNote: User should "
        "allow a 20 seconds margin between IKE lifetime and IPSec key lifetime.",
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
    .all_func = List,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
