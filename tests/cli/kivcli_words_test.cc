/* Word splitting of kivcli command lines. */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivcli_words.h"

namespace {

TEST(KivcliWords, BlanksAndQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"vlan new lab tag = 10", {"vlan", "new", "lab", "tag", "=", "10"}},
        {"  a\tb  ", {"a", "b"}},
        {"set comment = 'two  words'", {"set", "comment", "=", "two  words"}},
        {"x \"it's\" 'say \"hi\"'", {"x", "it's", "say \"hi\""}},
        {"a'b c'd", {"ab cd"}},
        {"a '' b", {"a", "", "b"}},
        {"back\\slash", {"back\\slash"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(Kivcli::SplitWords(c.line, &words, &error)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(Kivcli::SplitWords("echo 'open", &words, &error));
    EXPECT_EQ(error, "Error: Unterminated single quote.");
    EXPECT_TRUE(words.empty());
}

}  // namespace
