// What an operator must not get in, tried through each interface of one running demo: AP ids
// past 65535, XML CLI values that do not read as their field, bytes that are not UTF-8, texts
// longer than a field holds or with a NUL inside, keys longer than their field, and the
// limits and texts of the refusals.  Each case is refused with a text that names what was
// wrong, and its read-back shows that nothing changed (or that a stored text still makes
// well-formed answers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator_demo.h"
#include "operator_words.h"

using namespace QuorTest;

namespace {

constexpr int kAps = 14;

const char kWebPost[] = "{WEB} -H 'Origin: https://127.0.0.1' --data '";
const char kPostAction[] = "' https://127.0.0.1/ems/postAction";

const std::string kV10 = Field("Name", "v10") + Field("Tag", "10") +
                         Field("IpAddress", "10.10.0.1") + Field("NetMask", "255.255.255.0") +
                         Field("DefaultGateway", "10.10.0.254");
const std::string kAuditV10 = "grep -c 'MODIFY:VLAN Configuration\\]<v10>' {LOGS}/nms.log";
const std::string kTag10 = Db("select m_Tag from NosVlan where m_Name = 'v10'");
const std::string kCommunity = Repeat('A', 32);

const std::vector<Case>& Cases() {
    static const std::vector<Case> kCases = {
        // AP ids past 65535 name no AP, whatever their low 16 bits are.
        {"cmdd sets the location of AP 65539",
         "{KIV} 'ap set 65539 location = Wrapped'",
         "Error: No such instance.\n",
         1,
         {{"NosAts", Db("select count(*) from NosAts where location = 'Wrapped'"), "0\n"}}},
        {"cmdd shows AP 65537",
         "{KIV} 'ap get 65537'",
         "Error: No such instance.\n",
         1,
         {},
         {"00:0b:86:00:00:05"}},
        {"cmdd deletes AP 65543",
         "{KIV} 'ap del 65543'",
         "Error: No such instance.\n",
         1,
         {{"NosAts", Db("select count(*) from NosAts where id = 7"), "1\n"}}},
        {"the XML CLI updates AP 65540",
         Xml("30", "ats_entry", "update", Field("NodeId", "65540") + Field("Location", "XmlWrap")),
         Body(1, "no such entry"),
         0,
         {{"NosAts", Db("select count(*) from NosAts where location = 'XmlWrap'"), "0\n"}}},
        {"the XML CLI reads radio 1 of AP 65537",
         Xml("31", "if_802_11_entry", "readentry",
             Field("IfNodeId", "65537") + Field("IfIndex", "1")),
         Body(1, "no such entry"),
         0,
         {}},
        {"the web updates AP 65546",
         std::string(kWebPost) +
             "xmlname=ats_entry&xmltype=table&_submit_update=Update&NodeId=65546"
             "&Location=WebWrap&refresh=updated" +
             kPostAction,
         "<p id=\"status\">Status 1</p>",
         0,
         {{"NosAts", Db("select count(*) from NosAts where location = 'WebWrap'"), "0\n"}}},

        // The XML CLI refuses what it cannot read, and sends nothing.
        {"the XML CLI adds VLAN v10",
         Xml("32", "vlan", "add", kV10),
         Body(0, ""),
         0,
         {{"NosVlan", kTag10, "10\n"}}},
        {"the XML CLI updates a VLAN's tag with letters",
         Xml("33", "vlan", "update", Field("Name", "v10") + Field("Tag", "abc")),
         Body(6, "Tag: expected an integer of 0 to 4294967295 (&quot;abc&quot;)") +
             " startrecord=\"0\" endrecord=\"0\" totalrecords=\"0\">\n</Body>\n</Table>\n"
             "</Transaction>\n",
         0,
         {{"NosVlan", kTag10, "10\n"}, {"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI updates a VLAN's tag with a negative number",
         Xml("34", "vlan", "update", Field("Name", "v10") + Field("Tag", "-5")),
         Body(6, "Tag: expected an integer of 0 to 4294967295 (&quot;-5&quot;)"),
         0,
         {{"NosVlan", kTag10, "10\n"}, {"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI updates a VLAN's address with a word",
         Xml("35", "vlan", "update", Field("Name", "v10") + Field("IpAddress", "hello")),
         Body(6, "IpAddress: expected an IPv4 address a.b.c.d (&quot;hello&quot;)"),
         0,
         {{"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI updates a VLAN's interface with a word",
         Xml("36", "vlan", "update", Field("Name", "v10") + Field("InterfaceIndex", "two")),
         Body(6, "InterfaceIndex: expected an integer of 0 to 4294967295 (&quot;two&quot;)"),
         0,
         {{"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI updates a VLAN field it does not have",
         Xml("37", "vlan", "update", Field("Name", "v10") + Field("Tga", "12")),
         Body(6, "unknown field Tga"),
         0,
         {{"NosVlan", kTag10, "10\n"}, {"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI adds a VLAN with an address out of range",
         Xml("38", "vlan", "add",
             Field("Name", "v11") + Field("Tag", "11") + Field("IpAddress", "10.1.300.1") +
                 Field("NetMask", "255.255.255.0") + Field("DefaultGateway", "10.1.0.254")),
         Body(6, "IpAddress: expected an IPv4 address a.b.c.d (&quot;10.1.300.1&quot;)"),
         0,
         {{"NosVlan", Db("select count(*) from NosVlan where m_Name = 'v11'"), "0\n"}}},
        {"the XML CLI adds a VLAN with its address as a number",
         Xml("49", "vlan", "add",
             Field("Name", "v12") + Field("Tag", "12") + Field("IpAddress", "167772161") +
                 Field("NetMask", "255.0.0.0") + Field("DefaultGateway", "10.0.0.254")),
         Body(6, "IpAddress: expected an IPv4 address a.b.c.d (&quot;167772161&quot;)"),
         0,
         {{"NosVlan", Db("select count(*) from NosVlan where m_Name = 'v12'"), "0\n"}}},
        {"the XML CLI reads under a transaction id past 16 bits",
         "{XML} '<Session><Transaction id=\"99999\"><Table name=\"vlan\" action=\"read\"/>"
         "</Transaction>'",
         "<Transaction id=\"99999\">\n<Table name=\"vlan\">\n" +
             Body(6, "Transaction id: expected an integer of 1 to 65535 (&quot;99999&quot;)"),
         0,
         {},
         {"<Field name=\"Name\">v10</Field>"}},
        {"the XML CLI reads under a transaction id of letters",
         "{XML} '<Session><Transaction id=\"abc\"><Table name=\"vlan\" action=\"read\"/>"
         "</Transaction>'",
         "<Transaction id=\"abc\">\n<Table name=\"vlan\">\n" +
             Body(6, "Transaction id: expected an integer of 1 to 65535 (&quot;abc&quot;)"),
         0,
         {},
         {"<Field name=\"Name\">v10</Field>"}},

        // Bytes that are not UTF-8 stay out of cmdd; a stored one still makes good XML.
        {"cmdd sets an AP's location with bytes that are not UTF-8",
         "{KIV} \"$(printf 'ap set 7 location = bad\\377\\376')\"",
         "Error: Location holds bytes that are not UTF-8 text.\n",
         1,
         {{"NosAts", Db("select count(*) from NosAts where location like 'bad%'"), "0\n"}}},
        {"the XML CLI reads an AP whose stored location is not UTF-8",
         Db("update NosAts set location = CAST(X'626164FFFE' AS TEXT) where id = 8") + " && " +
             Xml("39", "ats_entry", "readentry", Field("NodeId", "8")),
         "<Field name=\"Location\">bad\xef\xbf\xbd\xef\xbf\xbd</Field>",
         0,
         {{"the web's page of AP 8",
           "{WEB} 'https://127.0.0.1/ems/ViewRow.jsp?xmlname=ats_entry&xmltype=table"
           "&rowselection=1&tableentry=%250ANodeId%250D8'",
           "name=\"Location\" value=\"bad"},
          {"the web's AP table",
           "{WEB} 'https://127.0.0.1/ems/cgi?xmlt_ype=tablero"
           "&xml_mod=ats_entry&start=1&tabstart=ats_entry'",
           "<td>00:0b:86:00:00:0c</td>"}}},

        // Texts longer than a field holds are refused whole.
        {"the XML CLI adds a VLAN of a 1,100-character name",
         Xml("40", "vlan", "add",
             Field("Name", Repeat('n', 1100)) + Field("Tag", "12") +
                 Field("IpAddress", "10.12.0.1") + Field("NetMask", "255.255.255.0") +
                 Field("DefaultGateway", "10.12.0.254")),
         Body(6, "Name: text longer than 1024 bytes (&quot;" + Repeat('n', 64) + "...&quot;)"),
         0,
         {{"NosVlan", Db("select count(*) from NosVlan where m_Tag = 12"), "0\n"}}},
        {"the web adds a VLAN of a 5,000-character name",
         std::string(kWebPost) +
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=" + Repeat('w', 5000) +
             "&Tag=13&IpAddress=10.13.0.1&NetMask=255.255.255.0&DefaultGateway=10.13.0.254"
             "&refresh=vlan-added" +
             kPostAction,
         "<p id=\"description\">Name: text longer than 1024 characters</p>",
         0,
         {{"NosVlan", Db("select count(*) from NosVlan where m_Tag = 13"), "0\n"}},
         {"vlan-added"}},

        {"the XML CLI adds an authentication server of a 64-character id",
         Xml("43", "auth", "add",
             Field("AuthId", Repeat('u', 64)) + Field("RadiusSecret", "s3") +
                 Field("RadiusIp", "10.0.0.9") + Field("RadiusPort", "1812")),
         Body(6, "AuthId: text longer than 63 characters"),
         0,
         {{"NosAuth", Db("select count(*) from NosAuth where m_AuthId like 'uuu%'"), "0\n"}}},

        // A key longer than its field names no row, not the row of its first characters.
        {"cmdd creates the community of 32 characters",
         "{KIV} 'snmp new community any " + kCommunity + " ro'",
         "Community for manager host 'any' created.\n",
         0,
         {}},
        {"the XML CLI deletes the community of 35 characters",
         Xml("41", "wnc_snmp_community", "delete",
             Field("CommunityStr", kCommunity + "zzz") + Field("ClientIpAddress", "0.0.0.0")),
         Body(1, "no such entry"),
         0,
         {{"NosWncSnmpCommunity",
           Db("select count(*) from NosWncSnmpCommunity where m_pCommunityStr = '" + kCommunity +
              "'"),
           "1\n"}}},

        // The refusals' own texts and limits.
        {"the XML CLI deletes a VLAN without a name",
         Xml("42", "vlan", "delete", ""),
         Body(6, "VLAN name is not valid."),
         0,
         {{"NosVlan", Db("select count(*) from NosVlan"), "1\n"}}},
        {"the web deletes a VLAN without a name",
         "{WEB} -H 'Origin: https://127.0.0.1' --data 'xmlname=vlan&xmltype=table"
         "&_submit_delete=Delete&refresh=gone&rowselection=%0AName%0D' "
         "https://127.0.0.1/ems/ViewRow.jsp",
         "<p id=\"description\">VLAN name is not valid.</p>",
         0,
         {{"NosVlan", Db("select count(*) from NosVlan"), "1\n"}}},
        {"cmdd sets an AP's location of 200 characters",
         "{KIV} 'ap set 9 location = " + Repeat('x', 200) + "'",
         "Error: Location is 200 characters long, but must be less than or equal to 127.\n",
         1,
         {{"NosAts", Db("select length(location) from NosAts where id = 9"), "0\n"}}},
        {"cmdd sets an AP's contact of 127 characters",
         "{KIV} 'ap set 9 contact = " + Repeat('c', 127) + "'",
         "",
         0,
         {{"NosAts", Db("select length(contact) from NosAts where id = 9"), "127\n"}}},
        {"cmdd's help of an AP's set",
         "{KIV} 'ap help set' | tr -s ' \\n' ' '",
         "Description of the location of this device. Must be less than 128 characters.",
         0,
         {},
         {"256 characters"}},

        // A change that changes nothing writes no audit line; numbers are decimal digits.
        {"the XML CLI updates VLAN v10 naming only its key",
         Xml("44", "vlan", "update", Field("Name", "v10")),
         Body(0, ""),
         0,
         {{"nms.log", kAuditV10, "0\n"}}},
        {"the XML CLI sets a VLAN's tag to 011",
         Xml("45", "vlan", "update", Field("Name", "v10") + Field("Tag", "011")),
         Body(0, ""),
         0,
         {{"NosVlan", Db("select m_Tag from NosVlan where m_Name = 'v10'"), "11\n"},
          {"nms.log", kAuditV10, "1\n"}}},
        {"the XML CLI sets a VLAN's tag to 0x10",
         Xml("46", "vlan", "update", Field("Name", "v10") + Field("Tag", "0x10")),
         Body(6, "Tag: expected an integer of 0 to 4294967295 (&quot;0x10&quot;)"),
         0,
         {{"NosVlan", Db("select m_Tag from NosVlan where m_Name = 'v10'"), "11\n"}}},
        {"the web sets a VLAN's tag to 012",
         std::string(kWebPost) +
             "xmlname=vlan&xmltype=table&_submit_update=Update&Name=v10&Tag=012"
             "&refresh=vlan-updated" +
             kPostAction,
         "vlan-updated",
         0,
         {{"NosVlan", Db("select m_Tag from NosVlan where m_Name = 'v10'"), "12\n"}}},
        {"cmdd shows AP 0011",
         "{KIV} 'ap get 0011'",
         "Device ID              : 11\n",
         0,
         {},
         {"Device ID              : 9\n"}},
        {"the XML CLI sets an AP's LED mode to 99",
         Xml("47", "ats_entry", "update", Field("NodeId", "10") + Field("LedMode", "99")),
         Body(6,
              "LedMode: expected one of its values: normal (0), node ID (1), blink (2), dark (3) "
              "(&quot;99&quot;)"),
         0,
         {{"NosAts", Db("select ledMode from NosAts where id = 10"), "0\n"}}},
        {"the XML CLI sets an AP's location of 200 characters",
         Xml("48", "ats_entry", "update",
             Field("NodeId", "9") + Field("Location", Repeat('y', 200))),
         Body(6, "Location: text longer than 127 characters"),
         0,
         {{"NosAts", Db("select length(location) from NosAts where id = 9"), "0\n"}}},
        {"the web sets an AP's location of 200 characters",
         std::string(kWebPost) +
             "xmlname=ats_entry&xmltype=table&_submit_update=Update&NodeId=9&Location=" +
             Repeat('z', 200) + "&refresh=ap-updated" + kPostAction,
         "<p id=\"description\">Location: text longer than 127 characters</p>",
         0,
         {{"NosAts", Db("select length(location) from NosAts where id = 9"), "0\n"}},
         {"ap-updated"}},
        {"cmdd sets an AP's location as one word",
         "{KIV} 'ap set 3 location=Hall'",
         "",
         0,
         {{"NosAts", Db("select location from NosAts where id = 3"), "Hall\n"}}},
    };
    return kCases;
}

class OperatorRefusals : public OperatorDemo {
  protected:
    OperatorRefusals() : OperatorDemo(kAps, false) {}
};

TEST_F(OperatorRefusals, BadInputIsRefusedByNameAndChangesNothing) {
    for (const Case& c : Cases())
        RunCase(c);
}

}  // namespace
