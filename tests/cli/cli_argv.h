/* The words of a command line as the argv a CliCommand points to. */
#ifndef QUOR_TESTS_CLI_ARGV_H
#define QUOR_TESTS_CLI_ARGV_H

#include <string.h>

#include <string>
#include <vector>

namespace CliTest {

/* One block of NUL-terminated words and the pointers into it, ended by a null pointer.  A
   command set from it points into it: it must outlive the command's use. */
class Argv {
  public:
    explicit Argv(const std::vector<std::string>& words) {
        for (const std::string& w : words)
            m_Block.append(w.c_str(), w.size() + 1);
        for (size_t off = 0; off < m_Block.size(); off += strlen(&m_Block[off]) + 1)
            m_Argv.push_back(&m_Block[off]);
        m_Argc = int(m_Argv.size());
        m_Argv.push_back(nullptr);
    }
    Argv(const Argv&) = delete;
    Argv& operator=(const Argv&) = delete;

    int argc() const { return m_Argc; }
    char** argv() { return m_Argv.data(); }

  private:
    std::string m_Block;
    std::vector<char*> m_Argv;
    int m_Argc = 0;
};

}  // namespace CliTest

#endif
