#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Records as XML text, by their registered metadata: a record is an element
// named after its class holding its public instance fields in declaration
// order (a base class's first), each an element named after the field.
// Numbers are written and read in the invariant culture whatever the C
// locale; booleans are "true"/"false"; a string, a value struct, an array or
// a List`1 of any of these, a nested record and an enumeration (its number)
// may be fields. A null reference is left out. A field holding an instance of
// a class derived from its declared one carries a "type" attribute naming the
// class, which the reader accepts only for the included classes registered
// for the declared one or named by its XML include marks (and by those of the
// classes they name). A class registered as self-writing writes and reads
// its own children.
//
// The reader refuses, before it makes any object: text over kMaxXmlBytes,
// document type and entity declarations, nesting deeper than kMaxXmlDepth,
// elements it does not know, classes other than the declared ones and their
// includes, numbers that do not fit their field, and lists longer than
// kMaxXmlItems. Main thread only (it makes script objects).
namespace covane
{
struct Class;

constexpr size_t kMaxXmlBytes = 4u * 1024u * 1024u;
constexpr int32_t kMaxXmlDepth = 256;
constexpr int32_t kMaxXmlItems = 65536;

// A parsed element: its name, its "type" attribute (empty when none), its
// text and its children, in order.
struct XmlElement
{
    std::string name;
    std::string type;
    std::string text;
    std::vector<std::unique_ptr<XmlElement>> children;
};

// Writes elements for a self-writing record.
class XmlWriter
{
public:
    explicit XmlWriter(std::string& out) : m_Out(out) {}
    void Start(std::string_view name);
    void StartTyped(std::string_view name, std::string_view type);
    void End(std::string_view name);
    void Text(std::string_view text);
    // <name>text</name>
    void Element(std::string_view name, std::string_view text);

private:
    std::string& m_Out;
};

// The invariant-culture texts of numbers (shortest round-trip form) and
// their reading; false when the text is no number of the type or does not fit.
std::string XmlNumber(double value);
std::string XmlNumber(float value);
std::string XmlNumber(int64_t value);
bool XmlParse(std::string_view text, float& value);
bool XmlParse(std::string_view text, double& value);
bool XmlParse(std::string_view text, int64_t& value, int64_t low, int64_t high);

// What a self-writing class does in place of the field walk.
typedef void (*XmlWriteRecord)(Object* record, XmlWriter& writer);
typedef bool (*XmlReadRecord)(Object* record, const XmlElement& element);
void XmlRegisterSelfWriting(const char* classFullName, XmlWriteRecord write, XmlReadRecord read);

// The XML text of `record` (an instance of `declared` or of an include).
std::string XmlSerialize(Object* record, Class* declared);

// The record the text holds, of class `declared` or an include; null with
// the reason in `error` when refused.
Object* XmlDeserialize(std::string_view text, Class* declared, std::string& error);

// Parses the text into elements under the reader's limits (no objects
// made); null with the reason when refused.
std::unique_ptr<XmlElement> XmlParseDocument(std::string_view text, std::string& error);
}

// Registers a self-writing class at start-up. (A field declared as a class
// holds one of its derived classes where the class's XmlInclude marks name it.)
struct XmlRecordRegistrar
{
    XmlRecordRegistrar(const char* classFullName, covane::XmlWriteRecord write, covane::XmlReadRecord read)
    {
        covane::XmlRegisterSelfWriting(classFullName, write, read);
    }
};
