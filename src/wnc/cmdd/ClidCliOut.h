/* The text sink that sends the runtime library's file and path messages to the CLI
 * connection running the command.  A command that needs one keeps it on its stack. */
#ifndef QUOR_CMDD_CLIDCLIOUT_H
#define QUOR_CMDD_CLIDCLIOUT_H

#include "util/NmsOutput.h"
#include "util/cli_core.h"

class CliOut : public Quor::NmsOutput {
  public:
    /* A session above level 2 is privileged: it may use the wider set of directories. */
    explicit CliOut(_cli_context_t* ctx) : m_Ctx(ctx) { m_Flags = ctx->auth > 2 ? 1 : 0; }
    ~CliOut() override;
    /* Formats into 4,096 bytes (longer text is cut) and writes it to the connection. */
    void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  private:
    _cli_context_t* m_Ctx;
};

#endif
