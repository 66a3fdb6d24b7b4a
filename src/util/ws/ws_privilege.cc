// The privilege table: per resource the levels that may read it and those that may change
// it; the check refuses a request below the read level and renders tables and forms
// read-only below the change level.
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

class PrivilegeVectorObject {
  public:
    PrivilegeVectorObject(std::string n, std::vector<int> r, std::vector<int> c, std::string t,
                          std::string e)
        : name(std::move(n)),
          read(std::move(r)),
          configure(std::move(c)),
          type(std::move(t)),
          edittype(std::move(e)) {
        if (type != "basic") {
            std::sort(read.begin(), read.end());
            std::sort(configure.begin(), configure.end());
        }
    }
    virtual ~PrivilegeVectorObject() = default;
    static int processLevels(ServerThread* st, const char* name, const char* action, char* document,
                             int length);
    // The row that governs name for the request (its reboot row for an AP submit), or null.
    static const PrivilegeVectorObject* Find(ServerThread* st, const char* name);
    // The reply documents of this row are rewritten read-only for the session's level.
    bool ReadOnlyFor(ServerThread* st) const;

    std::string name;
    std::vector<int> read;
    std::vector<int> configure;
    std::string type;
    std::string edittype;
};

using ObjectVectorMap_t = std::map<std::string, const PrivilegeVectorObject*>;

namespace {

// One group per row of the table: kind, type, read levels, change levels, names.
struct Group {
    const char* edittype;
    const char* type;
    std::vector<int> read, configure;
    const char* names;
};

const Group kGroups[] = {
    {"wnc",
     "basic",
     {1},
     {6},
     "thruputandstations if_802_11_stats wnc_vars station_80211 alarm_entry phone_entry "
     "phone_call_entry ap_station_stats auth_stats qos_stats station station_stats if_stats "
     "cac_ap_stats cac_bss_stats rogue_ap_list ap_sibling ap_discovered ap_assigned topo_ats "
     "topo_staats topo_sta top10_ap_station_problem top10_ap_station_rxtx top10_ap_problem "
     "top10_ap_rxtx ats_entry ap_swap log_transfer syslog runningconf security_profile "
     "radius_profile ssl_vars guest_user acl acl_access_allow acl_access_deny rogueap_vars "
     "air_firewall thrd_party_ids_ips vlan gre if_802_11_entry if_802_11_capability ess ess_ats "
     "qos_vars qos_rule qos_codec_transl_rule system_file_vars ipaddr_entry dns_server "
     "udp_bcast_upstream udp_bcast_downstream if_entry ap_connectivity ap2controller_map "
     "apip2controller_map wnc_trap_community wnc_snmp_community wnc_snmp_v3_user"},
    {"wnc", "basic", {1}, {15}, "reboot auth_mode local_user_mgmt"},
    {"wnc", "basic", {1}, {1}, "pagesize sys_summary"},
    {"wnc", "composite", {1, 1}, {6, 15}, "ats_entryreboot"},
    {"xml", "basic", {1}, {6}, "file_upload cp_custom conf_steps ap_redirect snmp_dwnl"},
    {"cgi", "basic", {1}, {6}, "cliapp_cgi showqos.pl dwnload"},
    {"cgi", "basic", {1}, {15}, "commitdb.sh resetstat.sh"},
    {"html", "basic", {1}, {6}, "custom_captive_portal.html"},
    {"html", "basic", {1}, {1}, "support.html"},
    {"html", "composite", {1, 1}, {1, 6}, "qStats2.html"},
    {"html",
     "composite",
     {1, 1},
     {6, 6},
     "dashboard_radio.html dashboard_station.html dashboard_alarms.html dashboard_capacity.html "
     "diagnostics.html"},
    {"html", "composite", {1, 1, 1}, {6, 6, 6}, "dashboard_voice.html"},
    {"html", "composite", {1}, {6}, "if_diagnostics.html diagnostics_inferences.html"},
    {"pass", "basic", {1}, {6}, "cliwebui.html usermgmt.html nplus1webui.html snmpstartstop.html"},
    {"pass", "basic", {11}, {15}, "servercerts.html trustedcerts.html"},
    {"password", "basic", {11}, {15}, "change_password.html"},
};

const ObjectVectorMap_t& PRIV_LIST() {
    // The rows themselves; the map points into them.
    static std::list<PrivilegeVectorObject> rows;
    static const ObjectVectorMap_t list = [] {
        ObjectVectorMap_t m;
        for (const Group& g : kGroups) {
            std::string names = g.names;
            size_t at = 0;
            while (at < names.size()) {
                size_t end = names.find(' ', at);
                if (end == std::string::npos)
                    end = names.size();
                std::string n = names.substr(at, end - at);
                if (!n.empty())
                    m[n] = &rows.emplace_back(n, g.read, g.configure, g.type, g.edittype);
                at = end + 1;
            }
        }
        return m;
    }();
    return list;
}

const char kDenied[] =
    "              Authorization denied::Privilege Level outside the Protected Domain!";

void Refuse(ServerThread* st) {
    if (st == nullptr)
        return;
    if (st->lh != nullptr)
        lhInsert(st->lh, "default", "xml_mod", "wnc_vars");
    SimpleAnswer(st, 200, "OK", ResultPage(kDenied));
}

// The document rewritten by copy.xslt into its read-only form, in place when shorter.
void ReadOnly(ServerThread* st, const char* name, const char* action, char* document, int length) {
    const char* base = ConfString(lh_def, "ems", "BASEDIR");
    xmlDocPtr doc = xmlReadMemory(document, length, "reply.xml", nullptr, XML_PARSE_NONET);
    if (doc != nullptr && base != nullptr) {
        std::string sheet = QuorPath(std::string(base) + "/XSLT/copy.xslt");
        xsltStylesheetPtr xsl =
            xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(sheet.c_str()));
        if (xsl != nullptr) {
            std::string m = std::string("'") + name + "'";
            std::string a = std::string("'") + (action != nullptr ? action : "") + "'";
            const char* params[] = {"module", m.c_str(), "action", a.c_str(), nullptr};
            xmlDocPtr res = xsltApplyStylesheet(xsl, doc, params);
            if (res != nullptr) {
                xmlChar* out = nullptr;
                int len = 0;
                if (xsltSaveResultToString(&out, &len, res, xsl) == 0 && out != nullptr &&
                    len < length) {
                    memset(document, 0, static_cast<size_t>(length));
                    memcpy(document, out, static_cast<size_t>(len));
                }
                xmlFree(out);
                xmlFreeDoc(res);
            }
            xsltFreeStylesheet(xsl);
        }
    }
    xmlFreeDoc(doc);
    if (st != nullptr && st->lh != nullptr)
        lhInsert(st->lh, "default", "read-write", "false");
}

}  // namespace

bool IsChangeAction(const char* action) {
    static const char* const kChanges[] = {
        "update", "add", "delete", "addupdate", "basic", "change", "_submit_bulkupdate"};
    if (action == nullptr)
        return false;
    for (const char* c : kChanges)
        if (strcmp(action, c) == 0)
            return true;
    return false;
}

const PrivilegeVectorObject* PrivilegeVectorObject::Find(ServerThread* st, const char* name) {
    if (name == nullptr)
        return nullptr;
    std::string key = name;
    const char* submit = Field(st, "submit");
    if (submit != nullptr && strcmp(submit, "ap") == 0)
        key += "reboot";
    auto it = PRIV_LIST().find(key);
    return it != PRIV_LIST().end() ? it->second : nullptr;
}

// Without a bound session the level is 0, below every protected row.
int SessionLevel(ServerThread* st) {
    return st != nullptr && st->sesp != nullptr ? st->sesp->groupNum : 0;
}

int ChangeLevel(ServerThread* st, const char* name) {
    const PrivilegeVectorObject* row = PrivilegeVectorObject::Find(st, name);
    if (row == nullptr)
        return -1;
    return row->configure.empty() ? 0 : row->configure.front();
}

bool PrivilegeVectorObject::ReadOnlyFor(ServerThread* st) const {
    int W = configure.empty() ? 0 : configure.front();
    return (edittype == "wnc" || edittype == "xml") && W > 0 && SessionLevel(st) < W;
}

int PrivilegeVectorObject::processLevels(ServerThread* st, const char* name, const char* action,
                                         char* document, int length) {
    const PrivilegeVectorObject* found = Find(st, name);
    if (found == nullptr)
        return 1;
    const PrivilegeVectorObject& row = *found;
    int R = row.read.empty() ? 0 : row.read.front();
    int W = row.configure.empty() ? 0 : row.configure.front();
    int L = SessionLevel(st);
    const std::string& e = row.edittype;
    bool refuse = false;
    if ((e == "html" || e == "wnc" || e == "xml") && R > 0 && W > 0 && L < R && L < W)
        refuse = true;
    else if (e == "cgi" && R > 0 && W > 0 && (L < R || L < W))
        refuse = true;
    // A change needs the change level, whatever the read level allows.
    if (IsChangeAction(action) && W > 0 && L < W)
        refuse = true;
    if (refuse) {
        Refuse(st);
        return 0;
    }
    if (document != nullptr && length != 0 && row.ReadOnlyFor(st))
        ReadOnly(st, name, action, document, length);
    return 1;
}

bool readOnlyView(ServerThread* st, const char* name) {
    const PrivilegeVectorObject* row = PrivilegeVectorObject::Find(st, name);
    return row != nullptr && row->ReadOnlyFor(st);
}

int processLevels(ServerThread* st, const char* name, const char* action, char* document,
                  int length) {
    return PrivilegeVectorObject::processLevels(st, name, action, document, length);
}

}  // namespace Quor::Ws
