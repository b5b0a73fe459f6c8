/*
 * Writes script records as XML text and reads them back, guided by class metadata. XmlSerialize
 * sends a RecordWriter through the object, which appends its output by way of XmlWriter. Reading
 * has two stages: XmlParseDocument builds a tree of XmlElement with expat, then RecordReader makes
 * objects and fills them from the tree. Both directions use the same ShapeOf and CollectFields, so
 * a change there affects writing and reading together. They also share a registry of classes that
 * handle their own children. Reading reports failure as null with a message.
 */
#include "Platform/ScriptRuntime/XmlSerializer.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"

namespace covane
{
namespace
{
constexpr const char* kListDefinition = "System.Collections.Generic.List`1";

struct Registry
{
    // Keyed by the full class name; the first of the pair writes a record's children and the
    // second reads them.
    std::map<std::string, std::pair<XmlWriteRecord, XmlReadRecord>> selfWriting;
};

Registry& Records()
{
    // Built at the first call, so registrations made during static initialisation work in whatever
    // order they run.
    static Registry registry;
    return registry;
}

// The class `type` when the include marks of `declared` name it, directly or
// through a class they name (an included record's own marks extend what the
// field accepts, as they do where the records are declared), and it derives
// from `declared`; else null. The depth bounds a cycle of marks.
Class* MarkedInclude(const Class* declared, const std::string& type, int depth)
{
    const AttributeElement* marks = GetClassAttributes(declared);
    for (int32_t i = 0; depth < 16 && i < AttributeRecordCount(marks); ++i)
    {
        // A mark counts only with exactly one argument that holds a class name. Names that cannot
        // be found, or whose class does not derive from the one carrying the mark, are passed over
        // without an error.
        const AttributeRecord* mark = AttributeRecordAt(marks, i);
        if (std::strcmp(mark->kind, XmlIncludeAttributeObject::kScriptTypeName) != 0 || mark->argumentCount != 1 ||
            mark->arguments[0].text == nullptr)
            continue;
        Class* included = ClassFromFullName(mark->arguments[0].text);
        if (included == nullptr || !ClassIsSubclassOf(included, declared))
            continue;
        if (type == mark->arguments[0].text)
            return included;
        // If A includes B and B includes C, a search for C from A finds it in the second call,
        // where C has to derive from B.
        if (Class* further = MarkedInclude(included, type, depth + 1))
            return further;
    }
    return nullptr;
}

void Escape(std::string& out, std::string_view text)
{
    // Text and attribute values share this escaping; the quote needs it only inside an attribute.
    for (char c : text)
        switch (c)
        {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        // A reader turns a raw carriage return into a line feed.
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
}

// ---- what a field holds ----

enum class Shape
{
    Unsupported,
    Boolean,
    Integer,
    Single,
    Double,
    Text,
    // A struct stored in place, whereas Text, Array, List and Record are reached through a
    // reference.
    Value,
    Array,
    List,
    Record,
};

bool IsList(const Class* klass)
{
    // Comparing the generic definition lets a list of any item type match.
    return klass->genericDefinition != nullptr && klass->genericDefinition->fullName == kListDefinition;
}

Shape ShapeOf(const Class* klass)
{
    // An enum is treated as an integer whatever its underlying type; kTypeI4 merely selects the
    // case here, and IntegerOf finds the real width.
    switch (klass->isEnum ? kTypeI4 : klass->type.kind)
    {
    case kTypeBoolean: return Shape::Boolean;
    case kTypeI1: case kTypeU1: case kTypeI2: case kTypeU2: case kTypeI4: case kTypeU4: case kTypeI8:
        return Shape::Integer;
    case kTypeR4: return Shape::Single;
    case kTypeR8: return Shape::Double;
    case kTypeString: return Shape::Text;
    case kTypeSZArray: return Shape::Array;
    default: break;
    }
    // The primitives have been dealt with above, so a value type that gets here is written field
    // by field.
    if (klass->isValueType)
        return Shape::Value;
    return IsList(klass) ? Shape::List : Shape::Record;
}

// The range and size of an integer field's type.
struct IntegerKind
{
    // A negative lower bound also marks the type as signed for the writer.
    int64_t low, high;
    size_t size;
};

IntegerKind IntegerOf(const Class* klass)
{
    // An enum takes the limits of its underlying type: one based on an unsigned byte accepts 0 to
    // 255 and occupies one byte.
    switch (klass->isEnum ? klass->elementClass->type.kind : klass->type.kind)
    {
    case kTypeI1: return {INT8_MIN, INT8_MAX, 1};
    case kTypeU1: return {0, UINT8_MAX, 1};
    case kTypeI2: return {INT16_MIN, INT16_MAX, 2};
    case kTypeU2: return {0, UINT16_MAX, 2};
    case kTypeU4: return {0, UINT32_MAX, 4};
    case kTypeI8: return {INT64_MIN, INT64_MAX, 8};
    default: return {INT32_MIN, INT32_MAX, 4};
    }
}

int64_t ReadInteger(const void* at, size_t size, bool isSigned)
{
    // Each branch widens on its own: a conditional would bring both sides to
    // one type and read signed values as unsigned.
    switch (size)
    {
    case 1:
        if (isSigned)
            return *static_cast<const int8_t*>(at);
        return *static_cast<const uint8_t*>(at);
    case 2:
        if (isSigned)
            return *static_cast<const int16_t*>(at);
        return *static_cast<const uint16_t*>(at);
    case 4:
        if (isSigned)
            return *static_cast<const int32_t*>(at);
        return *static_cast<const uint32_t*>(at);
    default: return *static_cast<const int64_t*>(at);
    }
}

void StoreInteger(void* at, size_t size, int64_t value)
{
    // The signed types serve unsigned fields as well, since only the bits matter: 200 is stored in
    // one byte as -56, which reads back as 200 through uint8_t. The caller has to check the range
    // first, because larger values would be cut.
    switch (size)
    {
    case 1: *static_cast<int8_t*>(at) = static_cast<int8_t>(value); break;
    case 2: *static_cast<int16_t*>(at) = static_cast<int16_t>(value); break;
    case 4: *static_cast<int32_t*>(at) = static_cast<int32_t>(value); break;
    default: *static_cast<int64_t*>(at) = value; break;
    }
}

// The serialized fields of a class: its bases' first, then its own public
// instance fields in declaration order.
void CollectFields(const Class* klass, std::vector<const Field*>& fields)
{
    if (klass == nullptr)
        return;
    // Bases come first in the list, and the reader relies on this when a derived class repeats a
    // field name.
    CollectFields(klass->parent, fields);
    // The access level is the low three flag bits taken together, so it is compared as a number
    // and not tested as a single bit. Fields whose type has no class are left out.
    for (const Field& field : klass->fields)
        if (!field.IsStatic() && (field.flags & 0x7) == kFieldPublic && (field.flags & kFieldNotSerialized) == 0 &&
            field.type->klass != nullptr)
            fields.push_back(&field);
}

// The element name of an item of a list or array.
std::string ItemName(const Class* klass)
{
    // These names are for the text only: when reading, items are taken by position and their names
    // are not compared.
    switch (ShapeOf(klass))
    {
    case Shape::Boolean: return "boolean";
    case Shape::Integer: return "int";
    case Shape::Single: return "float";
    case Shape::Double: return "double";
    case Shape::Text: return "string";
    default: return klass->name;
    }
}

// ---- writing ----

class RecordWriter
{
public:
    explicit RecordWriter(std::string& out) : m_Writer(out) {}

    // A value of class `klass` at `at` (a reference's address for reference types).
    void Value(std::string_view name, const Class* klass, const void* at)
    {
        // Values stored in place are written in this switch; for the other shapes `at` holds a
        // reference, which is followed below.
        switch (ShapeOf(klass))
        {
        case Shape::Boolean:
            m_Writer.Element(name, *static_cast<const bool*>(at) ? "true" : "false");
            return;
        case Shape::Integer:
        {
            const IntegerKind kind = IntegerOf(klass);
            // Size and sign must both match the field, otherwise bytes of a neighbouring field or
            // a wrong sign would be read.
            m_Writer.Element(name, XmlNumber(ReadInteger(at, kind.size, kind.low < 0)));
            return;
        }
        case Shape::Single: m_Writer.Element(name, XmlNumber(*static_cast<const float*>(at))); return;
        case Shape::Double: m_Writer.Element(name, XmlNumber(*static_cast<const double*>(at))); return;
        case Shape::Value:
            m_Writer.Start(name);
            // Field offsets count from the start of a boxed object, header included, but a struct
            // in place has no header. Moving the base back by the header size makes a first field
            // at offset kObjectHeaderSize land exactly on `at`.
            Fields(klass, static_cast<const char*>(at) - kObjectHeaderSize);
            m_Writer.End(name);
            return;
        default: break;
        }
        Object* object = *static_cast<Object* const*>(at);
        // A null field leaves no element, and the reader leaves a field without an element as the
        // new object has it.
        if (object == nullptr)
            return;
        Reference(name, klass, object);
    }

private:
    void Reference(std::string_view name, const Class* declared, Object* object)
    {
        switch (ShapeOf(declared))
        {
        case Shape::Text: m_Writer.Element(name, StringToUTF8(static_cast<String*>(object))); return;
        case Shape::Array:
        {
            auto* array = static_cast<Array*>(object);
            // Elements lie side by side in the array, so the step between them comes from the
            // array itself. Each goes back through Value, which lets arrays, lists and records
            // nest.
            const size_t size = ArrayGetElementSize(array);
            m_Writer.Start(name);
            for (size_t i = 0; i < ArrayLength(array); ++i)
                Value(ItemName(declared->elementClass), declared->elementClass, ArrayElementAddress(array, i, size));
            m_Writer.End(name);
            return;
        }
        case Shape::List:
        {
            auto* list = static_cast<ListObject*>(object);
            const Class* item = declared->genericArgs[0];
            m_Writer.Start(name);
            // The list's own count is the limit, because the array behind a list may have spare
            // room at its end.
            for (int32_t i = 0; i < list->_size; ++i)
                Value(ItemName(item), item, ListElementAddress(list, i));
            m_Writer.End(name);
            return;
        }
        default: break;
        }
        const Class* actual = object->m_Class;
        // The class is named only when it differs from the declared one. The reader accepts that
        // name only if include marks lead to it from the declared class, so a derived class
        // without a mark can be written but not read back.
        if (actual != declared)
            m_Writer.StartTyped(name, actual->fullName.c_str());
        else
            m_Writer.Start(name);
        // The lookup uses the object's exact class, so a class derived from a registered one needs
        // a registration of its own.
        auto self = Records().selfWriting.find(actual->fullName.c_str());
        // The registered function supplies what goes between the tags; the tags themselves are
        // written here in both cases.
        if (self != Records().selfWriting.end())
            self->second.first(object, m_Writer);
        else
            Fields(actual, reinterpret_cast<const char*>(object));
        m_Writer.End(name);
    }

    // The fields of a record or a value struct whose boxed layout starts at `base`.
    void Fields(const Class* klass, const char* base)
    {
        std::vector<const Field*> fields;
        CollectFields(klass, fields);
        for (const Field* field : fields)
            Value(field->name, field->type->klass, base + field->offset);
    }

    XmlWriter m_Writer;
};

// ---- parsing ----

struct Parser
{
    std::unique_ptr<XmlElement> root;
    // The path from the root to the current element, as borrowed pointers. The tree owns its
    // elements through unique_ptr, so they stay put when a list of children grows.
    std::vector<XmlElement*> open;
    std::string error;
    XML_Parser expat = nullptr;

    void Refuse(const std::string& reason)
    {
        // The first reason is kept, since expat may still deliver a callback after being stopped.
        // XML_FALSE makes the stop final, and XML_Parse then reports failure.
        if (error.empty())
            error = reason;
        XML_StopParser(expat, XML_FALSE);
    }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* parser = static_cast<Parser*>(data);
    // The check counts the elements already open, so exactly kMaxXmlDepth levels are allowed.
    // RecordReader descends by recursion, so this limit bounds its use of the stack as well.
    if (static_cast<int32_t>(parser->open.size()) >= kMaxXmlDepth)
        return parser->Refuse("the elements nest deeper than " + std::to_string(kMaxXmlDepth));
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    // Expat passes names and values in turn, ended by a null name. Attributes other than type are
    // dropped without an error.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        if (std::strcmp(a[0], "type") == 0)
            element->type = a[1];
    // The plain pointer is taken before the move below leaves `element` empty.
    XmlElement* made = element.get();
    if (parser->open.empty())
    {
        if (parser->root)
            return parser->Refuse("more than one root element");
        parser->root = std::move(element);
    }
    else
    {
        parser->open.back()->children.push_back(std::move(element));
    }
    parser->open.push_back(made);
}

void OnEnd(void* data, const XML_Char*)
{
    static_cast<Parser*>(data)->open.pop_back();
}

void OnText(void* data, const XML_Char* text, int length)
{
    // Expat may deliver one run of text in several pieces, so each is appended. Line breaks
    // between child elements end up in the parent's text too, where the readers of fields and
    // items do not look.
    auto* parser = static_cast<Parser*>(data);
    if (!parser->open.empty())
        parser->open.back()->text.append(text, static_cast<size_t>(length));
}

void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // Entities are declared inside a document type declaration. Stopping here keeps a short text
    // from growing through entity expansion far beyond the size limit.
    static_cast<Parser*>(data)->Refuse("a document type declaration");
}

void OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
    const XML_Char*, const XML_Char*)
{
    static_cast<Parser*>(data)->Refuse("an entity declaration");
}

// ---- reading ----

class RecordReader
{
public:
    std::string error;

    // Reads `element` into a value of class `klass` at `at`.
    bool Value(const XmlElement& element, const Class* klass, void* at)
    {
        switch (ShapeOf(klass))
        {
        case Shape::Boolean:
            // The comparison is exact: a blank around the word, a capital letter or the digit 1 is
            // refused.
            if (element.text != "true" && element.text != "false")
                return Refuse("'" + element.text + "' is no boolean (" + element.name + ")");
            *static_cast<bool*>(at) = element.text == "true";
            return true;
        case Shape::Integer:
        {
            const IntegerKind kind = IntegerOf(klass);
            int64_t value = 0;
            // The limits are those of the field's type, and the value is stored only after it has
            // passed: 300 for an unsigned byte is refused and leaves the field untouched.
            if (!XmlParse(element.text, value, kind.low, kind.high))
                return Refuse("'" + element.text + "' does not fit " + element.name);
            StoreInteger(at, kind.size, value);
            return true;
        }
        case Shape::Single:
            return XmlParse(element.text, *static_cast<float*>(at)) || Refuse("'" + element.text + "' is no number");
        case Shape::Double:
            return XmlParse(element.text, *static_cast<double*>(at)) || Refuse("'" + element.text + "' is no number");
        case Shape::Value:
            // The base moves back by the header size for the same reason as in RecordWriter.
            return Fields(element, klass, static_cast<char*>(at) - kObjectHeaderSize);
        case Shape::Text:
            *static_cast<Object**>(at) = StringNewLength(element.text.data(), element.text.size());
            return true;
        case Shape::Array: return ReadArray(element, klass, static_cast<Object**>(at));
        case Shape::List: return ReadList(element, klass, static_cast<Object**>(at));
        case Shape::Record: return ReadRecord(element, klass, static_cast<Object**>(at));
        default: return Refuse("a field of a type the reader does not know (" + element.name + ")");
        }
    }

    bool ReadRecord(const XmlElement& element, const Class* declared, Object** at)
    {
        // The class is settled before an object is made, so a refused type name creates nothing.
        Class* made = ClassToMake(element, declared);
        if (made == nullptr)
            return false;
        Object* record = NewObject(made);
        auto self = Records().selfWriting.find(made->fullName.c_str());
        if (self != Records().selfWriting.end())
        {
            // The function gets the new object and the whole element, and answers false to refuse
            // it.
            if (!self->second.second(record, element))
                return Refuse("the self-writing record " + element.name + " refused its children");
        }
        else if (!Fields(element, made, reinterpret_cast<char*>(record)))
        {
            return false;
        }
        *at = record;
        return true;
    }

private:
    bool Refuse(const std::string& reason)
    {
        // Refusals travel outwards from the innermost value, so keeping the first one keeps the
        // most exact reason. The constant false lets callers refuse and return in one statement.
        if (error.empty())
            error = reason;
        return false;
    }

    Class* ClassToMake(const XmlElement& element, const Class* declared)
    {
        if (element.type.empty() || element.type == declared->fullName.c_str())
            return const_cast<Class*>(declared);
        // Only classes reached through include marks may be named, so a document cannot have
        // objects of arbitrary classes made.
        if (Class* marked = MarkedInclude(declared, element.type, 0))
            return marked;
        Refuse("the class " + element.type + " is not one " + declared->fullName.c_str() + " includes");
        return nullptr;
    }

    bool Fields(const XmlElement& element, const Class* klass, char* base)
    {
        std::vector<const Field*> fields;
        CollectFields(klass, fields);
        // The loop follows the document and not the class: children may come in any order, absent
        // fields keep what they had, and an unknown name fails the whole read. When an element is
        // repeated, the last one stands.
        for (const auto& child : element.children)
        {
            const Field* field = nullptr;
            // The search goes on after a match, so when base and derived class share a field name
            // the derived one, later in the list, is chosen.
            for (const Field* candidate : fields)
                if (child->name == candidate->name)
                    field = candidate;
            if (field == nullptr)
                return Refuse("no field " + child->name + " in " + klass->fullName.c_str());
            if (!Value(*child, field->type->klass, base + field->offset))
                return false;
        }
        return true;
    }

    bool ReadArray(const XmlElement& element, const Class* klass, Object** at)
    {
        // The count is checked before the array is allocated at that length.
        if (element.children.size() > static_cast<size_t>(kMaxXmlItems))
            return Refuse(element.name + " holds more than " + std::to_string(kMaxXmlItems) + " items");
        Array* array = ArrayNew(klass->elementClass, static_cast<int64_t>(element.children.size()));
        const size_t size = ArrayGetElementSize(array);
        // A failing item abandons the array; `at` is set only once all items are in.
        for (size_t i = 0; i < element.children.size(); ++i)
            if (!Value(*element.children[i], klass->elementClass, ArrayElementAddress(array, i, size)))
                return false;
        *at = array;
        return true;
    }

    bool ReadList(const XmlElement& element, const Class* klass, Object** at)
    {
        if (element.children.size() > static_cast<size_t>(kMaxXmlItems))
            return Refuse(element.name + " holds more than " + std::to_string(kMaxXmlItems) + " items");
        ListObject* list = ListNew(const_cast<Class*>(klass));
        const Class* item = klass->genericArgs[0];
        for (const auto& child : element.children)
        {
            // One item's worth of room, read into, then appended.
            alignas(16) char value[64] = {};
            // Primitives and references take at most 8 bytes, so only a struct can outgrow the
            // buffer. The buffer is cleared for each item, so fields missing from one item do not
            // inherit the values of the item before.
            if (ShapeOf(item) == Shape::Value && ClassGetValueSize(item) > sizeof value)
                return Refuse("the items of " + element.name + " are too large");
            if (!Value(*child, item, value))
                return false;
            ListAdd(list, value);
        }
        *at = list;
        return true;
    }
};
}

// ---- the writer's elements ----

void XmlWriter::Start(std::string_view name)
{
    // Names are written as they come, so callers have to pass valid element names; only text and
    // type values are escaped.
    m_Out += '<';
    m_Out += name;
    m_Out += '>';
}

void XmlWriter::StartTyped(std::string_view name, std::string_view type)
{
    m_Out += '<';
    m_Out += name;
    m_Out += " type=\"";
    Escape(m_Out, type);
    m_Out += "\">";
}

void XmlWriter::End(std::string_view name)
{
    m_Out += "</";
    m_Out += name;
    m_Out += '>';
}

void XmlWriter::Text(std::string_view text)
{
    Escape(m_Out, text);
}

void XmlWriter::Element(std::string_view name, std::string_view text)
{
    Start(name);
    Text(text);
    End(name);
}

// ---- numbers in the invariant culture ----

namespace
{
template<class T>
std::string ShortestText(T value)
{
    // These cases come first because to_chars would spell them nan and inf, which ParseReal does
    // not accept.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[64];
    // Without a precision, to_chars gives the shortest text that reads back to the same value,
    // whatever the locale. It has to see the original type: 0.1f gives 0.1, but widened to double
    // it would give 0.10000000149011612.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

template<class T>
bool ParseReal(std::string_view text, T& value)
{
    if (text == "NaN")
        return value = std::numeric_limits<T>::quiet_NaN(), true;
    if (text == "INF" || text == "-INF")
        return value = text[0] == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity(), true;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so 1.5x is refused although its start is a number. The
    // finite check turns away from_chars' own spellings of infinity and NaN, leaving only the
    // words handled above.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}
}

std::string XmlNumber(double value)
{
    return ShortestText(value);
}

std::string XmlNumber(float value)
{
    return ShortestText(value);
}

std::string XmlNumber(int64_t value)
{
    return std::to_string(value);
}

bool XmlParse(std::string_view text, float& value)
{
    return ParseReal(text, value);
}

bool XmlParse(std::string_view text, double& value)
{
    return ParseReal(text, value);
}

bool XmlParse(std::string_view text, int64_t& value, int64_t low, int64_t high)
{
    // No leading blank or plus sign is accepted. `value` is already overwritten when the range
    // check fails, so callers must test the result before using it.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= low && value <= high;
}

// ---- registration ----

void XmlRegisterSelfWriting(const char* classFullName, XmlWriteRecord write, XmlReadRecord read)
{
    // A second registration under the same name replaces the first. No lock guards the map, so
    // registration has to be finished before other threads serialize.
    Records().selfWriting[classFullName] = {write, read};
}

// ---- documents ----

std::string XmlSerialize(Object* record, Class* declared)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    RecordWriter writer(out);
    // Value expects the place where a reference is stored, hence the address of `record`. A null
    // record therefore yields the XML declaration without a root element.
    writer.Value(declared->name, declared, &record);
    out += '\n';
    return out;
}

std::unique_ptr<XmlElement> XmlParseDocument(std::string_view text, std::string& error)
{
    if (text.size() > kMaxXmlBytes)
    {
        error = "the text is larger than " + std::to_string(kMaxXmlBytes) + " bytes";
        return nullptr;
    }
    Parser parser;
    // Naming the encoding here overrides whatever the document's own declaration says.
    parser.expat = XML_ParserCreate("UTF-8");
    // The callbacks get this pointer back as `data`, so `parser` has to live until the expat
    // parser is freed.
    XML_SetUserData(parser.expat, &parser);
    XML_SetElementHandler(parser.expat, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.expat, OnText);
    XML_SetStartDoctypeDeclHandler(parser.expat, OnDoctype);
    XML_SetEntityDeclHandler(parser.expat, OnEntity);
    // The text is passed as one final piece, so an element left open at its end is an error.
    const bool parsed = XML_Parse(parser.expat, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    // A reason set by a callback is better than expat's, which would only say that parsing was
    // aborted. The error code has to be fetched before the parser is freed.
    if (!parsed && parser.error.empty())
        parser.error = XML_ErrorString(XML_GetErrorCode(parser.expat));
    XML_ParserFree(parser.expat);
    if (!parser.error.empty() || !parser.root)
    {
        error = parser.error.empty() ? "no root element" : parser.error;
        return nullptr;
    }
    return std::move(parser.root);
}

Object* XmlDeserialize(std::string_view text, Class* declared, std::string& error)
{
    std::unique_ptr<XmlElement> root = XmlParseDocument(text, error);
    if (!root)
        return nullptr;
    // The root carries the simple name of the declared class even for a derived record, whose own
    // class stands in the type attribute.
    if (root->name != declared->name)
    {
        error = "the root element " + root->name + " is no " + declared->name;
        return nullptr;
    }
    RecordReader reader;
    Object* record = nullptr;
    // ReadRecord sets `record` only on success, so a partly filled object is not handed out.
    if (!reader.ReadRecord(*root, declared, &record))
    {
        error = reader.error;
        return nullptr;
    }
    return record;
}
}
