// The words the cases of the operator tables are written in: an XML CLI transaction of one
// Table entry, its fields, the answer's body, and a query of the demo's database.
#ifndef QUOR_TESTS_E2E_OPERATOR_WORDS_H
#define QUOR_TESTS_E2E_OPERATOR_WORDS_H

#include <string>

namespace QuorTest {

inline std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// An XML CLI transaction of one Table entry.
inline std::string Xml(const std::string& id, const std::string& table, const std::string& action,
                       const std::string& fields) {
    return "{XML} '<Session><Transaction id=\"" + id + "\"><Table name=\"" + table +
           "\" action=\"" + action + "\"><Entry>" + fields + "</Entry></Table></Transaction>'";
}

inline std::string Field(const std::string& name, const std::string& value) {
    return "<Field name=\"" + name + "\">" + value + "</Field>";
}

inline std::string Body(int status, const std::string& description) {
    return "<Body status=\"" + std::to_string(status) + "\" statusdescription=\"" + description +
           "\"";
}

inline std::string Db(const std::string& query) {
    return "{DB} \"" + query + "\"";
}

}  // namespace QuorTest

#endif
