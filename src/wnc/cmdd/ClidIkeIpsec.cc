/* The ike and ipsec tables: the global IKE policy (class 2), whose lifetime may be
 * changed, and the IPsec profile (class 3), shown only. */
#include <string.h>

#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"

namespace {

constexpr ClidWord k3Des[] = {{"3des", 1, "3DES"}, {}};

/* ike */

using Ike = _mib_ike_policy_t;

constexpr ClidRow kIkeRow{NMS_CLASS_TYPE_IKE_POLICY, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr ClidWord kPreShare[] = {{"psk", 1, "Pre-share Key"}, {}};
constexpr ClidWord kOnOff[] = {{"on", 1, "ON"}, {"off", 0, "OFF"}, {}};

constexpr ClidField kIkeEncrypt =
    CLID_FIELD(Ike, m_EncryptionAlgorithm, -1, 0, 0, k3Des, nullptr, "Unknown");
constexpr ClidField kIkeAuth =
    CLID_FIELD(Ike, m_AuthenticateAlgorithm, -1, 0, 0, kPreShare, nullptr, "Unknown");
constexpr ClidField kPfs = CLID_FIELD(Ike, m_PFSEnabled, -1, 0, 0, kOnOff, nullptr, "ON");
constexpr ClidField kDh = CLID_FIELD(Ike, m_DHGroup);
constexpr ClidField kIkeLifetime = CLID_FIELD(Ike, m_IkeLifeTime, 7, 60, 28000);

int SetIke(_cli_context_t* ctx, void** row, char**) {
    ClidReplyMsg* reply;
    int status =
        ClidRowRequest(ctx, kIkeRow, NMS_OPERATION_TYPE_SET_REQUEST, *row, nullptr, &reply);
    if (status == 0 && ClidHasBit(*row, kIkeLifetime.bit))
        cli_printf(ctx,
                   "Warning: The IKE Lifetime changes only affect to the new subsequence "
                   "connection templates.\nExisting connections remain unchanged.\n");
    return ClidRefused(ctx, reply, status);
}

cli_column_t kIkeColumns[] = {
    {"encrypt", nullptr, "IKE Encryption Algorithm", "IKE Encryption Algorithm used.", nullptr, 2,
     nullptr, nullptr, 1, ClidShowChoice<kIkeEncrypt>},
    {"auth", nullptr, "IKE Authentication Algorithm", "IKE Authentication Algorithm used.", nullptr,
     2, nullptr, nullptr, 1, ClidShowChoice<kIkeAuth>},
    {"pfs", nullptr, "PFS",
     "Perfect Forward Secrecy (PFS) of keys is desired on the connection's keying channel; "
     "acceptable values is 'off'.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowChoice<kPfs>},
    {"dh", nullptr, "Diffie-Hellman", "Diffie-Hellman (DH) group. Support only group 2", nullptr, 2,
     nullptr, nullptr, 1, ClidShowInt<kDh>},
    {"lifetime", nullptr, "IKE Life Time (seconds)",
     "Keying channel lifetime of a connection ISAKMP SA should last before being re-negotiated; "
     "acceptable values are in seconds of upto 86400 (24 hrs.). The changes of this lifetime "
     "will only apply to the subsequence new connection templates.",
     nullptr, 2, nullptr, ClidColUInt<kIkeLifetime>, 1, ClidShowInt<kIkeLifetime>},
};

/* ipsec */

using Ipsec = _mib_ipsec_profile_t;

constexpr ClidRow kIpsecRow{NMS_CLASS_TYPE_IPSEC_PROFILE, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr ClidWord kTunnel[] = {{"tunnel", 1, "Tunnel Mode"}, {}};
constexpr ClidWord kEsp[] = {{"esp", 1, "ESP"}, {}};

constexpr ClidField kProfileId = CLID_FIELD(Ipsec, m_ProfileId, 0);
constexpr ClidField kProfileName = CLID_FIELD(Ipsec, m_ProfileName);
constexpr ClidField kMode = CLID_FIELD(Ipsec, m_IpSecMode, -1, 0, 0, kTunnel, nullptr, "Unknown");
constexpr ClidField kType =
    CLID_FIELD(Ipsec, m_IpSecDataChannelType, -1, 0, 0, kEsp, nullptr, "Unknown");
constexpr ClidField kIpsecEncrypt =
    CLID_FIELD(Ipsec, m_EncryptionAlgorithm, -1, 0, 0, k3Des, nullptr, "Unknown");

/* The controller keeps one profile, number 1. */
int GetIpsec(_cli_context_t* ctx, void** row, char** ids) {
    ClidRowNew<kIpsecRow>(ctx, row, ids);
    Ipsec* r = static_cast<Ipsec*>(*row);
    r->m_ProfileId = 1;
    ClidSetBit(r, kProfileId.bit);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kIpsecRow, NMS_OPERATION_TYPE_GET_REQUEST, r, r, &reply);
    return ClidRefused(ctx, reply, status);
}

cli_column_t kIpsecColumns[] = {
    {"profileid", "id", "Profile Id", "Unique ipsec profile identifier", nullptr, 2, nullptr,
     nullptr, 1, ClidShowInt<kProfileId>},
    {"name", nullptr, "Profile Name", "Name to uniquely identify the profile", nullptr, 2, nullptr,
     nullptr, 1, ClidShowText<kProfileName>},
    {"ipsecmode", "mode", "IPSec Mode", "IPSec mode. Only tunnel mode is supported.", "tunnel", 2,
     nullptr, nullptr, 1, ClidShowChoice<kMode>},
    {"ipsectype", "ipsec", "IPSec Data Channel Type",
     "IPSec data channel type. Only ESP (Encapsulating Security Payload) is supported", "esp", 2,
     nullptr, nullptr, 1, ClidShowChoice<kType>},
    {"encrypt", nullptr, "IPSec Encryption Algorithm", "IPSec Encryption Algorithm used in ESP",
     "3des", 2, nullptr, nullptr, 1, ClidShowChoice<kIpsecEncrypt>},
};

}  // namespace

cli_table_t gClidGroup_ike = {
    .name = "ike",
    .num_ids = 0,
    .short_help = "View and change IKE settings.",
    .long_help =
        "These commands allow administrator to manage the global IKE parameters to negotiate "
        "and setup a two-way ISAKMP SA.",
    .ids_auth = 2,
    .set_auth = 2,
    .set_prep = ClidRowNew<kIkeRow>,
    .set_func = SetIke,
    .get_auth = 1,
    .get_func = ClidRowGet<kIkeRow>,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kIkeColumns / sizeof kIkeColumns[0]),
    .cols = kIkeColumns,
};

cli_table_t gClidGroup_ipsec = {
    .name = "ipsec",
    .num_ids = 0,
    .short_help = "Manage IPSec configuration.",
    .long_help =
        "These commands allow a user to configure a ipsec profile for VPN tunnel. Either "
        "profile id or name are accepted for get/set/del commands.",
    .ids_auth = 1,
    .get_auth = 1,
    .get_func = GetIpsec,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kIpsecColumns / sizeof kIpsecColumns[0]),
    .cols = kIpsecColumns,
};
