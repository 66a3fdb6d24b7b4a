/* A connection context without socket for the unit tests: output stays in its queue. */
#ifndef QUOR_TESTS_CLI_CONN_H
#define QUOR_TESTS_CLI_CONN_H

#include <string>
#include <vector>

#include "cli_argv.h"
#include "util/CliCtlrContext.h"
#include "util/cli_core.h"

namespace CliTest {

struct Conn {
    explicit Conn(uint32_t auth, int columns = 80) {
        ctx.auth = auth;
        ctx.columns = columns;
        ctx.rows = 24;
        ctx.radix = 10;
        ctx.style = CLI_STYLE_CONSOLE;
        ctx.ctlr = &ctlr;
    }
    /* Runs one line as the server does; returns its output, *status gets the end status. */
    std::string Run(const std::vector<std::string>& words, int32_t* status = nullptr) {
        Argv argv(words);
        Quor::CliCommand cmd;
        cmd.Set(argv.argc(), argv.argv());
        Quor::ProcessCliCmd(&ctx, &cmd);
        return Take(status);
    }
    std::string Take(int32_t* status = nullptr) {
        std::string out;
        while (Quor::CliMessage* m = ctlr.MsgQGet()) {
            if (m->MsgType() == Quor::CliMsgOutput) {
                auto* o = static_cast<Quor::CliOutput*>(m);
                out.append(o->Text(), o->Len());
            } else if (m->MsgType() == Quor::CliMsgCommandEnd && status) {
                *status = static_cast<Quor::CliCommandEnd*>(m)->Status();
            }
            delete m;
        }
        return out;
    }
    Quor::CliCtlrContext ctlr;
    _cli_context_t ctx{};
};

}  // namespace CliTest

#endif
