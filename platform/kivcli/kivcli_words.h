/* Splitting a command line into words for the CLI front end. */
#ifndef QUOR_PLATFORM_KIVCLI_WORDS_H
#define QUOR_PLATFORM_KIVCLI_WORDS_H

#include <string>
#include <vector>

namespace Kivcli {

/* Splits on blanks and tabs; single and double quotes group text (the quotes are
 * dropped, quoted parts join the word they touch).  Returns false, with an error text,
 * for an unterminated quote. */
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);

}  // namespace Kivcli

#endif
