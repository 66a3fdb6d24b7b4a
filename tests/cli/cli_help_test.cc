/* Help commands and the layout of help texts at the terminal width. */
#include <string>

#include <gtest/gtest.h>

#include "cli_conn.h"

using CliTest::Conn;

namespace {

std::string Justify(const char* text, int indent_first, int base, int width,
                    size_t size = CLI_HELP_BUFFER) {
    std::string out(size, '?');
    cli_justify(&out[0], size, text, indent_first, base, width);
    return out.c_str();
}

TEST(CliJustify, Layout) {
    struct Case {
        const char* text;
        int indent_first, base, width;
        const char* out;
    } cases[] = {
        {nullptr, 1, 1, 80, ""},
        {"one two three", 0, 0, 80, "one two three"},
        {"one two three", 1, 1, 80, "   one two three"},
        /* breaks before a word that would reach the width; the new line drops its blanks,
         * the old one keeps the blank that filled it */
        {"aaaa bbbb cccc", 0, 0, 10, "aaaa bbbb \ncccc"},
        {"aaaa bbbb cccc", 1, 1, 13, "   aaaa bbbb \n   cccc"},
        {"aaaa bbbb cccc", 0, 0, 9, "aaaa \nbbbb \ncccc"},
        /* a word longer than the width is broken inside at the width */
        {"abcdefghijkl", 0, 0, 5, "abcde\nfghij\nkl"},
        /* tabs indent deeper than the base, a carriage return goes back, a line feed stays */
        {"<id> \rname=<val>\t\tThe name.\rsize=<val>\t\tThe size.\nMore.", 0, 1, 80,
         "<id> \n   name=<val>\n         The name.\n   size=<val>\n         The size.\n"
         "         More."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Justify(c.text, c.indent_first, c.base, c.width), c.out)
            << (c.text ? c.text : "(null)");
    std::string longtext(5000, 'x');
    EXPECT_EQ(Justify(longtext.c_str(), 0, 0, 100000).size(), size_t(CLI_HELP_BUFFER - 2));
    EXPECT_EQ(Justify("abcdef", 0, 0, 80, 5), "abc");
}

int Nop(_cli_context_t*, int, char**) {
    return 0;
}

cli_command_t g_cmds[] = {
    {"show", "sh", "[<what>]", "Show things.", "Show things in detail.", Nop, 1, 0},
    {"secret", nullptr, nullptr, "Hidden.", "Hidden.", Nop, 3, 0},
};

TEST(CliHelp, CategoryHelpHidesCommandsAboveTheLevel) {
    cli_category_t cat = {};
    cat.name = "box";
    cat.alias = "bx";
    cat.usage = "<command>";
    cat.auth = 1;
    cat.num_cmds = 2;
    cat.cmds = g_cmds;
    cat.long_help = "Commands of the box.";
    cli_register_category(&cat);
    Conn c(2);
    EXPECT_EQ(c.Run({"box", "help"}),
              "{box | bx} <command>\n   Commands of the box.\n\n"
              "   box {show | sh} [<what>]\n      Show things in detail.\n\n");
    EXPECT_EQ(c.Run({"bx", "?", "secret"}), "   box secret \n      Hidden.\n\n");
    EXPECT_EQ(c.Run({"box", "?1?"}), "box             -\n");
    Conn none(0);
    EXPECT_EQ(none.Run({"box", "help"}), "box: Command category not found.\n");
    cli_unregister_category(&cat);
    EXPECT_EQ(g_catcmd_size, 0);
}

}  // namespace
