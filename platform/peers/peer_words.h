// Words of peerd's command language: splitting a line, numbers, addresses and hex bytes.
#ifndef QUOR_PEERS_PEER_WORDS_H
#define QUOR_PEERS_PEER_WORDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace Quor::Peers {

// Splits a command line into words.  Blanks separate words; "..." keeps blanks inside a
// word (\" and \\ stand for themselves there); a word that begins with # ends the line.
// Returns false (err set) on an unterminated quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& err);

bool ParseInt(const std::string& text, long long lo, long long hi, long long& out);

// Pairs of hex digits, optionally separated by ':', '-' or blanks.
bool ParseHexBytes(const std::string& text, std::string& out);

// A mailbox address NODE:INST:MBX (each a 16-bit number).
struct MbxAddress {
    int16_t node = 0;
    int16_t instance = 0;
    int16_t mailbox = 0;
};
bool ParseMbxAddress(const std::string& text, MbxAddress& out);
std::string AddressText(int node, int instance, int mailbox);

}  // namespace Quor::Peers

#endif
