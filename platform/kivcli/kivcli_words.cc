#include "kivcli_words.h"

namespace Kivcli {

bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (in_word)
                words->push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quote) {
        *error =
            std::string("Error: Unterminated ") + (quote == '"' ? "double" : "single") + " quote.";
        words->clear();
        return false;
    }
    if (in_word)
        words->push_back(word);
    return true;
}

}  // namespace Kivcli
