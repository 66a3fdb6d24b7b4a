/* The command map, dispatch, generated table commands and field output. */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_conn.h"

using CliTest::Conn;

namespace {

/* A table whose handlers record their calls and answer with chosen statuses. */
struct Row {
    std::string id;
    int num = 0;
    std::string text;
};
std::vector<std::string> g_calls;
std::map<std::string, int> g_get_status; /* id -> status of get */
int g_new_status = 0;

int GetRow(_cli_context_t*, void** row, char** ids) {
    std::string id = ids ? ids[0] : "-";
    g_calls.push_back("get " + id);
    int st = g_get_status.count(id) ? g_get_status[id] : 0;
    if (st == 0)
        *row = new Row{id, 7, "a'b"};
    return st;
}
int NewFunc(_cli_context_t*, void**, char** ids) {
    g_calls.push_back(std::string("new ") + (ids ? ids[0] : "-"));
    return g_new_status;
}
int NewPrep(_cli_context_t*, void** row, char** ids) {
    *row = new Row{ids ? ids[0] : "-", 0, ""};
    return 0;
}
int SetFunc(_cli_context_t*, void**, char**) {
    g_calls.push_back("set");
    return 0;
}
int SetPrep(_cli_context_t*, void** row, char**) {
    *row = new Row;
    return 0;
}
int DelFunc(_cli_context_t*, void**, char** ids) {
    g_calls.push_back(std::string("del ") + ids[0]);
    return std::string(ids[0]) == "bad" ? 1 : 0;
}
int Release(_cli_context_t*, void** row, char**, cli_table_t*) {
    g_calls.push_back("release");
    delete static_cast<Row*>(*row);
    *row = nullptr;
    return 0;
}
int ParseNum(_cli_context_t* ctx, cli_column_t*, void* row, const char* v) {
    return CliCheckInt(ctx, &static_cast<Row*>(row)->num, v, 0, 100);
}
int ParseText(_cli_context_t*, cli_column_t*, void* row, const char* v) {
    static_cast<Row*>(row)->text = v;
    return 0;
}
int PrintId(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Row*>(row)->id.c_str());
    return 0;
}
int PrintNum(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%d", static_cast<Row*>(row)->num);
    return 0;
}
int PrintText(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Row*>(row)->text.c_str());
    return 0;
}

cli_column_t g_cols[] = {
    {"id", nullptr, "Row", nullptr, nullptr, 1, nullptr, nullptr, 1, PrintId},
    {"num", "n", "Number", "A number.", nullptr, 1, ParseNum, ParseNum, 1, PrintNum},
    {"size", nullptr, "Size", nullptr, nullptr, 1, ParseNum, ParseNum, 1, nullptr},
    {"text", nullptr, "Text", nullptr, "none", 3, ParseText, ParseText, 2, PrintText},
};

cli_table_t MakeTable(const char* name, int num_ids, uint32_t id_mode) {
    cli_table_t t = {};
    t.name = name;
    t.num_ids = num_ids;
    t.id_mode = id_mode;
    t.short_help = "Rows.";
    t.new_auth = t.del_auth = t.ids_auth = t.set_auth = t.get_auth = 1;
    t.new_prep = NewPrep;
    t.new_func = NewFunc;
    t.del_func = DelFunc;
    t.set_prep = SetPrep;
    t.set_func = SetFunc;
    t.get_func = GetRow;
    t.release = Release;
    t.num_cols = 4;
    t.cols = g_cols;
    return t;
}

class CliTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        g_get_status.clear();
        g_new_status = 0;
        cli_register_table(&m_Rows);
        cli_register_table(&m_Glob);
    }
    void TearDown() override {
        cli_unregister_table(&m_Rows);
        cli_unregister_table(&m_Glob);
        EXPECT_EQ(g_catcmd_size, 0);
    }
    cli_table_t m_Rows = MakeTable("rows", 1, 0);
    cli_table_t m_Glob = MakeTable("glob", 0, 0);
};

TEST_F(CliTableTest, GetPrintsEachRowAndStopsAtAFailingOne) {
    Conn c(2);
    EXPECT_EQ(c.Run({"rows", "get", "a", "b", "c"}),
              "Row     : a\nNumber *: 7\nText   *: a'b\n\n"
              "Row     : b\nNumber *: 7\nText   *: a'b\n\n"
              "Row     : c\nNumber *: 7\nText   *: a'b\n\n");
    g_calls.clear();
    g_get_status["b"] = 17;
    int32_t st = 0;
    EXPECT_EQ(c.Run({"rows", "get", "a", "b", "c"}, &st),
              "Row     : a\nNumber *: 7\nText   *: a'b\n\n"
              "Error: no such ESS (status 17).\n");
    EXPECT_EQ(st, QRET_FAILED);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"get a", "release", "get b", "release"}));

    EXPECT_EQ(c.Run({"rows", "get"}), "Error: At least one row should be identified.\n");
    EXPECT_EQ(c.Run({"glob", "get", "x"}), "Error: Need 0 row ID fields but 1 supplied.\n");
}

TEST_F(CliTableTest, OutputStyles) {
    Conn c(1); /* below the text column's read level */
    c.ctx.style = CLI_STYLE_SCRIPT;
    EXPECT_EQ(c.Run({"rows", "get", "a"}), "num  = '7'\n\n");
    Conn s(2);
    s.ctx.style = CLI_STYLE_SCRIPT;
    EXPECT_EQ(s.Run({"rows", "get", "a"}), "num  = '7'\ntext = 'a\\'b'\n\n");
    s.ctx.style = CLI_STYLE_HTML;
    EXPECT_EQ(s.Run({"rows", "get", "a"}), "<tr>\n<td>a</td>\n<td>7</td>\n<td>a'b</td>\n</tr>\n");
}

/* Rows leave whole in every style, holding what their values print. */
TEST_F(CliTableTest, RowsLeaveWholeNotAValueAMessage) {
    const std::string rowA[] = {"num  = '7'\ntext = 'a\\'b'\n\n",
                                "Row     : a\nNumber *: 7\nText   *: a'b\n\n",
                                "<tr>\n<td>a</td>\n<td>7</td>\n<td>a'b</td>\n</tr>\n"};
    const int styles[] = {CLI_STYLE_SCRIPT, CLI_STYLE_CONSOLE, CLI_STYLE_HTML};
    for (int i = 0; i < 3; i++) {
        Conn c(2);
        c.ctx.style = styles[i];
        CliTest::Argv argv({"rows", "get", "a", "b"});
        Quor::CliCommand cmd;
        cmd.Set(argv.argc(), argv.argv());
        Quor::ProcessCliCmd(&c.ctx, &cmd);
        std::vector<std::string> outputs;
        while (Quor::CliMessage* m = c.ctlr.MsgQGet()) {
            if (m->MsgType() == Quor::CliMsgOutput) {
                auto* o = static_cast<Quor::CliOutput*>(m);
                outputs.emplace_back(o->Text(), o->Len());
            }
            delete m;
        }
        // No message per printed value: the two rows leave together or a row a message,
        // never a row cut across messages.
        ASSERT_GE(outputs.size(), 1u) << "style " << styles[i];
        ASSERT_LE(outputs.size(), 2u) << "style " << styles[i];
        EXPECT_EQ(outputs[0].substr(0, rowA[i].size()), rowA[i]);
    }
}

TEST_F(CliTableTest, NewChecksIdsAndEveryRequiredField) {
    Conn c(3);
    int32_t st = 0;
    EXPECT_EQ(c.Run({"rows", "new", "a"}, &st),
              "Error: No value found for required field 'num'.\n"
              "Error: No value found for required field 'size'.\n");
    EXPECT_EQ(st, QRET_FAILED);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release"}));
    g_calls.clear();
    EXPECT_EQ(c.Run({"rows", "new", "a", "n", "=", "5", "size", "=", "1"}, &st), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"new a", "release"}));
    g_new_status = 5; /* shown, and the refused create fails the command */
    EXPECT_EQ(c.Run({"rows", "new", "a", "n", "=", "5", "size", "=", "1"}, &st),
              "Error: Duplicate row ID.\n");
    EXPECT_EQ(st, QRET_FAILED);

    EXPECT_EQ(c.Run({"glob", "new", "num", "=", "1"}),
              "Error: Need 0 row ID fields but 0 supplied.\n");
    EXPECT_EQ(c.Run({"rows", "new", "a", "b", "num", "=", "1"}),
              "Error: Need 1 row ID fields but 2 supplied.\n");

    struct Case {
        std::vector<std::string> line;
        const char* out;
    } cases[] = {
        {{"rows", "new", "a", "colour", "=", "1"}, "Error: Field 'colour' not found in 'rows'.\n"},
        {{"rows", "new", "a", "num", "=", "1", "size"},
         "Error: Unexpected end of line. Expecting '='.\n"},
        {{"rows", "new", "a", "num", "=", "1", "size", "is", "2"},
         "Error: Was expecting '=' but found 'is'.\n"},
        {{"rows", "new", "a", "num", "="},
         "Error: Unexpected end of line. Expecting value for 'num'.\n"},
        {{"rows", "new", "a", "id", "=", "b"}, "Error: Field 'id' should not be supplied.\n"},
        {{"rows", "set", "a", "id", "=", "b"}, "Error: Field 'id' is read-only.\n"},
        {{"rows", "new", "a", "num", "=", "x", "size", "=", "1"},
         "Error: 'x' does not appear to be a number.\n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.Run(k.line), k.out) << k.line[3];
}

TEST_F(CliTableTest, SetNeedsAssignmentsAndTheFieldLevel) {
    Conn c(2);
    int32_t st = 0;
    EXPECT_EQ(c.Run({"glob", "set"}, &st), "Warning: No values were requested to be set.\n");
    EXPECT_EQ(st, QRET_FAILED);
    EXPECT_EQ(c.Run({"glob", "set", "num", "=", "3"}, &st), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(c.Run({"rows", "set", "a", "text", "=", "x"}, &st),
              "rows: Command category not found.\n");
    EXPECT_EQ(st, QRET_FAILED);
    EXPECT_EQ(c.Run({"rows", "set", "num", "=", "3"}),
              "Error: Need 1 row ID fields but 0 supplied.\n");
}

TEST_F(CliTableTest, DelGoesOnAfterAFailedGroup) {
    Conn c(2);
    int32_t st = 0;
    EXPECT_EQ(c.Run({"rows", "del", "bad", "b"}, &st), "Error: No such instance.\n");
    EXPECT_EQ(st, QRET_FAILED);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "del bad");
    EXPECT_EQ(g_calls[1], "del b");
    /* Without id columns no row can be named. */
    EXPECT_EQ(c.Run({"glob", "del"}, &st), "Error: Entries of 'glob' cannot be deleted.\n");
    EXPECT_EQ(st, QRET_FAILED);
}

TEST_F(CliTableTest, LookupAndDispatchMessages) {
    Conn c(1);
    int32_t st = 0;
    EXPECT_EQ(c.Run({"nosuch"}, &st), "nosuch: Command category not found.\n");
    EXPECT_EQ(st, QRET_FAILED);
    EXPECT_EQ(c.Run({"nosuch", "get"}), "get: Command not found in nosuch.\n");
    const std::string list =
        " Valid commands are:\n"
        "del             Delete one or more entries.\n"
        "get             Display the field values for an entry.\n"
        "new             Create a new entry.\n"
        "set             Set one or more field values for an entry.\n";
    EXPECT_EQ(c.Run({"rows"}), "Error: Command expected for 'rows' category." + list);
    EXPECT_EQ(c.Run({"rows", "frob"}, &st),
              "Error: Command 'frob' not recognized for 'rows' category." + list);
    EXPECT_EQ(st, QRET_FAILED);
    /* The at-sign ends the category word. */
    EXPECT_EQ(c.Run({"rows@node2", "get", "a"}).substr(0, 11), "Row     : a");
    Conn none(0);
    EXPECT_EQ(none.Run({"rows", "get", "a"}), "rows: Command category not found.\n");
}

int CatHandler(_cli_context_t* ctx, int argc, char** argv) {
    cli_printf(ctx, "handler %s argc %d given %d\n", argv[0], argc, ctx->cmd_given);
    return 0;
}

TEST(CliDispatch, CategoryHandlerTakesLinesWithoutACommand) {
    cli_command_t cmds[] = {{.name = "run", .handler = CatHandler, .auth = 1}};
    cli_category_t cat = {
        .name = "job", .alias = "j", .auth = 1, .handler = CatHandler, .num_cmds = 1, .cmds = cmds};
    cli_register_category(&cat);
    Conn c(1);
    EXPECT_EQ(c.Run({"job", "other", "x"}), "handler job argc 3 given 0\n");
    EXPECT_EQ(c.Run({"j"}), "handler j argc 1 given 0\n");
    EXPECT_EQ(c.Run({"j", "run", "x"}), "handler run argc 2 given 1\n");
    cli_unregister_category(&cat);
    EXPECT_EQ(g_catcmd_size, 0);
}

TEST(CliMap, DuplicatesAliasesAndOverflow) {
    cli_category_t a = {}, b = {};
    a.name = b.name = "dup";
    a.alias = "dup"; /* equal to the name: no entry of its own */
    testing::internal::CaptureStderr();
    cli_register_category(&a);
    int size = g_catcmd_size;
    cli_register_category(&b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEV ERROR! Duplicate category name dup\n");
    EXPECT_EQ(size, 4); /* the category, help, its alias ? and ?1? */
    EXPECT_EQ(g_catcmd_size, 8);
    cli_map_entry_t* e = cli_map_get_entry("dup", nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->cat == &a || e->cat == &b);
    cli_unregister_category(&b);
    cli_unregister_category(&a);
    EXPECT_EQ(g_catcmd_size, 0);

    cli_category_t big = {};
    big.name = "big";
    cli_register_category(&big);
    std::vector<std::string> names;
    for (int i = 0; i < CLI_MAP_MAX + 5; i++)
        names.push_back("c" + std::to_string(i));
    testing::internal::CaptureStderr();
    for (const std::string& n : names)
        cli_make_cmd(&big, n.c_str(), nullptr, nullptr, "", "", nullptr, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR! MAXIMUM NUMBER OF CLI COMMANDS REACHED in file cli_core\n");
    EXPECT_EQ(g_catcmd_size, CLI_MAP_MAX);
    /* The map stays sorted. */
    for (int i = 1; i < g_catcmd_size; i++)
        EXPECT_LE(cli_map_cmp(&g_catcmd[i - 1], &g_catcmd[i]), 0);
    for (const std::string& n : names)
        cli_unmake_cmd(&big, n.c_str());
    cli_unregister_category(&big);
    EXPECT_EQ(g_catcmd_size, 0);
}

TEST(CliOutput, StatusTextsLevelsAndNumbers) {
    Conn c(4);
    struct {
        int status;
        const char* text;
    } statuses[] = {{0, ""},
                    {10, ""},
                    {2, "Error: Operation timed out.\n"},
                    {22, "Error: Broadcast address is invalid.\n"},
                    {17, "Error: no such ESS (status 17).\n"},
                    {23, "Error: corrupted data (status 23).\n"}};
    for (auto& s : statuses) {
        cli_print_nms_err(&c.ctx, s.status);
        EXPECT_EQ(c.Take(), s.text);
    }
    cli_show_auth(&c.ctx, 2);
    cli_show_auth(&c.ctx, 9);
    EXPECT_EQ(c.Take(), "A: ?: ");
    Conn low(3);
    cli_show_auth(&low.ctx, 2);
    EXPECT_EQ(low.Take(), "");
    cli_printf(CLI_NULL_CONTEXT, "ignored");

    int v = 5;
    EXPECT_EQ(CliCheckInt(&c.ctx, &v, "0x10", 0, 100), 0);
    EXPECT_EQ(v, 16);
    EXPECT_EQ(CliCheckInt(&c.ctx, &v, "010", 0, 100), 0);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(CliCheckInt(&c.ctx, &v, "101", 0, 100), QRET_FAILED);
    EXPECT_EQ(CliCheckInt(&c.ctx, &v, "99999999999999999999", 0, 100), QRET_FAILED);
    EXPECT_EQ(CliCheckInt(&c.ctx, &v, "12a", 0, 100), QRET_FAILED);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(c.Take(),
              "Error: Value '101' is not between 0 and 100.\n"
              "Error: Value '99999999999999999999' is not between 0 and 100.\n"
              "Error: '12a' does not appear to be a number.\n");

    std::string big(5000, 'x');
    cli_printf(&c.ctx, "%s", big.c_str());
    EXPECT_EQ(c.Take().size(), 4095u);
}

TEST(CliConsole, ColumnsRowsAndStyle) {
    Conn c(1);
    c.ctx.category = nullptr;
    cli_column_t* cols = console_table.cols;
    EXPECT_EQ(ConsColPrep(&c.ctx, &cols[0], nullptr, "120"), 0);
    EXPECT_EQ(c.ctx.columns, 120);
    EXPECT_EQ(ConsColPrep(&c.ctx, &cols[0], nullptr, "29"), QRET_FAILED);
    EXPECT_EQ(ConsRowPrep(&c.ctx, &cols[1], nullptr, "0"), 0);
    EXPECT_EQ(ConsRadixPrep(&c.ctx, &cols[1], nullptr, "37"), QRET_FAILED);
    EXPECT_EQ(ConsStylePrep(&c.ctx, &cols[0], nullptr, "Script"), 0);
    EXPECT_EQ(c.ctx.style, CLI_STYLE_SCRIPT);
    EXPECT_EQ(ConsStylePrep(&c.ctx, &cols[0], nullptr, "x"), QRET_FAILED);
    EXPECT_EQ(c.Take(),
              "Error: Value '29' is not between 30 and 65536.\n"
              "Error: Value '37' is not between 2 and 36.\n"
              "columns = 'Script'\n"
              "Error: Style must start with 'c', 's', or 'h'.\n");
}

}  // namespace
