// The XML service library: XML requests to the agent's configuration database and their
// replies as XML documents, through the record codec.
//
// A request is one element, <Table name= action=> or <Form name= action=>, with an
// optional <Body startrecord= endrecord=> holding an <Entry> of <Field name=>value</Field>
// (a Form's Body holds the Fields itself).  The reply is
//   <Database><Entries><Table name="vlan"><Header><Field name="Tag" type="u32" .../>
//   <Links>...</Links></Header><Body status="0" statusdescription=""><Entry>
//   <Field name="Tag">10</Field>...</Entry></Body></Table></Entries></Database>
// (a Form's Body holds its Fields directly).
#ifndef QUOR_PLATFORM_KIV_H
#define QUOR_PLATFORM_KIV_H

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Quor {

// Entry types of the catalogue.
constexpr int KIV_TYPE_FORM = 1001;
constexpr int KIV_TYPE_TABLE = 1002;

// Statuses of the library besides the agent's own (0 success, 29 success with warning).
constexpr int KIV_STATUS_EMPTY_TABLE = 27;  // a table read found no row
constexpr int KIV_STATUS_WARNING = 29;
constexpr int KIV_STATUS_REFUSED = 3;  // the agent denied access (its own 27)

// A field of a catalogue entry as the reply's Header describes it.
struct KivDBField {
    std::string name;     // the registry's short name
    std::string type;     // the registry's kind name ("u32", "text", "ip", ...)
    bool key = false;     // keyfield="true"
    bool hidden = false;  // edittype="hidden"
    // edittype="readonly": shown on an edit page without an input and never sent back in
    // an update (a key field still names the row).
    bool readonly = false;
    std::string listmodule, listfield, listcond;
    // The heading the pages give the field: the audit line's label, else its name split
    // into words ("CommNodeId" reads "Comm Node Id").
    std::string label;
    // A number the schema holds that is an IPv4 address (format="address"): the pages show
    // it dotted.
    bool address = false;
    // An enumeration's texts as the replies write its values (Choice elements): an edit
    // page offers them as its choices.
    std::vector<std::string> choices;
    // A bit set's bits by name (Bit elements with the bit's value): an edit page offers a
    // tick box for each.
    std::vector<std::pair<uint32_t, std::string>> bits;
    // A reference field that may name nothing: its list of choices offers "none" too.
    bool optional = false;
    // A number that stands for a name (Name elements with the number): the pages show
    // the name.
    std::vector<std::pair<int32_t, std::string>> names;
    // A text that often repeats another field's (sameas="Field"): a table's page leaves
    // its cell empty where it does.
    std::string sameas;
    // The value the agent gives the field of a new row whatever the request holds
    // (default="..."): an add page shows it chosen.
    std::string preset;
};

// A link of an entry's rows to the rows of another module, with its constraints
// (name = field of the other module, value = a text or "$Field" of this row).
struct KivDBLink {
    std::string module;
    std::vector<std::pair<std::string, std::string>> constraints;
};

class KivDBObject {
  public:
    KivDBObject(std::string name, uint32_t classType, int type)
        : m_name(std::move(name)), m_classType(classType), m_type(type) {}
    virtual ~KivDBObject() = default;
    const std::string& KivDBObjectNameGet() const { return m_name; }
    uint32_t KivDBObjectClassGet() const { return m_classType; }
    int KivDBObjectTypeGet() const { return m_type; }
    // Appends the entry's Header element to text and returns text.
    std::string& KivDBObjectAddHeader(std::string& text, const KivDBObject* entry) const;
    const std::vector<KivDBField>& Fields() const { return m_fields; }
    const std::vector<KivDBLink>& Links() const { return m_links; }
    const KivDBField* FindField(const std::string& name) const;

    // The class's title (as audit lines head it; "" for none), the Header's title.
    std::string m_title;
    // What a table's page offers on its rows, as the agent's manager of the class takes
    // requests (the Header's actions): "add delete" for the configuration manager's tables,
    // "delete" for the alarm list, "statistics" (a chart) for the statistics manager's.
    std::string m_actions;
    std::vector<KivDBField> m_fields;
    std::vector<KivDBLink> m_links;

  private:
    std::string m_name;
    uint32_t m_classType;
    int m_type;
};

// The catalogue: every class of the codec's registry.
class KivDatabase {
  public:
    KivDBObject* KivDatabaseObjectGet(const std::string& name);
    void Build();
    bool Built() const { return !m_objects.empty(); }

  private:
    // Titles, labels and the keys of tables that name none, from the audit renderers.
    void AddAuditTexts();
    std::map<std::string, KivDBObject> m_objects;
};

class KivDBBodyEntry {
  public:
    virtual ~KivDBBodyEntry() = default;
    // The value of the named field, "" when the row has none.
    std::string KivDBBodyEntryValueGet(const std::string& name) const;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

class KivDBBody {
  public:
    virtual ~KivDBBody();
    int KivDBBodyStatusGet() const { return m_status; }
    const std::string& KivDBBodyStatusDescriptionGet() const { return m_description; }
    int m_status = 0;
    std::string m_description;
    std::vector<KivDBBodyEntry*> m_entries;
};

// The Body of a table or form text (with or without the Database wrapper); null when the
// text holds none.
KivDBBody* read_xml_tablebody(const std::string& text);

// xmlReadMemory through the calling thread's parser context, which is kept for the next
// document; the document is the caller's to free.
xmlDocPtr KivReadMemory(const char* text, size_t length, const char* url, int options);

class KivSession {
  public:
    // Sends the request and parses the reply's Body into body (null when no answer came);
    // the reply document lands in response, its first row in out_entry.  wait: seconds.
    int KivSessionDoRequestXML(const std::string& xml, const std::string& action,
                               std::string& response, KivDBBodyEntry* entry, KivDBBody** body,
                               KivDBBodyEntry** out_entry, int wait, int fd, bool chunked);
};

extern KivDatabase database_entry;
extern KivSession* session;

// Readies the catalogue and opens a mailbox owned by the calling process (a process
// forked after KivInit calls it again, or opens its own mailbox at its first request).
void KivInit();
void KivDestroy();
// module: a table or form name ("vlan", "wnc_vars"); action: read, readentry, update, add,
// delete or addupdate; xml: the request document.  0 on success, 29 on success with a
// warning, else a failure status.  With fd -1 the reply document lands in reply;
// otherwise the library also writes it to fd (in chunked coding when chunked is set).
int KivInvoke(const char* module, const char* action, const char* xml, std::string& reply, int fd,
              bool chunked);

// KivInvoke with no descriptor, for callers that read the reply as a document: a successful
// reply comes as the tree reading its text would give (the caller's to free) and reply stays
// empty; any other, and one whose texts the tree cannot hold exactly, comes as text in reply
// with doc null.
int KivInvokeTree(const char* module, const char* action, const char* xml, xmlDocPtr* doc,
                  std::string& reply);

// The data of a statistics chart: for the rows the request names (a Form: its record; a
// Table: one read per block of key fields, every row when it names none) one line each,
// the row's key values joined by "/", a blank and the value of the numeric field name
// ("3/1 5100").  0 on success; KIV_GRAPH_BAD_REQUEST for an unknown module, a statistic
// that is no numeric field or a request that cannot be read; a refused read's status.
constexpr int KIV_GRAPH_BAD_REQUEST = 6;
int KivGetGraph(const char* module, const char* name, int flag, const char* xml,
                const char* imgfile, std::string& out);

}  // namespace Quor

#endif
