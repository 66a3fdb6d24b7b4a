// What each field of a change takes, tried through every interface of one running demo
// (cmdd, the XML CLI, the web and raw management messages): texts within their field's
// limit, without control characters or bytes that are not UTF-8, names that are not blank,
// communities that are not empty, enumerations among their values, addresses, masks,
// gateways and ports that can work, a field given once.  Each refusal names the field and
// why; each case is read back through another interface than the one it was sent through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operator_demo.h"
#include "operator_words.h"

using namespace QuorTest;

namespace {

// One request through raw management messages (nmsmsg), its fields as NAME=VALUE words.
std::string Msg(const std::string& cls, const std::string& op, const std::string& fields) {
    return "{CTL} nmsmsg request --from 44 --to 0:0:29 " + cls + " --op " + op + " " + fields;
}

// The read-back through raw management messages of a row that must not exist.
ReadBack NoRow(const std::string& cls, const std::string& key) {
    return {"nmsmsg GET " + cls, Msg(cls, "get_request", "--field " + key),
            "\"Status\": \"NO_SUCH_INSTANCE\""};
}

const char kWebPost[] = "{WEB} -H 'Origin: https://127.0.0.1' --data '";
const char kPostAction[] = "' https://127.0.0.1/ems/postAction";

const std::string kEss40 = Repeat('e', 40);
const std::string kSsid40 = Repeat('s', 40);
// AP 3's location and administrative state as the XML CLI and cmdd read them.
const std::string kXmlLocation3 = Xml("90", "ats_entry", "readentry", Field("NodeId", "3")) +
                                  " | grep -o '<Field name=\"Location\">[^<]*</Field>'";
const std::string kDbAp3 =
    Db("select location, hex(location), m_AdministrativeState from "
       "NosAts where id = 3");

std::string VlanFields(const std::string& name, const std::string& tag, const std::string& ip,
                       const std::string& mask, const std::string& gw) {
    return Field("Name", name) + Field("Tag", tag) + Field("IpAddress", ip) +
           Field("NetMask", mask) + Field("DefaultGateway", gw);
}

const std::vector<Case>& XmlCases() {
    static const std::vector<Case> kCases = {
        // One limit per text, the same as every other interface's.
        {"the XML CLI adds an ESS of a 40-character name",
         Xml("1", "ess", "add", Field("EssId", kEss40) + Field("SsId", "lab")),
         Body(6, "EssId: text longer than 32 characters"),
         0,
         {NoRow("ess", "EssId=" + kEss40),
          {"cmdd's ESS list", "{KIV} 'ess show' | grep -c eeeeeeeeee || true", "0\n"}}},
        {"the XML CLI adds an ESS of a 40-character SSID",
         Xml("2", "ess", "add", Field("EssId", "e40") + Field("SsId", kSsid40)),
         Body(6, "SsId: text longer than 32 characters"),
         0,
         {NoRow("ess", "EssId=e40")}},
        // A community is a password: never empty, blank or of several lines.
        {"the XML CLI adds an empty SNMP community",
         Xml("3", "wnc_snmp_community", "add",
             Field("CommunityStr", "") + Field("ClientIpAddress", "0.0.0.0")),
         Body(6, "CommunityStr: text is empty"),
         0,
         {{"nmsmsg GET-ALL",
           Msg("wnc_snmp_community", "get_all_request", "") +
               " | grep -c '\"CommunityStr\": \"\"' || true",
           "0\n"}}},
        {"the XML CLI adds a blank SNMP community",
         Xml("4", "wnc_snmp_community", "add",
             Field("CommunityStr", "   ") + Field("ClientIpAddress", "0.0.0.0")),
         Body(6, "CommunityStr: name is only blanks"),
         0,
         {NoRow("wnc_snmp_community", "'CommunityStr=   ' --field ClientIpAddress=0.0.0.0")}},
        {"the XML CLI adds an SNMP community holding a line feed",
         Xml("5", "wnc_snmp_community", "add",
             Field("CommunityStr", "pub&#10;lic") + Field("ClientIpAddress", "0.0.0.0")),
         Body(6, "CommunityStr: text holds control character 0x0a"),
         0,
         {{"NosWncSnmpCommunity",
           Db("select count(*) from NosWncSnmpCommunity where m_pCommunityStr like 'pub%'"),
           "0\n"}}},
        // Values that are no value.
        {"the XML CLI sets an AP's administrative state to 0",
         Xml("6", "ats_entry", "update", Field("NodeId", "3") + Field("AdministrativeState", "0")),
         "AdministrativeState: 0 is none of its values",
         0,
         {{"nmsmsg GET", Msg("ats_entry", "get_request", "--field NodeId=3"),
           "\"AdministrativeState\": 1"}}},
        {"the XML CLI adds a VLAN of a mask that is not contiguous",
         Xml("7", "vlan", "add", VlanFields("vx1", "71", "10.71.0.5", "255.0.255.0", "10.71.0.1")),
         Body(6, "VLAN vx1: netmask 255.0.255.0 is not contiguous"),
         0,
         {NoRow("vlan", "Name=vx1")}},
        {"the XML CLI adds a VLAN whose gateway is its broadcast address",
         Xml("8", "vlan", "add",
             VlanFields("vx2", "72", "10.72.0.5", "255.255.255.0", "10.72.0.255")),
         Body(6, "VLAN vx2: gateway 10.72.0.255 is the broadcast address of its subnet"),
         0,
         {NoRow("vlan", "Name=vx2")}},
        {"the XML CLI adds a VLAN whose address is its network's",
         Xml("9", "vlan", "add",
             VlanFields("vx3", "73", "10.73.0.0", "255.255.255.0", "10.73.0.1")),
         Body(6, "VLAN vx3: 10.73.0.0 is the network address of its subnet"),
         0,
         {NoRow("vlan", "Name=vx3")}},
        {"the XML CLI adds a VLAN whose gateway is its own address",
         Xml("10", "vlan", "add",
             VlanFields("vx4", "74", "10.74.0.5", "255.255.255.0", "10.74.0.5")),
         Body(6, "VLAN vx4: gateway 10.74.0.5 is the address itself"),
         0,
         {NoRow("vlan", "Name=vx4")}},
        {"the XML CLI adds a VLAN of a multicast address",
         Xml("11", "vlan", "add",
             VlanFields("vx5", "75", "224.0.0.5", "255.255.255.0", "224.0.0.1")),
         Body(6, "VLAN vx5: 224.0.0.5 is a multicast or reserved address"),
         0,
         {NoRow("vlan", "Name=vx5")}},
        {"the XML CLI adds a RADIUS profile of port 70000",
         Xml("12", "radius_profile", "add",
             Field("Name", "r70k") + Field("RadiusIp", "10.3.3.3") + Field("RadiusPort", "70000") +
                 Field("RadiusSecret", "s3")),
         Body(6, "RadiusPort: 70000 is no port: expected 1 to 65535"),
         0,
         {NoRow("radius_profile", "Name=r70k")}},
        {"the XML CLI assigns an AP to controller 999.1.1.1",
         Xml("13", "ap2controller_map", "add",
             Field("ApMac", "00:0a:0b:00:00:09") + Field("DestinationController", "999.1.1.1")),
         Body(6, "DestinationController: &quot;999.1.1.1&quot; is not an IPv4 address"),
         0,
         {NoRow("ap2controller_map", "ApMac=00:0a:0b:00:00:09")}},
        // The reasons in an operator's words.
        {"the XML CLI sets a RADIUS profile's address to abc",
         Xml("14", "radius_profile", "update", Field("Name", "r1") + Field("RadiusIp", "abc")),
         Body(6, "RadiusIp: expected an IPv4 address a.b.c.d (&quot;abc&quot;)"),
         0,
         {NoRow("radius_profile", "Name=r1")}},
        {"the XML CLI adds a VLAN naming its tag twice",
         Xml("15", "vlan", "add",
             VlanFields("vx6", "76", "10.76.0.5", "255.255.255.0", "10.76.0.1") +
                 Field("Tag", "77")),
         Body(6, "Tag: field given twice"),
         0,
         {NoRow("vlan", "Name=vx6")}},
        {"the XML CLI adds a VLAN of tag 5000",
         Xml("16", "vlan", "add",
             VlanFields("vx7", "5000", "10.77.0.5", "255.255.255.0", "10.77.0.1")),
         Body(6, "VLAN tag must be 1 to 4094"),
         0,
         {NoRow("vlan", "Name=vx7")}},
    };
    return kCases;
}

const std::vector<Case>& WebCases() {
    static const std::vector<Case> kCases = {
        {"the web adds an ESS of a 40-character name",
         std::string(kWebPost) + "xmlname=ess&xmltype=table&_submit_add=Add&EssId=" + kEss40 +
             "&SsId=lab&refresh=ess-added" + kPostAction,
         "<p id=\"description\">EssId: text longer than 32 characters</p>",
         0,
         {NoRow("ess", "EssId=" + kEss40)},
         {"ess-added"}},
        {"the web sets an AP's location with bytes that are not UTF-8",
         std::string(kWebPost) +
             "xmlname=ats_entry&xmltype=table&_submit_update=Update&NodeId=3"
             "&Location=bad%FF%FE&refresh=ap-updated" +
             kPostAction,
         "<p id=\"description\">Location: text is not valid UTF-8 (byte 4)</p>",
         0,
         {{"the XML CLI's AP 3", kXmlLocation3, "{BEFORE}"}},
         {"ap-updated"},
         kXmlLocation3},
        {"the web sets an AP's location with an escape sequence",
         std::string(kWebPost) +
             "xmlname=ats_entry&xmltype=table&_submit_update=Update&NodeId=3"
             "&Location=a%1B%5B2Jb&refresh=ap-updated" +
             kPostAction,
         "<p id=\"description\">Location: text holds control character 0x1b</p>",
         0,
         {{"the XML CLI's AP 3", kXmlLocation3, "{BEFORE}"}},
         {"ap-updated"},
         kXmlLocation3},
        {"the web adds a VLAN naming its tag twice",
         std::string(kWebPost) +
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=vw1&Tag=81&Tag=82"
             "&IpAddress=10.81.0.5&NetMask=255.255.255.0&DefaultGateway=10.81.0.1"
             "&refresh=vlan-added" +
             kPostAction,
         "<p id=\"description\">Tag: field given twice</p>",
         0,
         {NoRow("vlan", "Name=vw1")},
         {"vlan-added"}},
        {"the web adds a VLAN of a gateway outside 0.0.0.0's subnet",
         std::string(kWebPost) +
             "xmlname=vlan&xmltype=table&_submit_add=Add&Name=vw2&Tag=83"
             "&IpAddress=0.0.0.0&NetMask=255.255.255.0&DefaultGateway=0.0.0.1"
             "&refresh=vlan-added" +
             kPostAction,
         "<p id=\"description\">VLAN vw2: 0.0.0.0 is no host's address</p>",
         0,
         {NoRow("vlan", "Name=vw2")},
         {"vlan-added"}},
    };
    return kCases;
}

const std::vector<Case>& MessageCases() {
    static const std::vector<Case> kCases = {
        {"a raw CREATE of an ESS of a 40-character name",
         Msg("ess", "create", "--field EssId=" + kEss40 + " --field SsId=lab"),
         "\"ErrorDescr\": \"EssId: text longer than 32 characters\"",
         0,
         {{"the XML CLI's ESS list", Xml("91", "ess", "read", "") + " | grep -c eeeeeeeeee || true",
           "0\n"}}},
        {"a raw SET of an AP's location with an escape sequence",
         Msg("ats_entry", "set_request",
             "--field NodeId=3 --field \"$(printf 'Location=a\\033[2Jb')\""),
         "\"ErrorDescr\": \"Location: text holds control character 0x1b\"",
         0,
         {{"the XML CLI's AP 3", kXmlLocation3, "{BEFORE}"}},
         {},
         kXmlLocation3},
        {"a raw SET of an AP's administrative state to 0",
         Msg("ats_entry", "set_request", "--field NodeId=3 --field AdministrativeState=0"),
         "\"ErrorDescr\": \"AdministrativeState: 0 is none of its values",
         0,
         {{"the XML CLI's AP 3", Xml("92", "ats_entry", "readentry", Field("NodeId", "3")),
           "<Field name=\"AdministrativeState\">"}}},
        {"nmsmsg decodes a refusal of status 27",
         "{CTL} nmsmsg decode $({CTL} nmsmsg encode vlan --op create_response --status 27)",
         "\"OpStatus\": 27, \"Status\": \"access denied\"",
         0,
         {}},
    };
    return kCases;
}

const std::vector<Case>& CmddCases() {
    static const std::vector<Case> kCases = {
        {"cmdd sets an AP's location with an escape sequence",
         "{KIV} \"$(printf 'ap set 3 location = a\\033[2Jb')\"",
         "Location: text holds control character 0x1b\n",
         1,
         {{"the XML CLI's AP 3", kXmlLocation3, "{BEFORE}"},
          {"NosAts", Db("select count(*) from NosAts where location like 'a%b'"), "0\n"}},
         {},
         kXmlLocation3},
        {"cmdd sets an AP's location with a bell",
         "{KIV} \"$(printf 'ap set 3 location = ring\\007')\"",
         "Location: text holds control character 0x07\n",
         1,
         {{"the XML CLI's AP 3", kXmlLocation3, "{BEFORE}"}},
         {},
         kXmlLocation3},
    };
    return kCases;
}

class OperatorFields : public OperatorDemo {
  protected:
    OperatorFields() : OperatorDemo(4, false) {}
};

TEST_F(OperatorFields, XmlCliRefusesFieldsByNameAndStoresNothing) {
    for (const Case& c : XmlCases())
        RunCase(c);
}

TEST_F(OperatorFields, WebRefusesTextsItCannotCarryAndStoresNothing) {
    for (const Case& c : WebCases())
        RunCase(c);
}

TEST_F(OperatorFields, RawMessagesAreRefusedAsEveryInterfaceIs) {
    for (const Case& c : MessageCases())
        RunCase(c);
}

TEST_F(OperatorFields, CmddRefusesControlCharactersWithTheAgentsReason) {
    for (const Case& c : CmddCases())
        RunCase(c);
}

}  // namespace
