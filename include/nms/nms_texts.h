/*
 * Value texts and parsers of management records: rate sets, single rates, security
 * modes, log types, months and dates, MAC addresses, byte runs, ESS names, WEP keys, the
 * audit-line header, and the parsers of the enumerations that operators type.
 *
 * Parsers leave their output unwritten when they refuse a text, except where noted.
 * convertEthernetAddrToBinary, convertEthernetAddrToString, NmsSyslogPushBackHeader and
 * NmsSyslogDummy are part of the kernel build as well; everything else is user space.
 */
#ifndef QUOR_NMS_NMS_TEXTS_H
#define QUOR_NMS_NMS_TEXTS_H

#include "nms/nms_enums.h"

/* Result codes of the parsers. */
#define NMS_QRET_FAILED (-131071)
#define NMS_QRET_INVALID_PARAMETER ((int32_t)0xFFF50007)

/* Transmit-rate sets: one bit per rate. */
typedef enum NmsTransmitRate_t NMS_ENUM_BASE {
    TRANSMIT_RATE_NOT_SUPPORTED = 0,
    TRANSMIT_RATE_1 = 0x1,
    TRANSMIT_RATE_2 = 0x2,
    TRANSMIT_RATE_5_5 = 0x4,
    TRANSMIT_RATE_11 = 0x8
} NmsTransmitRate_t;

typedef enum NmsTransmitRate_BG_t NMS_ENUM_BASE {
    BGTRANSMIT_RATE_NOT_SUPPORTED = 0,
    BGTRANSMIT_RATE_1 = 0x1,
    BGTRANSMIT_RATE_2 = 0x2,
    BGTRANSMIT_RATE_5_5 = 0x4,
    BGTRANSMIT_RATE_11 = 0x8,
    BGTRANSMIT_RATE_6 = 0x10,
    BGTRANSMIT_RATE_9 = 0x20,
    BGTRANSMIT_RATE_12 = 0x40,
    BGTRANSMIT_RATE_18 = 0x80,
    BGTRANSMIT_RATE_22 = 0x100,
    BGTRANSMIT_RATE_24 = 0x200,
    BGTRANSMIT_RATE_33 = 0x400,
    BGTRANSMIT_RATE_36 = 0x800,
    BGTRANSMIT_RATE_48 = 0x1000,
    BGTRANSMIT_RATE_54 = 0x2000
} NmsTransmitRate_BG_t;

typedef enum NmsTransmitRate_AG_t NMS_ENUM_BASE {
    AGTRANSMIT_RATE_NOT_SUPPORTED = 0,
    AGTRANSMIT_RATE_6 = 0x10,
    AGTRANSMIT_RATE_9 = 0x20,
    AGTRANSMIT_RATE_12 = 0x40,
    AGTRANSMIT_RATE_18 = 0x80,
    AGTRANSMIT_RATE_22 = 0x100,
    AGTRANSMIT_RATE_24 = 0x200,
    AGTRANSMIT_RATE_33 = 0x400,
    AGTRANSMIT_RATE_36 = 0x800,
    AGTRANSMIT_RATE_48 = 0x1000,
    AGTRANSMIT_RATE_54 = 0x2000
} NmsTransmitRate_AG_t;

/* Bit n is MCS index n. */
typedef enum NmsTransmitRate_HT_t NMS_ENUM_BASE {
    HTTRANSMIT_RATE_NOT_SUPPORTED = 0,
    HTTRANSMIT_RATE_0 = 0x1,
    HTTRANSMIT_RATE_1 = 0x2,
    HTTRANSMIT_RATE_2 = 0x4,
    HTTRANSMIT_RATE_3 = 0x8,
    HTTRANSMIT_RATE_4 = 0x10,
    HTTRANSMIT_RATE_5 = 0x20,
    HTTRANSMIT_RATE_6 = 0x40,
    HTTRANSMIT_RATE_7 = 0x80,
    HTTRANSMIT_RATE_8 = 0x100,
    HTTRANSMIT_RATE_9 = 0x200,
    HTTRANSMIT_RATE_10 = 0x400,
    HTTRANSMIT_RATE_11 = 0x800,
    HTTRANSMIT_RATE_12 = 0x1000,
    HTTRANSMIT_RATE_13 = 0x2000,
    HTTRANSMIT_RATE_14 = 0x4000,
    HTTRANSMIT_RATE_15 = 0x8000
} NmsTransmitRate_HT_t;

/* Room that a rate-set text needs, terminating zero included. */
#define NMS_RATE_TEXT_SIZE 128

struct sockaddr;

NMS_EXTERN_C_BEGIN

/* Parses "00:0c:29:01:02:03", "000c29010203" or "0:c:29:1:2:3" into a hardware address:
 * a 16-bit hardware type (set to 1, Ethernet) followed by the six bytes.  0 or
 * NMS_QRET_FAILED; on failure some bytes may have been stored. */
int32_t convertEthernetAddrToBinary(const char* text, struct sockaddr* out);
/* "xx:xx:xx:xx:xx:xx" into out (18 bytes); returns the characters written (17). */
int convertEthernetAddrToString(char* out, const uint8_t* mac);
/* Appends "[CREATE:title]", "[DELETE:title]" or "[MODIFY:title]" to line; returns line. */
char* NmsSyslogPushBackHeader(char* line, uint32_t operation, const char* title);
void NmsSyslogDummy(void);

NMS_EXTERN_C_END

#if defined(__cplusplus) && !defined(QUOR_KERNEL)

/* Rate sets: appends the set's text to out (NMS_RATE_TEXT_SIZE bytes) and returns out; an
 * empty HT set returns "NotSupported" and leaves out alone. */
const char* ToString(char* out, NmsTransmitRate_t set);
const char* ToString(char* out, NmsTransmitRate_BG_t set);
const char* ToString(char* out, NmsTransmitRate_AG_t set);
const char* ToString(char* out, NmsTransmitRate_HT_t set);

const char* TransmitRateToString(uint32_t rate);
int32_t StringToTransmitRate(const char* text, NmsTransmitRate_t* out);
const char* SecurityModeToString(uint8_t mode);
const char* LogTypeToString(uint32_t type);
const char* LogSeverityToString(uint32_t severity);
const char* OnOffToString(bool on);
int StringToOnOff(const char* text);
const char* MonthToString(int month);
int StringToMonth(const char* text);
int32_t convertAbsTimeFromString(const char* text, NmsAbsTime_t* out);
/* "MM/DD hh:mm:ss" in local time (15 bytes); the characters written, 0 without out. */
int convertTimeStampToAscii(uint32_t time, char* out);
int MacToString(char* out, const uint8_t* mac);
/* An IPv4 address, the one form every interface takes: four decimal numbers of 0 to 255
 * between dots, none with a leading zero ("10.0.0.1"); any other text (a plain number,
 * three groups, "010.0.0.1", blanks) is refused.  0 with *out set in host order, or
 * NMS_QRET_FAILED. */
int32_t StringToIpv4(const char* text, uint32_t* out);
void BufferToString(char* out, const uint8_t* bytes, uint32_t n);
bool EssIdHasSpecialChars(const char* text);
/* Hex digits into a 5- or 13-byte WEP key; 0 or NMS_QRET_INVALID_PARAMETER.  An odd
 * number of digits is refused; a refused key leaves key and keyLength unwritten, except
 * that a bad character reports its index in keyLength. */
int32_t ConvertAndSaveWepKey(const char* hex, uint16_t length, uint8_t* key, uint16_t* keyLength);

/* Parsers and texts of single enumerations. */
NmsAdministrativeState_t StringToAdministrativeState(const char* text);
NmsCoordAlgorithm_t StringToCoordAlgorithm(const char* text);
NmsAssignmentAlgorithm_t StringToAssignmentAlgorithm(const char* text);
NmsControllerHwType_t StringToControllerHwType(const char* text);
const char* AscAtsRelationshipToString(NodeRelationship_t value);
const char* ControllerHwToString(NmsControllerHwType_t value);
const char* L3SecurityModeToString(NmsL3SecurityMode_t value);
const char* SslAuthProtocolToString(uint32_t value);
const char* IkeAuthentAlgoToString(uint32_t value);
const char* IpSecEncryptAlgoToString(uint32_t value);
const char* IkeHashAlgoToString(uint32_t value);
const char* IpSecAuthenAlgoToString(uint32_t value);
const char* IpsecDataChannelToString(uint32_t value);
const char* IpsecModeToString(uint32_t value);
const char* ConnStateToString(uint32_t state);
NmsSslAuthProtocolType_t StringToSslAuthProtocol(const char* text);
NmsIpHashAlgorithm_t StringToIkeHashAlgo(const char* text);
NmsIpSecAuthAlgorithm_t StringToIpSecAuthentAlgo(const char* text);

#endif

#endif
