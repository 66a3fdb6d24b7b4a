// Statistics views through webmgr: the rows a table's statistics request names are read
// from peerd, the chart script (a stand-in keeping its input) gets the image path and a
// line per row, and the page names the image; a failing chart or a statistic that is
// no plain name gives no page.  Rows posted as a browser posts the page's own selection
// boxes (every line end as CR LF) are charted, exactly those; no selection charts every
// row, and a list of rows that are gone charts none.  A form's chart reads the form itself.
#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

const char kChart[] = "/opt/quor/etc/utils/chart.pl";
const char kImage[] = "/opt/wlan/etc/ws/ems/Images/imgFileTag.jpg";

class WsStatistics : public WsActions {
  protected:
    void SetUp() override {
        WsActions::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({kChart}));
        node.ScriptInput(kChart);
    }
    std::string Stats(const std::string& extra) {
        return Post("/ems/ViewRow.jsp",
                    "xmlname=vlan&xmltype=table&_submit_statistics=Statistics" + extra);
    }
};

TEST_F(WsStatistics, TwoSelectedRowsAreChartedAndThePageNamesTheImage) {
    std::string a = Stats("&statistic=Tag&rowselection=%0AName%0Dred&rowselection=%0AName%0Dgreen");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    EXPECT_NE(a.find("src=\"/ems/Images/imgFileTag.jpg?drawing="), std::string::npos) << a;
    EXPECT_EQ(Header(a, "Content-Type"), "text/html") << a;
    EXPECT_EQ(node.ScriptInput(kChart), std::string(kImage) + "\nred 10\ngreen 30\n");
    ASSERT_EQ(Calls(kChart).size(), 1u);
    // The page's list of keys redraws the same rows.
    std::string list = "%0AName%0Dred %0AName%0Dgreen";
    EXPECT_NE(a.find("value=\"" + list + "\""), std::string::npos) << a;
    a = Stats("&statistic=Tag&statrowselections=%250AName%250Dred+%250AName%250Dgreen");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(node.ScriptInput(kChart),
              std::string(kImage) + "\nred 10\ngreen 30\n" + kImage + "\nred 10\ngreen 30\n");
}

TEST_F(WsStatistics, AFailedChartOrAStatisticThatIsNoNameGivesNoPage) {
    node.SetScriptAnswer(kChart, 1);
    std::string a = Stats("&statistic=Tag&rowselection=%0AName%0Dred");
    EXPECT_EQ(a.find("imgFile"), std::string::npos) << a;
    EXPECT_EQ(a.find("200 OK"), std::string::npos) << a;
    EXPECT_EQ(Calls(kChart).size(), 1u);
    node.SetScriptAnswer(kChart, 0);
    for (const char* stat : {"..%2Fx", "Name", "NoSuchField"}) {
        a = Stats(std::string("&statistic=") + stat + "&rowselection=%0AName%0Dred");
        EXPECT_EQ(a.find("200 OK"), std::string::npos) << stat << a;
    }
    // Only the first ran the chart: a path, a text field and an unknown one do not.
    EXPECT_EQ(Calls(kChart).size(), 1u);
    // A selected row whose key has no line feed.
    a = Stats("&statistic=Tag&rowselection=red");
    EXPECT_EQ(a.find("200 OK"), std::string::npos) << a;
    EXPECT_EQ(Calls(kChart).size(), 1u);
}

TEST_F(WsStatistics, TheRowsABrowserSelectsAreChartedAndNoSelectionChartsEveryRow) {
    struct Case {
        const char* what;
        std::string post;   // after the statistic
        std::string chart;  // the chart script's input after the image path, "" for no chart
        const char* page;   // a text the answer holds
    } cases[] = {
        // The selection boxes' values "\nName\rred" as a browser sends them.
        {"two of three boxes",
         "&rowselection=%0D%0AName%0D%0Ared&rowselection=%0D%0AName%0D%0Agreen",
         "red 10\ngreen 30\n", "imgFileTag.jpg"},
        {"no box", "", "red 10\nblue 20\ngreen 30\n", "imgFileTag.jpg"},
        {"a redraw of rows that are gone", "&statrowselections=%250AName%250Dgrey", "",
         "None of the selected rows is in the table any more."},
    };
    for (const Case& c : cases) {
        // The script's input so far: each case adds its own.
        size_t had = node.ScriptInput(kChart).size();
        size_t before = Calls(kChart).size();
        std::string a = Stats("&statistic=Tag" + c.post);
        EXPECT_NE(a.find(c.page), std::string::npos) << c.what << "\n" << a << Log();
        if (c.chart.empty()) {
            EXPECT_EQ(Calls(kChart).size(), before) << c.what;
        } else {
            EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << c.what << "\n" << a;
            EXPECT_EQ(node.ScriptInput(kChart).substr(had), std::string(kImage) + "\n" + c.chart)
                << c.what;
        }
    }
}

TEST_F(WsStatistics, AFormsChartReadsTheForm) {
    std::string a = Post("/ems/postAction",
                         "xmlname=wnc_vars&xmltype=form&_submit_statistics=Statistics"
                         "&statistic=NodeId");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    EXPECT_NE(a.find("src=\"/ems/Images/imgFileNodeId.jpg?drawing="), std::string::npos) << a;
    // The form page passes the statistic's first three characters.
    EXPECT_NE(a.find("<span id=\"statistic\">Nod</span>"), std::string::npos) << a;
    EXPECT_EQ(node.ScriptInput(kChart),
              "/opt/wlan/etc/ws/ems/Images/imgFileNodeId.jpg\nNodeId 0\n");
}

}  // namespace
}  // namespace WsTest
