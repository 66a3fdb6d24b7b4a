/*
 * The row classes of the configuration database, one per table, generated from
 * nos_tables.def: the stored fields in descriptor order, a getter and setter per field, the
 * record mapping (SetFrom, CopyTo, SetSomeFieldsUsing) over the generic table mapping, and
 * the few accessors of a table that read or write a field in another form (NOS_EXTRA_*).
 */
#ifndef QUOR_WNC_DB_NOS_ROWS_H
#define QUOR_WNC_DB_NOS_ROWS_H

#include <cstdint>
#include <cstring>

#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_schema.h"

// NosStation has no management record.
struct NosNoRecord {};

template <class T>
struct NosRowTraits;  // Table(): the descriptor of row class T

inline constexpr long NosTextLimit(NosRule rule, long argument) {
    return rule == NosRule::TEXT ? argument : 0;
}

// Field setters: a text longer than its column's limit (the record array it is copied back
// into) is refused and the field keeps its value.
inline bool NosAssign(const char*& field, const char* value, long limit) {
    if (limit > 0 && value != nullptr && std::strlen(value) > static_cast<size_t>(limit)) {
        return false;
    }
    field = value;
    return true;
}
template <class F, class V>
inline bool NosAssign(F& field, const V& value, long) {
    field = static_cast<F>(value);
    return true;
}

#define NOS_EXTRA_NONE

#define NOS_MAC_ACCESSORS(SET, GET, FIELD) \
    void SET(const void* mac) {            \
        FIELD = Mac2Int8Mac(mac);          \
    }                                      \
    void GET(void* mac) const {            \
        Int8Mac2Mac(FIELD, mac);           \
    }

#define NOS_EXTRA_ATS                         \
    int16_t GetId() const {                   \
        return id;                            \
    }                                         \
    int16_t GetCommId() const {               \
        return commNodeId;                    \
    }                                         \
    int16_t GetAvailStatus() const {          \
        return availStatus;                   \
    }                                         \
    const char* GetNameDescr() const {        \
        return descr;                         \
    }                                         \
    int16_t GetOperState() const {            \
        return operState;                     \
    }                                         \
    int16_t GetAtsHwType() const {            \
        return apHwType;                      \
    }                                         \
    int32_t GetAtsRole() const {              \
        return apRole;                        \
    }                                         \
    int16_t GetAtsIndoorOutdoorType() const { \
        return indoorOutdoorType;             \
    }

#define NOS_EXTRA_IF                    \
    int32_t GetDefaultGateway() const { \
        return m_DefaultGatewayAddr;    \
    }

#define NOS_EXTRA_IF80211                                                                 \
    int16_t GetChannel() const {                                                          \
        return m_IfChannel;                                                               \
    }                                                                                     \
    int16_t GetIfChannelWidth() const {                                                   \
        return m_ChannelWidth;                                                            \
    }                                                                                     \
    void SetCommNodeId(int16_t id) {                                                      \
        m_AtsCommNodeId = id;                                                             \
    }                                                                                     \
    void GetAtsMacAddress(void* mac) const {                                              \
        Int8Mac2Mac(m_AtsMacAddress, mac);                                                \
    }                                                                                     \
    int16_t GetIfApMimoMode() const {                                                     \
        return m_MimoMode;                                                                \
    }                                                                                     \
    int16_t GetIfMode() const {                                                           \
        return m_IfRfMode;                                                                \
    }                                                                                     \
    int16_t GetIfNonlyMode() const {                                                      \
        return m_NOnlyMode;                                                               \
    }                                                                                     \
    /* Three power levels: bytes 2 to 4 of the stored value; a 0 level keeps its byte. */ \
    void SetConfiguredTxPower(const uint8_t* levels, int count) {                         \
        if (levels == nullptr || count != 3) {                                            \
            return;                                                                       \
        }                                                                                 \
        uint8_t b[8];                                                                     \
        std::memcpy(b, &m_IfConfiguredTxPower, 8);                                        \
        b[0] = b[1] = 0;                                                                  \
        for (int i = 0; i < 3; i++) {                                                     \
            if (levels[i] != 0) {                                                         \
                b[2 + i] = levels[i];                                                     \
            }                                                                             \
        }                                                                                 \
        std::memcpy(&m_IfConfiguredTxPower, b, 8);                                        \
    }

#define NOS_EXTRA_QOSCTR              \
    int32_t GetCodecEnum() const {    \
        return m_QosCtrCodecEnum;     \
    }                                 \
    int32_t GetProtocolType() const { \
        return m_QosCtrProtocol;      \
    }                                 \
    int16_t GetDefault() const {      \
        return m_QosCtrDefault;       \
    }                                 \
    void SetDefault(short value) {    \
        m_QosCtrDefault = value;      \
    }

#define NOS_EXTRA_QOSVARS          \
    int16_t GetProxyType() const { \
        return m_QosProxyType;     \
    }

#define NOS_EXTRA_WNCVARS             \
    int32_t GetDhcpServerIp() const { \
        return m_DhcpServer;          \
    }                                 \
    int32_t GetBondingState() const { \
        return m_Bonding;             \
    }

#define NOS_EXTRA_IGMP                             \
    void SetIgmpSnoopState(int state) {            \
        m_IgmpSnoop = static_cast<int16_t>(state); \
    }

#define NOS_EXTRA_CHANNEL NOS_MAC_ACCESSORS(SetBssid, GetBssId, m_BssId)

#define NOS_EXTRA_SSL                                               \
    const char* GetSslCertificateName() const {                     \
        return m_SslCertificateFileName;                            \
    }                                                               \
    bool SetCertificateName(const char* name) {                     \
        return NosAssign(m_SslCertificateFileName, name, 128);      \
    }                                                               \
    int32_t GetSslServerPort() const {                              \
        return m_SslServerPortNumber;                               \
    }                                                               \
    void SetUserAuth(int protocol) {                                \
        m_SslUserAuthProtocolType = static_cast<int16_t>(protocol); \
    }

#define NOS_EXTRA_CONNTEMPLATE        \
    const char* GetName() const {     \
        return m_ConnTemplateName;    \
    }                                 \
    int32_t GetRemotePeerIp() const { \
        return m_RemotePeerIpAddr;    \
    }

#define NOS_EXTRA_WEBURL                                     \
    bool SetLoginWebPageUrl(const char* url) {               \
        return NosAssign(m_LoginUrlPathName, url, 32);       \
    }                                                        \
    bool SetStatusWebPageUrl(const char* url) {              \
        return NosAssign(m_StatusUrlPathName, url, 32);      \
    }                                                        \
    bool SetErrStatusWebPageUrl(const char* url) {           \
        return NosAssign(m_ErrorStatusUrlPathName, url, 32); \
    }

#define NOS_EXTRA_ESS                            \
    int16_t GetEssState() const {                \
        return m_State;                          \
    }                                            \
    int32_t GetApsShareChannelAndBssId() const { \
        return m_APsShareChannelAndBssId;        \
    }                                            \
    int32_t GetBBaseTxRates() const {            \
        return m_BaseTxRates;                    \
    }                                            \
    int32_t GetBSupportedTxRates() const {       \
        return m_SupportedTxRates;               \
    }

#define NOS_EXTRA_ESSATS                     \
    void SetOperChannel(int16_t channel) {   \
        m_IfOperChannel = channel;           \
    }                                        \
    int16_t GetIfVirtualBssMode() const {    \
        return m_VirtualBSS;                 \
    }                                        \
    void SetIfVirtualBssMode(int16_t mode) { \
        m_VirtualBSS = mode;                 \
    }                                        \
    NOS_MAC_ACCESSORS(SetBssId, GetBssId, m_BssId)

#define NOS_EXTRA_BSSID NOS_MAC_ACCESSORS(SetBssId, GetBssId, m_BssId)
#define NOS_EXTRA_AP2CTRL NOS_MAC_ACCESSORS(SetApMac, GetApMac, m_ApMac)
#define NOS_EXTRA_PCAP NOS_MAC_ACCESSORS(SetMac, GetMac, m_DestinationMac)

#define NOS_EXTRA_RADIUS              \
    const char* GetVlanName() const { \
        return m_RadiusVlanName;      \
    }

#define NOS_EXTRA_SECPROFILE      \
    int16_t GetLogging() const {  \
        return m_SecurityLogging; \
    }

// The row classes.
#define NOS_TABLE(T, CLASS, REC, MODE, BITS, FORM, SOMEBITS) \
    struct T;                                                \
    template <>                                              \
    struct NosRowTraits<T> {                                 \
        static NosTable& Table();                            \
    };                                                       \
    struct T {                                               \
        using Record = REC;
#define NOS_COL(T, PFX, STEM, TYPE, KEY, RECFIELD, RULE, ARG, FLAGS)          \
    NosCType_##TYPE PFX##STEM{};                                              \
    const NosCType_##TYPE& Get##STEM() const {                                \
        return PFX##STEM;                                                     \
    }                                                                         \
    bool Set##STEM(const NosCType_##TYPE& value) {                            \
        return NosAssign(PFX##STEM, value, NosTextLimit(NosRule::RULE, ARG)); \
    }
#define NOS_END(T, EXTRA)                                                \
    EXTRA                                                                \
    void SetFrom(const Record& record) {                                 \
        NosSetFrom(NosRowTraits<T>::Table(), this, &record);             \
    }                                                                    \
    void SetFrom(const void* record) {                                   \
        NosSetFrom(NosRowTraits<T>::Table(), this, record);              \
    }                                                                    \
    void CopyTo(Record& record) const {                                  \
        NosCopyTo(NosRowTraits<T>::Table(), this, &record);              \
    }                                                                    \
    void SetSomeFieldsUsing(Record& request) {                           \
        NosSetSomeFieldsUsing(NosRowTraits<T>::Table(), this, &request); \
    }                                                                    \
    }                                                                    \
    ;
#define NB kNosNullBit
#define XB(n) (uint64_t{1} << (n))
#include "wnc/db/nos_tables.def"
#undef NOS_TABLE
#undef NOS_COL
#undef NOS_END
#undef NB
#undef XB

#endif
