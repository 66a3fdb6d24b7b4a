// Checks of names that the system writes into its network files: host names (network
// and hosts files) and the DNS domain (the resolver file).
#ifndef QUOR_UTIL_HOST_NAMES_H
#define QUOR_UTIL_HOST_NAMES_H

namespace Quor {

// True for a host name as RFC 1123 allows it, at most 32 characters: labels of letters,
// digits and "-" separated by single dots, no label beginning or ending with "-".
bool IsValidHostName(const char* name);
// True for a DNS domain of the same labels, each at most 63 characters, at most 72
// characters in all (so that its "domain" line of the resolver file stays one line that
// the readers take in whole).
bool IsValidDomainName(const char* name);

}  // namespace Quor

#endif
