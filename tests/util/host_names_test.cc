#include "util/host_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quor;

TEST(HostNames, HostNamesAsRfc1123Allows) {
    for (const char* ok : {"wnc", "wnc-1", "1wnc", "wnc.example", "a"})
        EXPECT_TRUE(IsValidHostName(ok)) << ok;
    for (const char* bad : {"", "-wnc", "wnc-", "a..b", ".a", "a.", "wn c", "wnc\n", "w\"nc",
                            "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(IsValidHostName(bad)) << bad;
    EXPECT_FALSE(IsValidHostName(nullptr));
}

// The domain reaches the resolver file verbatim: only plain labels pass.
TEST(HostNames, DomainsOfPlainLabels) {
    std::string label63(63, 'a');
    std::string longest = label63 + "." + std::string(8, 'b');  // 72 characters
    for (const std::string& ok : {std::string("example.com"), std::string("x"),
                                  std::string("corp-1.example.org"), label63, longest})
        EXPECT_TRUE(IsValidDomainName(ok.c_str())) << ok;
    for (const std::string& bad :
         {std::string(""), std::string("a b"), std::string("x\nnameserver 1.2.3.4"),
          std::string("x\tb"), std::string("-x.com"), std::string("x-.com"), std::string("a..b"),
          std::string(".a"), std::string("a."), std::string(64, 'a'), longest + "c",
          std::string("a;b"), std::string("a_b")})
        EXPECT_FALSE(IsValidDomainName(bad.c_str())) << bad;
    EXPECT_FALSE(IsValidDomainName(nullptr));
}
