// The management pages against a running demo (its real agent and daemons), in the
// controller's headless Chromium clicking the pages' own boxes and buttons: charts of
// ticked rows of the interface statistics (two APs' rows, then the controller's) and of
// every row of a large fleet, each picture decoded in the page; a security profile and an
// ESS added by ticking and choosing named values, read back through the XML CLI and their
// edit pages; each alarm's page opened by its link in the Alarms Table, which offers only
// windows that hold alarms; each row's page opened by its link whatever its key holds,
// and ticked rows deleted.
#include <gtest/gtest.h>

#include <string>

#include "../harness/browser_fixture.h"
#include "operator_demo.h"
#include "operator_words.h"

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

// A walk through the pages, one step a page (each click loads a new page, so the step
// reached, s, is kept in the tab's session storage under key): t is the page's title, f
// its first form; go(n,el) takes step n by clicking el, open(n,url) by opening url. The
// helpers are functions the steps call; the steps return the walk's value, '' until it
// ends. A page that refuses (the message page, "The page is not available.") ends it.
std::string Walk(const char* key, const std::string& helpers, const std::string& steps) {
    std::string k = std::string("'") + key + "'";
    return "(function(){if(window.stepTaken)return '';var s=sessionStorage.getItem(" + k +
           ")||'0';var t=document.title;var f=document.forms[0];"
           "function go(n,el){sessionStorage.setItem(" +
           k +
           ",n);window.stepTaken=true;el.click();return '';}"
           "function open(n,url){sessionStorage.setItem(" +
           k +
           ",n);window.stepTaken=true;location.href=url;return '';}"
           "if(t=='Error'||/not available/.test(document.body.innerText))"
           "return 'refused at step '+s+': '+document.body.innerText;" +
           helpers + steps + "return '';})()";
}

// The boxes of a bit set's named bits: box(field,name), and ticked(field) as
// "field=name+name".
const char kBoxes[] =
    "function box(field,name){var b=document.getElementsByName('_member_BIT_'+field);"
    "for(var i=0;i<b.length;i++)if(b[i].parentNode.innerText.trim()==name)return b[i];"
    "return null;}"
    "function ticked(field){var b=document.getElementsByName('_member_BIT_'+field);var o=[];"
    "for(var i=0;i<b.length;i++)if(b[i].checked)o.push(b[i].parentNode.innerText.trim());"
    "return field+'='+o.join('+');}";

// The walk from a statistics page, with the chart's page and tick(type,n): the boxes of
// the rows of a node type, first node ids first.
std::string ChartWalk(const std::string& steps) {
    return Walk("w",
                std::string(kChartPage) +
                    "function tick(type,n){var b=document.getElementsByName('rowselection');"
                    "var k=0;for(var i=0;i<b.length&&k<n;i++){var m=/IfNodeType\\s+(\\S+)/"
                    ".exec(b[i].value);if(m&&m[1]==type){b[i].checked=true;k++;}}return k;}",
                steps);
}

// The text as a shell's double quotes carry it.
std::string Quoted(std::string s) {
    for (size_t at = 0; (at = s.find_first_of("\"$`\\", at)) != std::string::npos; at += 2)
        s.insert(at, "\\");
    return s;
}

// A demo of aps APs with its browser, which walks from url (its last page's screenshot
// under shot in the screenshot folder, when named).
class PagesDemo : public OperatorDemo {
  protected:
    explicit PagesDemo(int aps, int startMs = 90000) : OperatorDemo(aps, true, startMs) {}
    std::string Browse(const std::string& url, const std::string& walk, int* status,
                       const std::string& shot = "") const {
        return Run("{BROWSER}" +
                       (shot.empty() ? "" : " --screenshot " + ScreenshotFolder() + "/" + shot) +
                       " --url '" + url + "' --until \"" + Quoted(walk) + "\"",
                   status);
    }
};

class OperatorPages : public PagesDemo {
  protected:
    OperatorPages() : PagesDemo(14) {}
};

class OperatorPagesOfManyAps : public PagesDemo {
  protected:
    OperatorPagesOfManyAps() : PagesDemo(500, 300000) {}
};

// Two APs' rows ticked and charted by their received bytes, then the controller's row,
// AP 1's namesake: each chart draws exactly its rows (found by their whole key) in a
// picture of its own.
TEST_F(OperatorPages, ChartsOfTickedRowsDrawThoseRowsEachInItsOwnPicture) {
    std::string steps =
        "if(s=='0'&&document.getElementById('statistics')){if(tick('Ats',2)<2)return 'no AP "
        "rows';document.getElementById('statistic').value='IfInOctets';"
        "return go('1',document.getElementById('statistics'));}"
        "if(s=='1'){var a=chart();if(a=='')return '';sessionStorage.setItem('a',a);"
        "return open('2','" +
        std::string(kStatsRange) +
        "');}"
        "if(s=='2'&&document.getElementById('statistics')){if(tick('Wnc',1)<1)return 'no "
        "controller row';document.getElementById('statistic').value='IfInOctets';"
        "return go('3',document.getElementById('statistics'));}"
        "if(s=='3'){var b=chart();if(b=='')return '';"
        "return sessionStorage.getItem('a')+' | '+b;}";
    int status = -1;
    std::string out = Browse(kStatsRange, ChartWalk(steps), &status, "demo-chart-controller.png");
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
    std::string walk =
        Walk("sp", kBoxes,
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
             "' preset '+sessionStorage.getItem('preset');");
    // The RADIUS profile the list offers.
    int status = -1;
    std::string made = Run(Xml("1", "radius_profile", "add",
                               Field("Name", "aaa") + Field("RadiusIp", "10.3.3.3") +
                                   Field("RadiusPort", "1812") + Field("RadiusSecret", "s3cret")),
                           &status);
    ASSERT_NE(made.find(Body(0, "")), std::string::npos) << made;
    std::string out = Browse("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=security_profile",
                             walk, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("L2ModesAllowed=wpa2 CypherSuites=ccmp AuthenticationSuites=EAP "
                       "primary=aaa choices=(none),aaa preset AuthenticationSuites=EAP\""),
              std::string::npos)
        << out;
    std::string read =
        Run(Xml("1", "security_profile", "readentry", Field("Name", "corp")), &status);
    for (const char* stored :
         {"<Field name=\"L2ModesAllowed\">32</Field>", "<Field name=\"CypherSuites\">8</Field>",
          "<Field name=\"PrimaryRadiusProfileName\">aaa</Field>"})
        EXPECT_NE(read.find(stored), std::string::npos) << stored << "\n" << read;
}

// An ESS made on the Add page by ticking its rates by name in every band, its security
// profile chosen from the existing ones: the agent stores the rates the names stand for,
// and the row's edit page ticks them.
TEST_F(OperatorPages, AnEssIsAddedByTickingItsRatesByName) {
    // The rates ticked, by field: CCK in 802.11b, OFDM in a, g and a/n, both in b/g and
    // b/g/n; 1 and 2 Mbit/s (6 in the OFDM bands) the base rates.
    const char kRates[] =
        "var rates={SupportedTxRates:'1 2 5.5 11',BaseTxRates:'1 2',"
        "ASupportedTxRates:O,ABaseTxRates:'6',GSupportedTxRates:O,GBaseTxRates:'6',"
        "ANSupportedTxRates:O,ANBaseTxRates:'6',BGSupportedTxRates:'1 2 5.5 11 '+O,"
        "BGBaseTxRates:'1 2',BGNSupportedTxRates:'1 2 5.5 11 '+O,BGNBaseTxRates:'1 2'};";
    std::string walk =
        Walk("ess", std::string(kBoxes) + "var O='6 9 12 18 24 36 48 54';" + kRates,
             "if(s=='0'&&t=='ESS Profile')return go('1',document.getElementById('add'));"
             "if(s=='1'&&t=='Add ESS Profile'){"
             "if(f.SecurityProfileName.tagName!='SELECT')return 'no security profile list';"
             "for(var r in rates){if(f[r].type!='hidden')return r+' is typed';"
             "var n=rates[r].split(' ');for(var i=0;i<n.length;i++){var b=box(r,n[i]);"
             "if(!b)return 'no box '+n[i]+' of '+r;b.checked=true;}}"
             "f.EssId.value='lab';f.SecurityProfileName.value='corp';"
             "return go('2',document.getElementById('add'));}"
             "if(s=='2'&&t=='ESS Profile'){var e=null,k=document.querySelectorAll('a.edit');"
             "for(var i=0;i<k.length;i++)if(k[i].innerText=='lab')e=k[i];"
             "return e?go('3',e):'no row lab: '+document.body.innerText;}"
             "if(s=='3'&&t=='Edit ESS Profile'){var o=[];for(var r in rates)o.push(ticked(r));"
             "return o.join(' ')+' profile='+f.SecurityProfileName.value;}");
    int status = -1;
    std::string made = Run(
        Xml("1", "security_profile", "add", Field("Name", "corp") + Field("L2ModesAllowed", "1")),
        &status);
    ASSERT_NE(made.find(Body(0, "")), std::string::npos) << made;
    std::string out = Browse("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=ess", walk,
                             &status, "demo-ess-added.png");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"SupportedTxRates=1+2+5.5+11 BaseTxRates=1+2 "
                       "ASupportedTxRates=6+9+12+18+24+36+48+54 ABaseTxRates=6 "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" BGNSupportedTxRates=1+2+5.5+11+6+9+12+18+24+36+48+54 BGNBaseTxRates=1+2 "
                       "profile=corp\""),
              std::string::npos)
        << out;
    std::string read = Run(Xml("1", "ess", "readentry", Field("EssId", "lab")), &status);
    // The bits of the rates named (1, 2, 5.5, 11 the lowest four; 6 to 54 bits 4 to 13
    // but 22's and 33's).
    for (const char* stored :
         {"<Field name=\"SupportedTxRates\">15</Field>", "<Field name=\"BaseTxRates\">3</Field>",
          "<Field name=\"ASupportedTxRates\">15088</Field>",
          "<Field name=\"ABaseTxRates\">16</Field>",
          "<Field name=\"BGNSupportedTxRates\">15103</Field>",
          "<Field name=\"SecurityProfileName\">corp</Field>"})
        EXPECT_NE(read.find(stored), std::string::npos) << stored << "\n" << read;
}

// An AP down beside the demo's version alarm: the Alarms Table opened at a window past the
// list's end offers the window of its last alarms and no Next; there each alarm's link
// opens that alarm's page, its fields shown, whatever its description holds.
TEST_F(OperatorPages, EachAlarmsLinkOpensThatAlarmsPage) {
    int status = -1;
    // The AP's name, which its alarm's description holds, with what ends a link's value.
    std::string named = Run(Xml("1", "ats_entry", "update",
                                Field("NodeId", "4") + Field("Descr", "Hall &amp; Stairs #2")),
                            &status);
    ASSERT_NE(named.find(Body(0, "")), std::string::npos) << named;
    ASSERT_EQ(Run("{DISCOVERY} 'discovery delete 3 8 SERIAL_NUMBER=00:0b:86:00:00:08'", &status),
              "ok\n");
    std::string alarms;
    ASSERT_TRUE(WithinMs(
        [&] {
            return (alarms = Run("{KIV} alarms", &status)).find("AP DOWN") != std::string::npos;
        },
        20000))
        << alarms;
    std::string walk = Walk(
        "al",
        "function ro(n){var e=document.getElementById('ro-'+n);return e?e.innerText:'?';}"
        "var table=document.getElementById('rows');",
        // Past the end: no rows, no Next; Previous to the alarms.
        "if(s=='0'&&table){if(document.querySelector('#rows tr.row'))return 'rows past the end';"
        "if(document.getElementById('next'))return 'Next past the end';"
        "var p=document.getElementById('previous');if(!p)return 'no Previous';"
        "sessionStorage.setItem('back',p.innerText);return go('1',p);}"
        "if(s=='1'&&table){var k=document.querySelectorAll('a.edit'),l=[];"
        "for(var i=0;i<k.length;i++)l.push(k[i].href);if(!l.length)return 'no alarms';"
        "sessionStorage.setItem('links',JSON.stringify(l));sessionStorage.setItem('pages','');"
        "return open('p0',l[0]);}"
        // Each alarm's page in turn.
        "if(s.charAt(0)=='p'&&document.getElementById('ro-AlarmType')){"
        "var i=parseInt(s.substr(1)),l=JSON.parse(sessionStorage.getItem('links'));"
        "var g=sessionStorage.getItem('pages')+'; '+t+': '+ro('AlarmType')+' of '+"
        "ro('nodeType')+' '+ro('nodeId')+', '+ro('Severity')+', '+ro('Description');"
        "sessionStorage.setItem('pages',g);"
        "if(i+1<l.length)return open('p'+(i+1),l[i+1]);"
        "return sessionStorage.getItem('back')+' of '+l.length+' alarms'+g+' (update '+"
        "!!document.getElementById('update')+')';}");
    std::string out = Browse(
        "https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=alarm_entry&start=41"
        "&tabstart=alarm_entry",
        walk, &status, "demo-alarm-page.png");
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("\"Previous (1-2) of 2 alarms; "), std::string::npos) << out;
    for (const char* page :
         {"; Alarms Table: AtsDown of Ats 4, Critical, Access Point Hall & Stairs #2 (4) is down ",
          "; Alarms Table: ApSoftwareVersionMismatch of Ats 14, Critical, AP AP-14 (14) - "})
        EXPECT_NE(out.find(page), std::string::npos) << page << "\n" << out;
    EXPECT_NE(out.find(" (update false)\""), std::string::npos) << out;
}

// Security profiles named with what a link's query gives a meaning of its own ("&", "#",
// "%", "+", a blank) or that reads as an escape ("%41"): each row's link on the table page
// opens that row's edit page, and Delete of ticked rows removes those rows alone.
TEST_F(OperatorPages, EachRowsLinkOpensThatRowWhateverItsKeyHolds) {
    // Each name, and whether its row is ticked for Delete.
    const struct {
        const char* name;
        bool ticked;
    } kRows[] = {{"Guest & Staff", true}, {"Lobby #2", false},     {"50% off", false},
                 {"C++ lab", false},      {"Floor 3 East", false}, {"100%41", true}};
    int status = -1;
    std::string ticked = "[";
    for (const auto& r : kRows) {
        std::string text = r.name;
        for (size_t at = 0; (at = text.find('&', at)) != std::string::npos; at += 5)
            text.replace(at, 1, "&amp;");
        std::string made = Run(
            Xml("1", "security_profile", "add", Field("Name", text) + Field("L2ModesAllowed", "1")),
            &status);
        ASSERT_NE(made.find(Body(0, "")), std::string::npos) << r.name << "\n" << made;
        if (r.ticked)
            ticked += std::string(ticked.size() > 1 ? "," : "") + "'" + r.name + "'";
    }
    ticked += "]";
    const std::string table =
        "https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=security_profile&multiplepages=true"
        "&startrecord=1&endrecord=50";
    std::string walk = Walk(
        "keys", "var mine=" + ticked + ";var rows=document.querySelectorAll('a.edit');",
        // The table: each row's link, with the row's text; then each link's page in turn.
        "if(s=='0'&&t=='Security Profile Table'){var l=[];for(var i=0;i<rows.length;i++)"
        "l.push([rows[i].innerText,rows[i].href]);if(!l.length)return 'no rows';"
        "sessionStorage.setItem('links',JSON.stringify(l));sessionStorage.setItem('pages','');"
        "return open('p0',l[0][1]);}"
        "if(s.charAt(0)=='p'&&t=='Edit Security Profile Table'){"
        "var i=parseInt(s.substr(1)),l=JSON.parse(sessionStorage.getItem('links'));"
        "sessionStorage.setItem('pages',sessionStorage.getItem('pages')+'; '+l[i][0]+': '+"
        "f.Name.value);if(i+1<l.length)return open('p'+(i+1),l[i+1][1]);"
        "return open('d','" +
            table +
            "');}"
            // Back on the table: the ticked rows deleted, then the rows left.
            "if(s=='d'&&t=='Security Profile Table'){var k=0;for(var i=0;i<rows.length;i++)"
            "if(mine.indexOf(rows[i].innerText)>=0){rows[i].parentNode.querySelector("
            "'input[name=rowselection]').checked=true;k++;}if(k!=mine.length)return 'ticked '+k;"
            "return go('e',document.getElementById('delete'));}"
            "if(s=='e'&&t=='Security Profile Table'){var n=[];for(var i=0;i<rows.length;i++)"
            "n.push(rows[i].innerText);return sessionStorage.getItem('pages')+'; left |'+"
            "n.join('|')+'|';}");
    std::string out = Browse(table, walk, &status, "demo-row-keys.png");
    ASSERT_EQ(status, 0) << out;
    size_t at = out.find("; left |");
    ASSERT_NE(at, std::string::npos) << out;
    std::string opened = out.substr(0, at + 2), left = out.substr(at + 7);
    // Each row's link opens the page of the row it names; the ticked rows are gone.
    for (const auto& r : kRows) {
        EXPECT_NE(opened.find(std::string("; ") + r.name + ": " + r.name + ";"), std::string::npos)
            << r.name << "\n"
            << out;
        EXPECT_EQ(left.find(std::string("|") + r.name + "|") == std::string::npos, r.ticked)
            << r.name << "\n"
            << out;
    }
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
    std::string out = Browse("https://127.0.0.1/ems/cgi?xmlt_ype=tablero&xml_mod=if_stats",
                             ChartWalk(steps), &status, "demo-chart-all.png");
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
