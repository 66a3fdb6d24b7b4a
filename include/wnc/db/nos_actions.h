/*
 * The table actions: for each table its search keys, the setters that fill them, the queries
 * compiled over them and the fetch and delete members that run those queries.
 *
 * Search keys are per thread: each thread that works on a table sets and reads its own keys,
 * so the configuration manager's thread and the audit thread never disturb each other's
 * searches. Queries are compiled once (Nos::Init) and read the calling thread's keys each time
 * they run.
 */
#ifndef QUOR_WNC_DB_NOS_ACTIONS_H
#define QUOR_WNC_DB_NOS_ACTIONS_H

#include <cstring>

#include "wnc/db/nos_action.h"

// Text keys keep a text of at most the array's size less one characters, terminated. A
// longer text fills the whole array, unterminated, and is kept whole beside it
// (NosKeepLongKey): the query binds the whole text, which matches only a row of that very
// name. Keys are read only through their query.
template <size_t N>
inline void NosCopyKey(char (&key)[N], const char* text) {
    if (text == nullptr) {
        text = "";
    }
    size_t n = strnlen(text, N);
    std::memcpy(key, text, n);
    std::memset(key + n, 0, N - n);
    if (n == N) {
        NosKeepLongKey(key, text);
    }
}
// The same, but a null text leaves the key as it was.
template <size_t N>
inline void NosCopyKeyKeep(char (&key)[N], const char* text) {
    if (text != nullptr) {
        NosCopyKey(key, text);
    }
}
// A MAC or BSSID key from its 6 bytes (a null address gives the zero key).
inline int64_t NosMacKey(const void* mac) {
    return mac != nullptr ? Mac2Int8Mac(mac) : 0;
}

#define NOS_TL inline static thread_local
#define NOS_Q(NAME) inline static NosQuery NAME{&NosRowTraits<Row>::Table};

class NosAscAction : public NosAction<NosAsc> {
  public:
    using Row = NosAsc;
    NOS_TL int16_t m_Id{};
    void SetSearchKey(int id) { m_Id = static_cast<int16_t>(id); }
    static void CompileQuery() { nosQuery.Compile("id =", NOS_KEY(m_Id)); }
};

class NosAtsAction : public NosAction<NosAts> {
  public:
    using Row = NosAts;
    NOS_TL int16_t m_Id{};
    NOS_TL int64_t m_ParentMac{};
    NOS_Q(nosAllQuery)
    NOS_Q(parentMacQuery)
    void SetSearchKey(int id) { m_Id = static_cast<int16_t>(id); }
    // The APs that name the 6-byte address as their parent's backhaul BSSID.
    void SetParentMacSearchKey(const void* mac) { m_ParentMac = NosMacKey(mac); }
    int FetchParentMacKey() { return Run(parentMacQuery, dbCursorViewOnly); }
    int FetchAllUsingNodeIdQuery() { return Run(nosAllQuery, dbCursorViewOnly); }
    // The same order: the number of rows, and at most count rows from the first-th (0 the
    // first) on, the earlier ones unread.
    int CountAllUsingNodeIdQuery() { return Count(nosAllQuery); }
    int FetchAllUsingNodeIdQuery(size_t first, size_t count) {
        return RunWindow(nosAllQuery, first, count, dbCursorViewOnly);
    }
    static void CompileQuery() {
        nosQuery.Compile("id =", NOS_KEY(m_Id));
        nosAllQuery.Compile("order by id");
        parentMacQuery.Compile("parentMac =", NOS_KEY(m_ParentMac));
    }
};

class NosIfAction : public NosAction<NosIf> {
  public:
    using Row = NosIf;
    NOS_TL int16_t m_Index{};
    NOS_TL int16_t m_Type{};
    NOS_TL int16_t m_Number{};
    NOS_Q(nodeQuery)
    NOS_Q(nodeTypeQuery)
    void SetSearchKey(short index, short type, short number) {
        m_Index = index;
        m_Type = type;
        m_Number = number;
    }
    void SetNodeSearchKey(short type, short number) {
        m_Type = type;
        m_Number = number;
    }
    void SetNodeTypeSearchKey(short type) { m_Type = type; }
    int FetchNodeKey() { return Run(nodeQuery, dbCursorViewOnly); }
    int FetchNodeKeyForUpdate() { return Run(nodeQuery, dbCursorForUpdate); }
    int DeleteNodeSelected() { return DeleteBy(nodeQuery); }
    int FetchNodeTypeKey() { return Run(nodeTypeQuery, dbCursorViewOnly); }
    static void CompileQuery() {
        nosQuery.Compile("m_IfIndex=", NOS_KEY(m_Index), "and m_PlatformType=", NOS_KEY(m_Type),
                         "and m_PlatformNumber=", NOS_KEY(m_Number));
        nodeQuery.Compile("m_PlatformType=", NOS_KEY(m_Type),
                          "and m_PlatformNumber=", NOS_KEY(m_Number));
        nodeTypeQuery.Compile("m_PlatformType=", NOS_KEY(m_Type));
    }
};

class NosIpAction : public NosAction<NosIp> {
  public:
    using Row = NosIp;
    NOS_TL int16_t m_Id{};
    NOS_TL int16_t m_IfNumber{};
    NOS_TL int16_t m_Type{};
    NOS_TL int16_t m_Number{};
    NOS_Q(nodeQuery)
    void SetSearchKey(short id, short ifNumber, short type) {
        m_Id = id;
        m_IfNumber = ifNumber;
        m_Type = type;
    }
    void SetNodeSearchKey(short type, short number) {
        m_Type = type;
        m_Number = number;
    }
    int FetchNodeKeyForUpdate() { return Run(nodeQuery, dbCursorForUpdate); }
    static void CompileQuery() {
        nosQuery.Compile("m_Id=", NOS_KEY(m_Id), "and m_IfNumber=", NOS_KEY(m_IfNumber),
                         "and m_PlatformType=", NOS_KEY(m_Type));
        nodeQuery.Compile("m_PlatformType=", NOS_KEY(m_Type),
                          "and m_PlatformNumber=", NOS_KEY(m_Number));
    }
};

class NosIf80211Action : public NosAction<NosIf80211> {
  public:
    using Row = NosIf80211;
    NOS_TL int16_t m_IfIndex{};
    NOS_TL int32_t m_IfNodeId{};
    NOS_TL int64_t m_IfBssId{};
    NOS_TL int16_t m_IfChannel{};
    NOS_Q(nodeQuery)
    NOS_Q(bssQuery)
    NOS_Q(bssNodeQuery)
    NOS_Q(nosAllQuery)
    NOS_Q(windowQuery)
    void SetSearchKey(short ifIndex, int nodeId) {
        m_IfIndex = ifIndex;
        m_IfNodeId = nodeId;
    }
    void SetNodeSearchKey(int nodeId) { m_IfNodeId = nodeId; }
    void SetBssSearchKey(short channel, const char* bssid) {
        m_IfBssId = NosMacKey(bssid);
        m_IfChannel = channel;
    }
    void SetBssNodeSearchKey(short ifIndex, int nodeId, short channel, const char* bssid) {
        m_IfIndex = ifIndex;
        m_IfNodeId = nodeId;
        m_IfChannel = channel;
        m_IfBssId = NosMacKey(bssid);
    }
    int FetchNodeKey() { return Run(nodeQuery, dbCursorViewOnly); }
    int FetchNodeKeyForUpdate() { return Run(nodeQuery, dbCursorForUpdate); }
    int DeleteNodeSelected() { return DeleteBy(nodeQuery); }
    int FetchAllUsingNodeIdQuery() { return Run(nosAllQuery, dbCursorViewOnly); }
    // Every row by node id and radio index: the number of rows, and at most count rows from
    // the first-th (0 the first) on.
    int CountAll() { return Count(windowQuery); }
    int FetchWindow(size_t first, size_t count) {
        return RunWindow(windowQuery, first, count, dbCursorViewOnly);
    }
    static void CompileQuery() {
        nosQuery.Compile("m_IfIndex =", NOS_KEY(m_IfIndex), "and m_IfNodeId=", NOS_KEY(m_IfNodeId));
        windowQuery.Compile("order by m_IfNodeId, m_IfIndex");
        nodeQuery.Compile("m_IfNodeId=", NOS_KEY(m_IfNodeId));
        // The radio rows keep no BSSID: these two name a field the table does not have, and
        // no operation runs them.
        bssQuery.Compile("m_IfBssId=", NOS_KEY(m_IfBssId),
                         "and m_IfChannel !=", NOS_KEY(m_IfChannel));
        bssNodeQuery.Compile("m_IfBssId=", NOS_KEY(m_IfBssId),
                             "and m_IfChannel !=", NOS_KEY(m_IfChannel),
                             "and m_IfNodeId !=", NOS_KEY(m_IfNodeId));
        nosAllQuery.Compile("order by m_IfNodeId");
    }
};

class NosQosRuleAction : public NosAction<NosQosRule> {
  public:
    using Row = NosQosRule;
    NOS_TL int32_t m_Id{};
    NOS_TL _mib_qos_rule_t ms_Rule{};
    NOS_Q(fullQuery)
    void SetSearchKey(int id) { m_Id = id; }
    void SetRuleForFullQuery(const _mib_qos_rule_t& rule) { ms_Rule = rule; }
    int FetchUsingFullQuery() { return Run(fullQuery, dbCursorViewOnly); }
    static void CompileQuery() {
        nosQuery.Compile("m_Id=", NOS_KEY(m_Id));
        fullQuery.Compile(
            "m_DstIp=", NOS_KEY(ms_Rule.m_DstIp), "and m_DstPort=", NOS_KEY(ms_Rule.m_DstPort),
            "and m_DstMask=", NOS_KEY(ms_Rule.m_DstMask), "and m_SrcIp=", NOS_KEY(ms_Rule.m_SrcIp),
            "and m_SrcPort=", NOS_KEY(ms_Rule.m_SrcPort),
            "and m_SrcMask=", NOS_KEY(ms_Rule.m_SrcMask),
            "and m_L4Protocol=", NOS_KEY(ms_Rule.m_L4Protocol),
            "and m_Protocol=", NOS_KEY(ms_Rule.m_Protocol));
    }
};

class NosQosCtrAction : public NosAction<NosQosCtr> {
  public:
    using Row = NosQosCtr;
    NOS_TL int32_t m_Id{};
    NOS_TL int32_t m_CodecEnum{};
    NOS_TL int32_t m_QosProtocol{};
    NOS_Q(contentsQuery)
    void SetSearchKey(int id) { m_Id = id; }
    void SetContentsSearchKey(int codec, int protocol) {
        m_CodecEnum = codec;
        m_QosProtocol = protocol;
    }
    int FetchUsingContentsQuery() { return Run(contentsQuery, dbCursorForUpdate); }
    static void CompileQuery() {
        nosQuery.Compile("m_Id=", NOS_KEY(m_Id));
        contentsQuery.Compile("m_QosCtrCodecEnum=", NOS_KEY(m_CodecEnum),
                              "and m_QosCtrProtocol=", NOS_KEY(m_QosProtocol));
    }
};

// Actions over one integer key "FIELD=" KEY and nothing else.
#define NOS_INT_ACTION(CLASS, ROW, KEY, TYPE, TEXT)                          \
    class CLASS : public NosAction<ROW> {                                    \
      public:                                                                \
        using Row = ROW;                                                     \
        NOS_TL TYPE KEY{};                                                   \
        void SetSearchKey(int value) { KEY = static_cast<TYPE>(value); }     \
        static void CompileQuery() { nosQuery.Compile(TEXT, NOS_KEY(KEY)); } \
    };
// Actions over one MAC key "FIELD=" KEY, set from the 6 address bytes.
#define NOS_MAC_ACTION(CLASS, ROW, KEY, TEXT)                                \
    class CLASS : public NosAction<ROW> {                                    \
      public:                                                                \
        using Row = ROW;                                                     \
        NOS_TL int64_t KEY{};                                                \
        void SetSearchKey(const char* mac) { KEY = NosMacKey(mac); }         \
        static void CompileQuery() { nosQuery.Compile(TEXT, NOS_KEY(KEY)); } \
    };
// Actions over one text key "FIELD=" KEY of SIZE bytes.
#define NOS_TEXT_ACTION(CLASS, ROW, KEY, SIZE, TEXT)                         \
    class CLASS : public NosAction<ROW> {                                    \
      public:                                                                \
        using Row = ROW;                                                     \
        NOS_TL char KEY[SIZE]{};                                             \
        void SetSearchKey(const char* text) { NosCopyKey(KEY, text); }       \
        static void CompileQuery() { nosQuery.Compile(TEXT, NOS_KEY(KEY)); } \
    };

NOS_INT_ACTION(NosWncVarsAction, NosWncVars, m_NodeId, int32_t, "m_NodeId=")
NOS_INT_ACTION(NosRogueApVarsAction, NosRogueApVars, m_NodeId, int32_t, "m_NodeId=")
NOS_MAC_ACTION(NosStationAction, NosStation, m_MacAddress, "m_MacAddress=")
NOS_MAC_ACTION(NosStaticStationAction, NosStaticStation, m_MacAddress, "m_MacAddress=")
NOS_MAC_ACTION(NosRogueApAclEntryAction, NosRogueApAclEntry, m_BssId, "m_BssId=")
NOS_MAC_ACTION(NosRogueApBlockEntryAction, NosRogueApBlockEntry, m_BssId, "m_BssId=")

class NosWncSnmpCommunityAction : public NosAction<NosWncSnmpCommunity> {
  public:
    using Row = NosWncSnmpCommunity;
    NOS_TL char m_pCommunityStr[33]{};
    NOS_TL int32_t m_ClientIpAddress{};
    void SetSearchKey(const char* community, int clientIp) {
        NosCopyKey(m_pCommunityStr, community);
        m_ClientIpAddress = clientIp;
    }
    static void CompileQuery() {
        nosQuery.Compile("m_pCommunityStr=", NOS_KEY(m_pCommunityStr),
                         "and m_ClientIpAddress=", NOS_KEY(m_ClientIpAddress));
    }
};

class NosWncTrapCommunityAction : public NosAction<NosWncTrapCommunity> {
  public:
    using Row = NosWncTrapCommunity;
    NOS_TL int32_t m_ClientIpAddress{};
    NOS_TL char m_pCommunityStr[33]{};
    void SetSearchKey(int clientIp, const char* community) {
        m_ClientIpAddress = clientIp;
        NosCopyKeyKeep(m_pCommunityStr, community);
    }
    static void CompileQuery() {
        nosQuery.Compile("m_ClientIpAddress=", NOS_KEY(m_ClientIpAddress),
                         "and m_pCommunityStr=", NOS_KEY(m_pCommunityStr));
    }
};

NOS_TEXT_ACTION(NosWncSnmpV3UserAction, NosWncSnmpV3User, m_pSnmpV3UserName, 33,
                "m_pSnmpV3UserName=")

class NosChannelAction : public NosAction<NosChannelMib> {
  public:
    using Row = NosChannelMib;
    NOS_TL int16_t m_ChannelNumber{};
    NOS_TL int16_t m_EssIdNumber{};
    NOS_TL int16_t m_ChannelBand{};
    NOS_TL int16_t m_RfType{};
    NOS_TL int64_t m_BssId{};
    NOS_Q(BssQuery)
    NOS_Q(EssQuery)
    void SetSearchKey(short essIdNumber, short channel, short band, short rfType) {
        m_EssIdNumber = essIdNumber;
        m_ChannelNumber = channel;
        m_ChannelBand = band;
        m_RfType = rfType;
    }
    void SetSearchKeyWithBandAndEss(short band, short essIdNumber, short rfType) {
        m_ChannelBand = band;
        m_EssIdNumber = essIdNumber;
        m_RfType = rfType;
    }
    void SetBssSearchKey(const char* bssid) { m_BssId = NosMacKey(bssid); }
    static void CompileQuery() {
        nosQuery.Compile("m_ChannelNumber=", NOS_KEY(m_ChannelNumber),
                         " and m_EssidNum=", NOS_KEY(m_EssIdNumber),
                         " and m_ChannelBand=", NOS_KEY(m_ChannelBand),
                         " and m_RfType=", NOS_KEY(m_RfType));
        BssQuery.Compile("m_BssId=", NOS_KEY(m_BssId));
        EssQuery.Compile("m_EssidNum=", NOS_KEY(m_EssIdNumber),
                         "and m_ChannelBand=", NOS_KEY(m_ChannelBand),
                         "and m_RfType=", NOS_KEY(m_RfType));
    }
};

NOS_TEXT_ACTION(NosAuthAction, NosAuth, m_pAuthId, 64, "m_AuthId=")

// MAC lists and UDP port lists: one key and an ordered walk of the whole table.
#define NOS_ORDERED_ACTION(CLASS, ROW, KEY, TYPE, SETARG, SETEXPR, TEXT, ORDER) \
    class CLASS : public NosAction<ROW> {                                       \
      public:                                                                   \
        using Row = ROW;                                                        \
        NOS_TL TYPE KEY{};                                                      \
        NOS_Q(nosAllQuery)                                                      \
        void SetSearchKey(SETARG value) { KEY = SETEXPR; }                      \
        /* The number of rows, none of them read. */                            \
        int CountAll() { return Count(nosAllQuery); }                           \
        static void CompileQuery() {                                            \
            nosQuery.Compile(TEXT, NOS_KEY(KEY));                               \
            nosAllQuery.Compile(ORDER);                                         \
        }                                                                       \
    };
NOS_ORDERED_ACTION(NosAclAccessAllowAction, NosAclAccessAllow, m_Mac, int64_t, const char*,
                   NosMacKey(value), "m_Mac=", "order by m_Mac")
NOS_ORDERED_ACTION(NosAclAccessDenyAction, NosAclAccessDeny, m_Mac, int64_t, const char*,
                   NosMacKey(value), "m_Mac=", "order by m_Mac")
NOS_ORDERED_ACTION(NosUdpBcastUpstreamAction, NosUdpBcastUpstream, m_Port, int32_t, int, value,
                   "m_Port=", "order by m_Port")
NOS_ORDERED_ACTION(NosUdpBcastDownstreamAction, NosUdpBcastDownstream, m_Port, int32_t, int, value,
                   "m_Port=", "order by m_Port")

// ESS profiles are searched by key; the ESS-AP rows use these lookups to turn an ESS name
// into its number and back.
class NosEssAction : public NosAction<NosEss> {
  public:
    using Row = NosEss;
    // The name of the ESS with that number (pointing into this action's row), 0; else 1.
    int ObtainEssidByNumber(const char*& name, short number);
    // The number of the ESS with that name, 0; else 1.
    int ObtainNumberByEssid(short* number, const char* name);
    static void CompileQuery() {}
};

class NosEssAtsAction : public NosAction<NosEssAts> {
  public:
    using Row = NosEssAts;
    NOS_TL int16_t m_EssIndex{};
    NOS_TL int16_t m_NodeId{};
    NOS_TL int16_t m_IfIndex{};
    NOS_TL int64_t m_BssId{};
    NOS_Q(bssQuery)
    NOS_Q(essQuery)
    NOS_Q(atsQuery)
    NOS_Q(atsifQuery)
    NOS_Q(essatsifQuery)
    void SetSearchKey(short atsNodeId, short essIndex) {
        m_NodeId = atsNodeId;
        m_EssIndex = essIndex;
    }
    // The ESS index from the ESS of that name; unchanged when no ESS has it.
    void SetSearchKey(short atsNodeId, char* essId) {
        m_NodeId = atsNodeId;
        NosEssAction ess;
        short number = 0;
        if (ess.ObtainNumberByEssid(&number, essId) == 0) {
            m_EssIndex = number;
        }
    }
    void SetSearchKeyByEssIndex(short essIndex) { m_EssIndex = essIndex; }
    void SetSearchKeyByAtsNode(short atsNodeId) { m_NodeId = atsNodeId; }
    void SetSearchKeyByEssAtsIf(short atsNodeId, short essIndex, short ifIndex) {
        m_NodeId = atsNodeId;
        m_EssIndex = essIndex;
        m_IfIndex = ifIndex;
    }
    void SetSearchKeyByAtsIf(short atsNodeId, short ifIndex) {
        m_NodeId = atsNodeId;
        m_IfIndex = ifIndex;
    }
    void SetSearchKeyByBssId(const char* bssid) { m_BssId = NosMacKey(bssid); }
    int FetchBssKey() { return Run(bssQuery, dbCursorViewOnly); }
    int FetchEssIndex() { return Run(essQuery, dbCursorViewOnly); }
    int FetchEssIndexForUpdate() { return Run(essQuery, dbCursorForUpdate); }
    int FetchAtsNodeForUpdate() { return Run(atsQuery, dbCursorForUpdate); }
    int DeleteNodeSelected() { return DeleteBy(atsQuery); }
    int FetchAtsIfForUpdate() { return Run(atsifQuery, dbCursorForUpdate); }
    int DeleteAtsIfSelected() { return DeleteBy(atsifQuery); }
    int FetchAtsNodeIfForUpdate() { return Run(essatsifQuery, dbCursorForUpdate); }
    // Walks the current selection: true at the first row bound to that ESS number.
    bool IsJoinedToEssNum(unsigned short essNumber) {
        for (NosEssAts* r = GetFirst(); r != nullptr; r = GetNext()) {
            if (static_cast<unsigned short>(r->m_EssidNum) == essNumber) {
                return true;
            }
        }
        return false;
    }
    static void CompileQuery() {
        nosQuery.Compile("m_EssidNum=", NOS_KEY(m_EssIndex), "and m_AtsNodeId=", NOS_KEY(m_NodeId));
        bssQuery.Compile("m_BssId=", NOS_KEY(m_BssId));
        essQuery.Compile("m_EssidNum=", NOS_KEY(m_EssIndex));
        atsQuery.Compile("m_AtsNodeId=", NOS_KEY(m_NodeId));
        atsifQuery.Compile("m_AtsNodeId=", NOS_KEY(m_NodeId), "and m_IfIndex=", NOS_KEY(m_IfIndex));
        essatsifQuery.Compile("m_EssidNum=", NOS_KEY(m_EssIndex),
                              "and m_AtsNodeId=", NOS_KEY(m_NodeId),
                              "and m_IfIndex=", NOS_KEY(m_IfIndex));
    }
};

class NosEditedBssIdAction : public NosAction<NosEditedBssId> {
  public:
    using Row = NosEditedBssId;
    NOS_TL int16_t m_NodeId{};
    NOS_TL int16_t m_IfIndex{};
    NOS_TL char m_EssId[35]{};
    void SetSearchKey(short nodeId, short ifIndex, const char* essId) {
        m_NodeId = nodeId;
        m_IfIndex = ifIndex;
        NosCopyKeyKeep(m_EssId, essId);
    }
    static void CompileQuery() {
        nosQuery.Compile("m_NodeId=", NOS_KEY(m_NodeId), "and m_IfIndex=", NOS_KEY(m_IfIndex),
                         "and m_EssId=", NOS_KEY(m_EssId));
    }
};

// Tables found by an id, by a name, or by either (IKE policies, IPsec profiles, SSL servers).
#define NOS_ID_NAME_ACTION(CLASS, ROW, ID, NAME, SETNAME, IDTEXT, NAMETEXT, NAMEQ, ALLQ, EXTRA) \
    class CLASS : public NosAction<ROW> {                                                       \
      public:                                                                                   \
        using Row = ROW;                                                                        \
        NOS_TL int32_t ID{};                                                                    \
        NOS_TL char NAME[65]{};                                                                 \
        NOS_Q(NAMEQ)                                                                            \
        NOS_Q(ALLQ)                                                                             \
        void SetSearchKey(int id) { ID = id; }                                                  \
        void SETNAME(const char* name) { NosCopyKey(NAME, name); }                              \
        void SetAllSearchKey(int id, const char* name) {                                        \
            ID = id;                                                                            \
            NosCopyKey(NAME, name);                                                             \
        }                                                                                       \
        EXTRA                                                                                   \
        static void CompileQuery() {                                                            \
            nosQuery.Compile(IDTEXT, NOS_KEY(ID));                                              \
            NAMEQ.Compile(NAMETEXT, NOS_KEY(NAME));                                             \
            ALLQ.Compile(IDTEXT, NOS_KEY(ID), "or " NAMETEXT, NOS_KEY(NAME));                   \
        }                                                                                       \
    };

NOS_ID_NAME_ACTION(
    NosIkePolicyAction, NosIkePolicy, m_IkePolicyId, m_IkePolicyName, SetIkePolicyNameSearchKey,
    "m_IkePolicyId=", "m_IkePolicyName=", PolicyNameQuery, PolicyAllQuery,
    int FetchPolicyNameKeyForUpdate() { return Run(PolicyNameQuery, dbCursorForUpdate); })
NOS_ID_NAME_ACTION(
    NosIpSecProfileAction, NosIpSecProfile, m_ProfileId, m_ProfileName,
    SetIpSecProfileNameSearchKey, "m_ProfileId=", "m_ProfileName=", ProfileNameQuery,
    ProfileAllQuery,
    int FetchProfileNameKeyForUpdate() {
        return Run(ProfileNameQuery, dbCursorForUpdate);
    } int FetchProfileAllKeyForUpdate() { return Run(ProfileAllQuery, dbCursorForUpdate); })
NOS_ID_NAME_ACTION(
    NosSslVarsAction, NosSslVars, m_SslServerId, m_SslServerName, SetSslServerNameSearchKey,
    "m_SslServerId=", "m_SslServerName=", SslServerNameQuery, SslServerAllQuery,
    int FetchSslServerNameKeyForUpdate() { return Run(SslServerNameQuery, dbCursorForUpdate); })

class NosConnTemplateAction : public NosAction<NosConnTemplate> {
  public:
    using Row = NosConnTemplate;
    NOS_TL int32_t m_ConnTemplateId{};
    NOS_TL int32_t m_RemotePeerIpAddr{};
    NOS_TL int32_t m_RemotePeerSubnetmask{};
    NOS_TL char m_ConnTemplateName[65]{};
    NOS_Q(ConnTemplateNameQuery)
    NOS_Q(ConnTemplateIpQuery)
    NOS_Q(ConnTemplateAllQuery)
    void SetSearchKey(int id) { m_ConnTemplateId = id; }
    void SetConnTemplateNameSearchKey(const char* name) { NosCopyKey(m_ConnTemplateName, name); }
    void SetConnTemplateIpSearchKey(int peerIp, int peerMask) {
        m_RemotePeerIpAddr = peerIp;
        m_RemotePeerSubnetmask = peerMask;
    }
    void SetConnTemplateAllSearchKey(int peerIp, int peerMask, int id, const char* name) {
        m_RemotePeerIpAddr = peerIp;
        m_RemotePeerSubnetmask = peerMask;
        m_ConnTemplateId = id;
        NosCopyKey(m_ConnTemplateName, name);
    }
    int FetchConnTemplateNameKeyForUpdate() {
        return Run(ConnTemplateNameQuery, dbCursorForUpdate);
    }
    int DeleteConnTemplateNameSelected() { return DeleteBy(ConnTemplateNameQuery); }
    int FetchConnTemplateIpKeyForUpdate() { return Run(ConnTemplateIpQuery, dbCursorForUpdate); }
    int DeleteConnTemplateIpSelected() { return DeleteBy(ConnTemplateIpQuery); }
    int FetchConnTemplateAllKeyForUpdate() { return Run(ConnTemplateAllQuery, dbCursorForUpdate); }
    static void CompileQuery() {
        nosQuery.Compile("m_ConnTemplateId=", NOS_KEY(m_ConnTemplateId));
        ConnTemplateNameQuery.Compile("m_ConnTemplateName=", NOS_KEY(m_ConnTemplateName));
        ConnTemplateIpQuery.Compile("m_RemotePeerIpAddr=", NOS_KEY(m_RemotePeerIpAddr),
                                    "and m_RemotePeerSubnetmask=", NOS_KEY(m_RemotePeerSubnetmask));
        // AND binds tighter than OR: id, or name, or both peer address and mask.
        ConnTemplateAllQuery.Compile(
            "m_ConnTemplateId=", NOS_KEY(m_ConnTemplateId),
            "or m_ConnTemplateName=", NOS_KEY(m_ConnTemplateName),
            "or m_RemotePeerIpAddr=", NOS_KEY(m_RemotePeerIpAddr),
            "and m_RemotePeerSubnetmask=", NOS_KEY(m_RemotePeerSubnetmask));
    }
};

NOS_TEXT_ACTION(NosRadiusProfileAction, NosRadiusProfile, m_Name, 17, "m_Name =")
NOS_TEXT_ACTION(NosSecurityProfileAction, NosSecurityProfile, m_Name, 33, "m_Name =")
NOS_TEXT_ACTION(NosPacketCaptureAction, NosPacketCapture, m_Name, 33, "m_Name =")

class NosSecurityRuleAction : public NosAction<NosSecurityRule> {
  public:
    using Row = NosSecurityRule;
    NOS_TL char m_SecurityProfileName[33]{};
    NOS_TL int32_t m_Priority{};
    // The rule name is not part of the match.
    void SetSearchKey(const char* /*ruleName*/, const char* profileName, int priority) {
        NosCopyKey(m_SecurityProfileName, profileName);
        m_Priority = priority;
    }
    static void CompileQuery() {
        nosQuery.Compile("m_SecurityProfileName =", NOS_KEY(m_SecurityProfileName),
                         "and m_Priority =", NOS_KEY(m_Priority));
    }
};

NOS_INT_ACTION(NosVpnClientWebUrlAction, NosVpnClientWebUrl, m_Id, int32_t, "m_WebPageId =")
NOS_INT_ACTION(NosAuthModeAction, NosAuthMode, m_AuthId, int32_t, "m_AuthId=")
NOS_TEXT_ACTION(NosVlanAction, NosVlan, m_Name, 33, "m_Name=")
NOS_TEXT_ACTION(NosGREAction, NosGRE, m_Name, 33, "m_Name=")

class NosApConnectivityAction : public NosAction<NosApConnectivity> {
  public:
    using Row = NosApConnectivity;
    NOS_TL int16_t m_NodeId{};
    NOS_TL int16_t m_IfIndex{};
    void SetSearchKey(short nodeId, short ifIndex) {
        m_NodeId = nodeId;
        m_IfIndex = ifIndex;
    }
    static void CompileQuery() {
        nosQuery.Compile("m_NodeId=", NOS_KEY(m_NodeId), "and m_IfIndex=", NOS_KEY(m_IfIndex));
    }
};

NOS_MAC_ACTION(NosAp2ControllerMapAction, NosAp2ControllerMap, m_ApMac, "m_ApMac=")
NOS_INT_ACTION(NosApIp2ControllerMapAction, NosApIp2ControllerMap, m_ApSubnetIp, int32_t,
               "m_ApSubnetIp=")

class NosIf80211CapAction : public NosAction<NosIf80211Cap> {
  public:
    using Row = NosIf80211Cap;
    NOS_TL int16_t m_NmsNodeId{};
    NOS_TL int16_t m_IfIndex{};
    NOS_TL int16_t m_Antenna{};
    NOS_Q(nodeIndexQuery)
    NOS_Q(nodeQuery)
    void SetSearchKey(short nodeId, short ifIndex, short antenna) {
        m_NmsNodeId = nodeId;
        m_IfIndex = ifIndex;
        m_Antenna = antenna;
    }
    void SetSearchKeyWithNodeAndIndex(short nodeId, short ifIndex) {
        m_NmsNodeId = nodeId;
        m_IfIndex = ifIndex;
    }
    void SetSearchKeyWithNode(short nodeId) { m_NmsNodeId = nodeId; }
    int FetchUsingNodeAndIndex() { return Run(nodeIndexQuery, dbCursorViewOnly); }
    int FetchUsingNode() { return Run(nodeQuery, dbCursorViewOnly); }
    int FetchUsingNodeForUpdate() { return Run(nodeQuery, dbCursorForUpdate); }
    int DeleteNodeSelected() { return DeleteBy(nodeQuery); }
    static void CompileQuery() {
        nosQuery.Compile("m_NmsNodeId=", NOS_KEY(m_NmsNodeId), "and m_IfIndex=", NOS_KEY(m_IfIndex),
                         "and m_Antenna=", NOS_KEY(m_Antenna));
        nodeIndexQuery.Compile("m_NmsNodeId=", NOS_KEY(m_NmsNodeId),
                               "and m_IfIndex=", NOS_KEY(m_IfIndex));
        nodeQuery.Compile("m_NmsNodeId=", NOS_KEY(m_NmsNodeId));
    }
};

class NosApSwapAction : public NosAction<NosApSwap> {
  public:
    using Row = NosApSwap;
    NOS_TL char m_OldApMac[19]{};
    NOS_TL char m_NewApMac[19]{};
    NOS_Q(newMacQuery)
    void SetSearchKey(const char* oldMac) { NosCopyKeyKeep(m_OldApMac, oldMac); }
    void SetSearchKeyWithNewMac(const char* newMac) { NosCopyKeyKeep(m_NewApMac, newMac); }
    int FetchNewMac() { return Run(newMacQuery, dbCursorViewOnly); }
    static void CompileQuery() {
        nosQuery.Compile("m_OldApMac=", NOS_KEY(m_OldApMac));
        newMacQuery.Compile("m_NewApMac=", NOS_KEY(m_NewApMac));
    }
};

class NosIcrAction : public NosAction<NosIcr> {
  public:
    using Row = NosIcr;
    NOS_TL int32_t m_ControllerIp{};
    NOS_TL char m_EssId[35]{};
    NOS_Q(essIpQuery)
    void SetSearchKey(int controllerIp) { m_ControllerIp = controllerIp; }
    void SetSearchKeyByEssIp(int controllerIp, const char* essId) {
        m_ControllerIp = controllerIp;
        NosCopyKeyKeep(m_EssId, essId);
    }
    int FetchByEssIpKeyForUpdate() { return Run(essIpQuery, dbCursorForUpdate); }
    static void CompileQuery() {
        nosQuery.Compile("m_ControllerIp=", NOS_KEY(m_ControllerIp));
        essIpQuery.Compile("m_ControllerIp=", NOS_KEY(m_ControllerIp),
                           "and m_EssId=", NOS_KEY(m_EssId));
    }
};

NOS_TEXT_ACTION(NosLocalUserMgmtAction, NosLocalUserMgmt, m_UserName, 65, "m_UserName=")

// Tables with no search key and no query of their own: their main query selects every row.
#define NOS_PLAIN_ACTION(CLASS, ROW)      \
    class CLASS : public NosAction<ROW> { \
      public:                             \
        using Row = ROW;                  \
    };
NOS_PLAIN_ACTION(NosQosVarAction, NosQosVars)
NOS_PLAIN_ACTION(NosIgmpSnoopAction, NosIgmpSnoop)
NOS_PLAIN_ACTION(NosAclAction, NosAcl)
NOS_PLAIN_ACTION(NosAirFirewallAction, NosAirFirewall)
NOS_PLAIN_ACTION(NosThrdPartyIdsIpsAction, NosThrdPartyIdsIps)
NOS_PLAIN_ACTION(NosLumoAction, NosLumo)
NOS_PLAIN_ACTION(NosThresholdVarsAction, NosThresholdVars)
NOS_PLAIN_ACTION(NosUdpBcastUpstreamAllPortsAction, NosUdpBcastUpstreamAllPorts)
NOS_PLAIN_ACTION(NosUdpBcastDownstreamAllPortsAction, NosUdpBcastDownstreamAllPorts)
NOS_PLAIN_ACTION(NosWncMiscAction, NosWncMisc)
NOS_PLAIN_ACTION(NosWncAeroscoutAction, NosWncAeroscout)

// Compiles every action's queries, in start-up order (called by Nos::Init).
void NosCompileQueries();

#endif
