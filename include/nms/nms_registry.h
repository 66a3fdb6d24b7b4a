/*
 * The class registry: every management class with its record and fields, described once
 * (from the record schema) for the code that handles records generically: database rows,
 * audit renderers, web and XML interfaces, the dissector and test tools.
 *
 * User-space build only (library nmscodec).
 */
#ifndef QUOR_NMS_NMS_REGISTRY_H
#define QUOR_NMS_NMS_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "nms/nms_buffer.h"

namespace Quor::Nms {

// How a field is held in the record and sent on the wire.
enum class FieldKind : uint8_t {
    U64,           // uint64_t, 8 bytes
    U32,           // uint32_t, 4 bytes
    S32,           // int32_t, 4 bytes
    U16,           // uint16_t, 2 bytes
    S16,           // int16_t, 2 bytes
    U8,            // uint8_t, 1 byte
    S8,            // int8_t, 1 byte
    Text,          // const char*; on the wire 4-byte length, characters, zero byte
    Chars,         // char[count], all bytes sent
    Bytes,         // uint8_t[count], all bytes sent
    Mac,           // NmsMacAddress_t, 6 raw bytes
    Ipv6,          // NmsIpv6Address_t, 16 raw bytes
    ByteArray,     // NmsByteArray_t; on the wire 4-byte length and that many bytes
    IpAddress,     // NmsIpAddress_t (uint32_t, host order), 4 bytes
    Time,          // NmsTime_t (uint32_t), 4 bytes
    AbsTime,       // NmsAbsTime_t (int32_t), 4 bytes
    Bitmask,       // NmsBitmask_t (uint32_t), 4 bytes
    NodeInstance,  // CommNodeInstance_t (int16_t); 4 bytes sign-extended on the wire
    Enum,          // an enumeration (int32_t) named by typeName, 4 bytes
};

// What a field may hold beyond what its kind holds, from its schema line: a text (Text,
// Chars) is always valid UTF-8 without control characters (a tab aside), and
inline constexpr uint8_t kRuleName = 1;      // a name: not only blanks, no tab
inline constexpr uint8_t kRuleRequired = 2;  // never empty (a community, a password)
inline constexpr uint8_t kRuleHost = 4;      // an IPv4 host address or a host name
inline constexpr uint8_t kRulePort = 8;      // an integer: a TCP or UDP port, 1 to 65535

struct FieldInfo {
    const char* name;       // member name, "m_Tag"
    const char* shortName;  // without m_, "Tag"
    FieldKind kind;
    const char* typeName;       // C type as declared, "uint32_t", "NmsOnOff_t", "char[33]"
    uint32_t index;             // field number in declaration (and wire) order
    uint32_t offset;            // offset in the packed record
    uint32_t size;              // bytes in the record
    uint32_t count;             // elements of a Chars or Bytes array, else 0
    uint32_t wireSize;          // wire bytes; for Text and ByteArray the 4-byte length only
    uint32_t bit;               // mask bit (fields from 64 on share bit 32 + i % 32)
    uint64_t mask;              // 1 << bit
    const char* upperMaskName;  // "M_VLAN_TAG"
    const char* ownMaskName;    // "M_VLAN_Tag"
    uint32_t textLimit;         // Text, Chars: the longest text a change sets, 0 for the kind's
    uint8_t rules;              // kRuleName, kRuleRequired, kRuleHost, kRulePort
};

using WriteFn = int (*)(_nms_buffer_t* buf, const void* rec);
using ReadFn = void (*)(_nms_buffer_t* buf, void* rec);
using MatchFn = int (*)(const void* rec, const void* filter);
using UpdateFn = void (*)(const void* src, void* dst);

struct ClassInfo {
    uint32_t classType;       // NmsClassType_t value
    const char* recordName;   // "vlan"
    const char* enumName;     // "NMS_CLASS_TYPE_VLAN"
    const char* structName;   // "_mib_vlan_t"
    const char* displayName;  // ToString(NmsClassType_t) text, null when it has none
    uint32_t recordSize;      // sizeof the record (texts count as pointers)
    uint32_t emptyWireSize;   // wire bytes with every text and byte array empty
    int32_t maxRecordsInMsg;  // GetMaxRecordsInMsg
    const FieldInfo* fields;
    uint32_t fieldCount;
    WriteFn write;    // nms_msg_<c>_write
    ReadFn read;      // nms_msg_<c>_read
    MatchFn match;    // nms_msg_<c>_match
    UpdateFn update;  // nms_msg_<c>_update

    std::span<const FieldInfo> Fields() const { return {fields, fieldCount}; }
};

// Every class, in class-number order.
std::span<const ClassInfo> Classes();
// By class number; null when no class has it.
const ClassInfo* FindClass(uint32_t classType);
// By record name ("vlan") or class number in decimal ("24"); null when unknown.
const ClassInfo* FindClass(std::string_view name);
// Whether the class is a single-record class (a form in the XML interfaces) rather than
// a table (nms_forms.def).
bool IsFormClass(uint32_t classType);
// By field name, with or without the m_ prefix; null when unknown.
const FieldInfo* FindField(const ClassInfo& cls, std::string_view name);
// "u32", "text", "mac", ... (the schema's kind names).
const char* FieldKindName(FieldKind kind);

// Generic access to one field of a record of the field's class.
// Integer kinds (U64 to S8, IpAddress, Time, AbsTime, Bitmask, NodeInstance, Enum):
// signed kinds are sign-extended.
int64_t GetInteger(const FieldInfo& field, const void* rec);
void SetInteger(const FieldInfo& field, void* rec, int64_t value);
bool IsInteger(FieldKind kind);
// Text kind.
const char* GetText(const FieldInfo& field, const void* rec);
void SetText(const FieldInfo& field, void* rec, const char* text);
// Raw bytes of the field in the record (any kind but Text).
const uint8_t* FieldBytes(const FieldInfo& field, const void* rec);
uint8_t* FieldBytes(const FieldInfo& field, void* rec);
// The field's value as plain text: integers in decimal, texts as they are (a null text
// is empty), byte arrays in hex, MAC addresses as "xx:xx:xx:xx:xx:xx" and IP addresses
// dotted.
std::string FieldValueText(const FieldInfo& field, const void* rec);
// The record as XML field elements, one per field in wire order:
// <Field name="ShortName">value</Field>, values as FieldXmlText gives them with &, <, >,
// " and ' escaped (as AppendXmlEscaped does).
std::string RecordFieldsXml(const ClassInfo& cls, const void* rec);
// The numbers a field takes: on an operator's interface (Listed) an enumeration only its
// values (and 0, a field never set) and an IPv4 address only its dotted form; for the
// stand-ins and tools that send what an outside peer might (Any) any number that fits.
enum class EnumNumbers { Listed, Any };
// Sets a field of rec from its text: integers in decimal digits only (enumerations also by
// enumerator or display text), texts as they are (kept in store, which must outlive rec;
// refused with a NUL byte or longer than NMS_MAX_TEXT_LENGTH bytes), byte arrays in hex,
// MAC addresses "aa:bb:cc:dd:ee:ff", IP addresses dotted.  Returns an error text, or ""
// when the value was taken; the field's mask bit is not touched.
std::string ParseField(const FieldInfo& field, void* rec, const std::string& value,
                       std::deque<std::string>& store,
                       EnumNumbers enumNumbers = EnumNumbers::Listed);

// The longest text a change request sets in a Text or Chars field: its schema limit, else
// what its kind holds (NMS_MAX_TEXT_LENGTH bytes, or the array less its terminating zero).
size_t TextLimit(const FieldInfo& field);
// Why a change request may not set the text in the field ("text longer than 32 characters",
// "text holds control character 0x1b", "text is not valid UTF-8", "name is blank"), or ""
// when it may.
std::string TextRefusal(const FieldInfo& field, std::string_view text);
// Why a change request may not set the number in an integer field: an enumeration's number
// that is none of its values ("0 is none of its values: Enabled (1), Disabled (2)"), a port
// outside 1..65535; "" when it may.
std::string NumberRefusal(const FieldInfo& field, int64_t value);

// Texts in XML: &, <, >, " and ' as entities, control characters but tab and line feed
// as blanks, and each byte that is not part of a valid UTF-8 sequence as the replacement
// character U+FFFD.
std::string XmlEscape(std::string_view text);
// Appends text to out escaped, without letting out grow past limit bytes: the text is cut
// before an entity or a UTF-8 sequence that would not fit whole.  Returns false when the
// text was cut.
bool AppendXmlEscaped(std::string& out, std::string_view text, size_t limit);
// The length of the valid UTF-8 sequence that starts at text[at] (a character XML allows),
// 0 when the byte there starts none.
size_t Utf8SequenceAt(std::string_view text, size_t at);
// Whether the whole text is valid UTF-8 of characters XML allows.
bool IsUtf8(std::string_view text);
// Writes a record as XML, one piece at a time through write(context, text, length):
// "<Entry>\n", one "<Field name=\"Short\">value</Field>\n" line per field (the value as
// FieldXmlText, escaped, each line at most 1,023 bytes), "</Entry>\n".
using XmlWriteFn = int (*)(void* context, const char* text, int length);
void WriteRecordXml(const ClassInfo& cls, const void* rec, XmlWriteFn write, void* context);

// The enumerations of record fields with their values and display texts.
struct EnumValue {
    int32_t value;
    const char* name;  // enumerator, null for a value that has none
    const char* text;  // display text, null for a value that shows the fallback
};

struct EnumInfo {
    const char* name;      // "NmsOnOff_t"
    const char* fallback;  // text of values without one of their own, or null
    const EnumValue* values;
    uint32_t valueCount;
    const char* (*toString)(int32_t value);  // ToString; null when it has no display texts

    std::span<const EnumValue> Values() const { return {values, valueCount}; }
};

std::span<const EnumInfo> Enums();
// By type name ("NmsOnOff_t", also without the _t); null when unknown.
const EnumInfo* FindEnum(std::string_view name);
// A value of the enumeration by enumerator or display text, in any case, with '_', '-' or
// ' ' between words; false when none.
bool FindEnumValue(const EnumInfo& e, std::string_view name, int32_t& out);

}  // namespace Quor::Nms

#endif
