/*
 * The argument parsers of the CLI daemon: every handler and column parser checks its
 * arguments with these.  Each writes the caller's variable only on success and returns 0
 * or QRET_FAILED; with report clear a parser fails silently, so callers can try one
 * reading after another.
 */
#ifndef QUOR_CMDD_CLICOMMONUTILS_H
#define QUOR_CMDD_CLICOMMONUTILS_H

#include <stdint.h>

#include "util/cli_core.h"

int ClidCheckArgCount(_cli_context_t* ctx, int least, int most, int argc);
int ClidParseInt(_cli_context_t* ctx, int32_t* out, const char* text, int32_t min, int32_t max,
                 bool report);
int ClidParseUInt32(_cli_context_t* ctx, uint32_t* out, const char* text, uint32_t min,
                    uint32_t max, bool report);
int ClidParseUInt16(_cli_context_t* ctx, uint16_t* out, const char* text, uint16_t min,
                    uint16_t max, bool report);
int ClidParseUInt8(_cli_context_t* ctx, uint8_t* out, const char* text, uint8_t min, uint8_t max,
                   bool report);
int ClidParseOnOff(_cli_context_t* ctx, uint8_t* out, const char* text, bool report);
/* copy set: the text is copied into dest (a char array of at least max + 1 bytes);
 * otherwise dest is a const char** that receives the text's address. */
int ClidCheckStringLength(_cli_context_t* ctx, void* dest, const char* text, const char* label,
                          int min, int max, bool copy, bool report);
int ClidParseIpNet(_cli_context_t* ctx, uint32_t* out, const char* text, bool report);
int ClidParseIpHost(_cli_context_t* ctx, uint32_t* out, const char* text, bool report);
int ClidParseNetmaskNet(_cli_context_t* ctx, uint32_t* out, const char* text, bool report);
int ClidParseNetmaskHost(_cli_context_t* ctx, uint32_t* out, const char* text, bool report);
int ClidParseMac(_cli_context_t* ctx, uint8_t* dest, const char* text, bool report);

void ClidTrimBlanks(char* text);
/* Dotted text of a host-order address, in one of eight buffers used in turn (the ninth
 * call after it overwrites it). */
const char* ClidIpToString(uint32_t host_order);

#endif
