// The management pages against a running demo (its real agent and daemons), in the
// controller's headless Chromium clicking the pages' own boxes and buttons: charts of
// ticked rows of the interface statistics (two APs' rows, then the controller's) and of
// every row of a large fleet, each picture decoded in the page; a security profile added
// by ticking and choosing named values, read back through the XML CLI and its edit page.
#include <gtest/gtest.h>

#include <string>

#include "../harness/browser_fixture.h"
#include "operator_demo.h"

using namespace QuorTest;

namespace {

// The interface statistics as the menu opens them, and its first 30 rows.
const char kStatsRange[] =
    "https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=if_stats&multiplepages=true"
    "&startrecord=1&endrecord=30";

// What a chart's page shows, as one line: the picture's width, height and a checksum of
// its pixels, the page's count of rows charted, then each row drawn ("Ats"/"Wnc" and the
// node id of each); "" until the picture is there.
const char kChartPage[] =
    "function chart(){var g=document.getElementById('chart');"
    "if(!g||!g.complete||!g.naturalWidth)return '';"
    "var c=document.createElement('canvas');c.width=g.naturalWidth;c.height=g.naturalHeight;"
    "var x=c.getContext('2d');x.drawImage(g,0,0);var d=x.getImageData(0,0,c.width,c.height)"
    ".data;var h=0;for(var i=0;i<d.length;i+=4)h=(h*31+d[i]+d[i+1]*7+d[i+2]*13)%1000000007;"
    "var rows=[];var r=document.querySelectorAll('#rows tr.row');"
    "for(var j=0;j<r.length;j++){var t=r[j].innerText;rows.push((/\\bAts\\b/.test(t)?'Ats':"
    "/\\bWnc\\b/.test(t)?'Wnc':'?')+r[j].cells[1].innerText);}"
    "return c.width+'x'+c.height+' sum '+h+' ['+document.getElementById('charted').innerText+"
    "'] '+rows.join(',');}";

// The walk from a statistics page: steps taken once each, kept in the tab's session.
std::string Walk(const std::string& steps) {
    return std::string("(function(){if(window.stepTaken)return '';") + kChartPage +
           "var s=sessionStorage.getItem('w')||'0';var f=document.forms[0];"
           "function go(n,el){sessionStorage.setItem('w',n);window.stepTaken=true;el.click();"
           "return '';}"
           // The boxes of the rows of a node type, first node ids first.
           "function tick(type,n){var b=document.getElementsByName('rowselection');var k=0;"
           "for(var i=0;i<b.length&&k<n;i++){var m=/IfNodeType\\s+(\\S+)/.exec(b[i].value);"
           "if(m&&m[1]==type){b[i].checked=true;k++;}}return k;}" +
           steps + "return '';})()";
}

class OperatorPages : public OperatorDemo {
  protected:
    OperatorPages() : OperatorDemo(14, true) {}
};

class OperatorPagesOfManyAps : public OperatorDemo {
  protected:
    OperatorPagesOfManyAps() : OperatorDemo(500, true, 300000) {}
};

std::string Quoted(std::string s) {
    for (size_t at = 0; (at = s.find_first_of("\"$`\\", at)) != std::string::npos; at += 2)
        s.insert(at, "\\");
    return s;
}

// Two APs' rows ticked and charted by their received bytes, then the controller's row,
// AP 1's namesake: each chart draws exactly its rows (found by their whole key) in a
// picture of its own.
TEST_F(OperatorPages, ChartsOfTickedRowsDrawThoseRowsEachInItsOwnPicture) {
    std::string steps =
        "if(s=='0'&&document.getElementById('statistics')){if(tick('Ats',2)<2)return 'no AP "
        "rows';document.getElementById('statistic').value='IfInOctets';"
        "return go('1',document.getElementById('statistics'));}"
        "if(s=='1'){var a=chart();if(a=='')return '';sessionStorage.setItem('a',a);"
        "sessionStorage.setItem('w','2');window.stepTaken=true;location.href='" +
        std::string(kStatsRange) +
        "';return '';}"
        "if(s=='2'&&document.getElementById('statistics')){if(tick('Wnc',1)<1)return 'no "
        "controller row';document.getElementById('statistic').value='IfInOctets';"
        "return go('3',document.getElementById('statistics'));}"
        "if(s=='3'){var b=chart();if(b=='')return '';"
        "return sessionStorage.getItem('a')+' | '+b;}";
    std::string shot = ScreenshotFolder() + "/demo-chart-controller.png";
    int status = -1;
    std::string out = Run("{BROWSER} --screenshot " + shot + " --url '" + std::string(kStatsRange) +
                              "' --until \"" + Quoted(Walk(steps)) + "\"",
                          &status);
    ASSERT_EQ(status, 0) << out;
    size_t bar = out.find(" | ");
    ASSERT_NE(bar, std::string::npos) << out;
    size_t from = out.find(": \"") + 3;
    std::string first = out.substr(from, bar - from);
    std::string second = out.substr(bar + 3, out.rfind('"') - bar - 3);
    // The rows each page draws: AP 1's and AP 2's, then the controller's node 1.
    EXPECT_NE(first.find("[2 of 2 rows charted.] Ats1,Ats2"), std::string::npos) << out;
    EXPECT_NE(second.find("[1 of 1 rows charted.] Wnc1"), std::string::npos) << out;
    // Both pictures decoded, the chart's size; the second is not the first one again.
    EXPECT_EQ(first.substr(0, 8), "480x360 ") << out;
    EXPECT_EQ(second.substr(0, 8), "480x360 ") << out;
    EXPECT_NE(first.substr(0, first.find(" [")), second.substr(0, second.find(" ["))) << out;
}

// A security profile made on the Add page by ticking its L2 mode, data encryption and
// authentication suite by name and choosing its RADIUS profile from the existing ones:
// the agent stores the bits the names stand for, and the row's edit page ticks them.
TEST_F(OperatorPages, ASecurityProfileIsAddedByTickingNamedChoices) {
    const char* walk =
        "(function(){if(window.stepTaken)return '';var s=sessionStorage.getItem('sp')||'0';"
        "var t=document.title;var f=document.forms[0];"
        "function go(n,el){sessionStorage.setItem('sp',n);window.stepTaken=true;el.click();"
        "return '';}"
        "function box(field,name){var b=document.getElementsByName('_member_BIT_'+field);"
        "for(var i=0;i<b.length;i++)if(b[i].parentNode.innerText.trim()==name)return b[i];"
        "return null;}"
        "function ticked(field){var b=document.getElementsByName('_member_BIT_'+field);var o=[];"
        "for(var i=0;i<b.length;i++)if(b[i].checked)o.push(b[i].parentNode.innerText.trim());"
        "return field+'='+o.join('+');}"
        "if(t=='Error')return 'refused: '+document.body.innerText;"
        "if(s=='0'&&t=='Security Profile Table')return go('1',document.getElementById('add'));"
        "if(s=='1'&&t=='Add Security Profile Table'){var l=box('L2ModesAllowed','wpa2'),"
        "c=box('CypherSuites','ccmp'),a=box('AuthenticationSuites','EAP');"
        "if(!l||!c||!a||f.L2ModesAllowed.type!='hidden')return 'no named boxes';"
        "sessionStorage.setItem('preset',ticked('AuthenticationSuites'));"
        "var p=f.PrimaryRadiusProfileName;if(p.tagName!='SELECT')return 'no RADIUS list';"
        "var r=[];for(var i=0;i<p.options.length;i++)r.push(p.options[i].text);"
        "sessionStorage.setItem('radius',r.join(','));"
        "f.Name.value='corp';l.checked=true;c.checked=true;a.checked=true;p.value='aaa';"
        "return go('2',document.getElementById('add'));}"
        "if(s=='2'&&t=='Security Profile Table'){var e=null,k=document.querySelectorAll("
        "'a.edit');for(var i=0;i<k.length;i++)if(k[i].innerText=='corp')e=k[i];"
        "return e?go('3',e):'no row corp';}"
        "if(s=='3'&&t=='Edit Security Profile Table')return ticked('L2ModesAllowed')+' '+"
        "ticked('CypherSuites')+' '+ticked('AuthenticationSuites')+' primary='+"
        "f.PrimaryRadiusProfileName.value+' choices='+sessionStorage.getItem('radius')+"
        "' preset '+sessionStorage.getItem('preset');"
        "return '';})()";
    // The RADIUS profile the list offers.
    int status = -1;
    std::string made =
        Run("{XML} '<Session><Transaction id=\"1\"><Table name=\"radius_profile\" "
            "action=\"add\"><Entry><Field name=\"Name\">aaa</Field><Field "
            "name=\"RadiusIp\">10.3.3.3</Field><Field name=\"RadiusPort\">1812</Field><Field "
            "name=\"RadiusSecret\">s3cret</Field></Entry></Table></Transaction>'",
            &status);
    ASSERT_NE(made.find("<Body status=\"0\""), std::string::npos) << made;
    std::string out =
        Run("{BROWSER} --url "
            "'https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=security_profile'"
            " --until \"" +
                Quoted(walk) + "\"",
            &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("L2ModesAllowed=wpa2 CypherSuites=ccmp AuthenticationSuites=EAP "
                       "primary=aaa choices=(none),aaa preset AuthenticationSuites=EAP\""),
              std::string::npos)
        << out;
    std::string read =
        Run("{XML} '<Session><Transaction id=\"1\"><Table name=\"security_profile\" "
            "action=\"readentry\"><Entry><Field name=\"Name\">corp</Field></Entry></Table>"
            "</Transaction>'",
            &status);
    for (const char* stored :
         {"<Field name=\"L2ModesAllowed\">32</Field>", "<Field name=\"CypherSuites\">8</Field>",
          "<Field name=\"PrimaryRadiusProfileName\">aaa</Field>"})
        EXPECT_NE(read.find(stored), std::string::npos) << stored << "\n" << read;
}

// Every row of 500 APs' interfaces charted (no box ticked): the picture holds the first
// 50 rows (the controller's, then the APs'), and the page says so and lists them.
TEST_F(OperatorPagesOfManyAps, AChartOfEveryRowDrawsTheFirstRowsAndSaysHowManyOfHowMany) {
    std::string steps =
        "if(s=='0'&&document.getElementById('statistics')){"
        "document.getElementById('statistic').value='IfInOctets';"
        "return go('1',document.getElementById('statistics'));}"
        "if(s=='1'){return chart();}";
    int status = -1;
    std::string out =
        Run("{BROWSER} --screenshot " + ScreenshotFolder() + "/demo-chart-all.png --url '" +
                "https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=if_stats' --until \"" +
                Quoted(Walk(steps)) + "\"",
            &status);
    ASSERT_EQ(status, 0) << out;
    // 90 pixels a bar and 160 beside them.
    EXPECT_NE(out.find("\"4660x360 sum "), std::string::npos) << out;
    size_t at = out.find("[The first 50 of ");
    ASSERT_NE(at, std::string::npos) << out;
    // The rows the statistics manager has polled so far: more than a picture holds.
    EXPECT_GT(atoi(out.c_str() + at + 17), 50) << out;
    EXPECT_EQ(Occurrences(out.substr(at), ","), 49u) << out;
}

}  // namespace
