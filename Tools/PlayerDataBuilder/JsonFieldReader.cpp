#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
using Json = nlohmann::json;

// The object's fields go through memory, references as instance IDs.
constexpr TransferInstructionFlags kMemoryFlags = kNoTransferInstructionFlags;
// The meta flag of the fields that link game objects, components and
// transforms (a component's owner, a game object's components, a
// transform's father and children): the builder sets them from the
// hierarchy.
constexpr TransferMetaFlags kHierarchyLinkFlag = 0x10000;

// Whole-number stored types: name, byte size, signed.
struct IntegerType
{
    const char* name;
    int size;
    bool isSigned;
};
const IntegerType kIntegerTypes[] = {
    {"char", 1, true},
    {"SInt8", 1, true},
    {"UInt8", 1, false},
    {"SInt16", 2, true},
    {"UInt16", 2, false},
    {"int", 4, true},
    {"SInt32", 4, true},
    {"unsigned int", 4, false},
    {"UInt32", 4, false},
    {"SInt64", 8, true},
    {"UInt64", 8, false},
};

const IntegerType* FindIntegerType(const char* name, int size)
{
    for (const IntegerType& type : kIntegerTypes)
        if (type.size == size && std::strcmp(type.name, name) == 0)
            return &type;
    return nullptr;
}

std::string ChildKey(const std::string& key, const char* name)
{
    return key.empty() ? std::string(name) : key + "." + name;
}

// Rewrites an object's streamed bytes field by field, following its type tree:
// a field the description gives is written from it, any other is copied.
// "Fresh" fields (of array elements the description adds) have no bytes to
// copy and start at zero.
class FieldRewrite
{
public:
    FieldRewrite(const uint8_t* bytes, size_t size, const JsonReferenceResolver* resolver)
        : m_In(bytes), m_Size(size), m_Resolver(resolver)
    {
    }

    bool Node(const TypeTreeIterator& node, const Json* value, bool fresh, const std::string& key)
    {
        const TypeTreeNode& n = node.GetNode();
        bool ok;
        if (n.m_IsArray)
            ok = Array(node, value, fresh, key);
        else if (node.FirstChild().IsNull())
            ok = Basic(node, value, fresh, key);
        else if (value != nullptr && std::strncmp(node.GetTypeName(), "PPtr<", 5) == 0)
            ok = Pointer(node, *value, fresh, key);
        else
            ok = Record(node, value, fresh, key);
        if (!ok)
            return false;
        if ((n.m_MetaFlag & kAlignBytesFlag) != 0)
        {
            if (!fresh)
                m_Position = (m_Position + 3) & ~(size_t)3;
            m_Out.resize((m_Out.size() + 3) & ~(size_t)3, 0);
        }
        return !fresh ? m_Position <= m_Size : true;
    }

    std::vector<uint8_t>& Out() { return m_Out; }
    size_t Position() const { return m_Position; }
    const JsonFieldError& Error() const { return m_Error; }

private:
    bool Fail(const std::string& key, const std::string& message)
    {
        m_Error = JsonFieldError{key, message};
        return false;
    }

    // The stored bytes are shorter than the tree says: the class's writer and
    // its type tree disagree.
    bool Mismatch(const std::string& key)
    {
        return Fail(key, "the stored form of this class does not follow its type tree");
    }

    bool Copy(size_t size, bool fresh, const std::string& key)
    {
        if (fresh)
        {
            m_Out.resize(m_Out.size() + size, 0);
            return true;
        }
        if (size > m_Size - m_Position)
            return Mismatch(key);
        m_Out.insert(m_Out.end(), m_In + m_Position, m_In + m_Position + size);
        m_Position += size;
        return true;
    }

    template<class T>
    void Put(const T& value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }

    bool Basic(const TypeTreeIterator& node, const Json* value, bool fresh, const std::string& key)
    {
        const int size = node.GetNode().m_ByteSize;
        if (size < 0)
            return Mismatch(key);
        if (value == nullptr)
            return Copy((size_t)size, fresh, key);
        if (!fresh)
        {
            if ((size_t)size > m_Size - m_Position)
                return Mismatch(key);
            m_Position += (size_t)size;
        }
        return Encode(node.GetTypeName(), size, *value, key);
    }

    bool Encode(const char* type, int size, const Json& value, const std::string& key)
    {
        if (std::strcmp(type, "bool") == 0 && size == 1)
        {
            if (!value.is_boolean())
                return Fail(key, std::string("a bool is true or false, not a JSON ") + value.type_name());
            Put<uint8_t>(value.get<bool>() ? 1 : 0);
            return true;
        }
        if ((std::strcmp(type, "float") == 0 && size == 4) || (std::strcmp(type, "double") == 0 && size == 8))
        {
            if (!value.is_number())
                return Fail(key, std::string("a ") + type + " is a number, not a JSON " + value.type_name());
            const double number = value.get<double>();
            if (!std::isfinite(number) || (size == 4 && std::fabs(number) > std::numeric_limits<float>::max()))
                return Fail(key, value.dump() + " is out of the range of a " + type);
            if (size == 4)
                Put<float>((float)number);
            else
                Put<double>(number);
            return true;
        }
        const IntegerType* integer = FindIntegerType(type, size);
        if (integer == nullptr)
            return Fail(key, std::string("a field of stored type \"") + type + "\" cannot be described");
        if (size == 1 && value.is_boolean())
        {
            // One-byte flags (an enabled flag) are stored as whole numbers.
            Put<uint8_t>(value.get<bool>() ? 1 : 0);
            return true;
        }
        if (!value.is_number_integer())
            return Fail(key, std::string("a ") + type + " is a whole number, not a JSON " + value.type_name());
        const int bits = size * 8;
        const uint64_t unsignedMost = integer->isSigned ? (uint64_t(1) << (bits - 1)) - 1
                                      : bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
        const int64_t signedLeast = !integer->isSigned ? 0 : bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
        uint64_t raw = 0;
        if (value.is_number_unsigned())
        {
            raw = value.get<uint64_t>();
            if (raw > unsignedMost)
                return Fail(key, value.dump() + " is out of the range of a " + type);
        }
        else
        {
            const int64_t number = value.get<int64_t>();
            if (number < signedLeast || (number > 0 && (uint64_t)number > unsignedMost))
                return Fail(key, value.dump() + " is out of the range of a " + type);
            raw = (uint64_t)number;
        }
        // Little-endian: the value's low bytes.
        m_Out.insert(m_Out.end(), reinterpret_cast<const uint8_t*>(&raw), reinterpret_cast<const uint8_t*>(&raw) + size);
        return true;
    }

    // Copies the field (when it has bytes) without keeping the copy: the
    // bytes of a field the description replaces whole.
    bool Skip(const TypeTreeIterator& node, bool fresh, const std::string& key)
    {
        if (fresh)
            return true;
        const size_t mark = m_Out.size();
        if (!Node(node, nullptr, false, key))
            return false;
        m_Out.resize(mark);
        return true;
    }

    bool Pointer(const TypeTreeIterator& node, const Json& value, bool fresh, const std::string& key)
    {
        if (!Skip(node, fresh, key))
            return false;
        std::string type = node.GetTypeName() + 5;
        if (!type.empty() && type.back() == '>')
            type.pop_back();
        if (!type.empty() && type[0] == '$')
            type.clear();
        int32_t instanceID = 0;
        if (!value.is_null())
        {
            if (!value.is_object() || !(value.contains("ref") || value.contains("asset")))
                return Fail(key, std::string("a reference is null, {\"ref\": \"Path\"} or {\"asset\": \"Path\"}, not a JSON ") +
                        value.type_name());
            std::string problem;
            if (m_Resolver == nullptr || !*m_Resolver)
                return Fail(key, "references cannot be described here");
            if (!(*m_Resolver)(value, type, instanceID, problem))
                return Fail(key, problem);
        }
        // The memory form of a persistent pointer: the instance ID, then 0.
        Put<int32_t>(instanceID);
        Put<int64_t>(0);
        return true;
    }

    bool Record(const TypeTreeIterator& node, const Json* value, bool fresh, const std::string& key)
    {
        std::vector<TypeTreeIterator> children;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            children.push_back(child);
        // A one-field record (a string, a vector, a map) takes the value of
        // its field unless the value names that field.
        if (value != nullptr && children.size() == 1 &&
            !(value->is_object() && value->size() == 1 && value->contains(children[0].GetName())))
            return Node(children[0], value, fresh, key);
        if (value == nullptr)
        {
            for (const TypeTreeIterator& child : children)
                if (!Node(child, nullptr, fresh, ChildKey(key, child.GetName())))
                    return false;
            return true;
        }
        if (value->is_array())
        {
            if (value->size() != children.size())
                return Fail(key, "a " + std::string(node.GetTypeName()) + " is " + std::to_string(children.size()) +
                        " values in field order, not " + std::to_string(value->size()));
            for (size_t i = 0; i < children.size(); ++i)
                if (!Node(children[i], &(*value)[i], fresh, ChildKey(key, children[i].GetName())))
                    return false;
            return true;
        }
        if (!value->is_object())
            return Fail(key, "a " + std::string(node.GetTypeName()) + " is an object of its fields or an array of " +
                    std::to_string(children.size()) + " values, not a JSON " + value->type_name());
        for (auto it = value->begin(); it != value->end(); ++it)
        {
            bool known = false;
            for (const TypeTreeIterator& child : children)
                known = known || it.key() == child.GetName();
            if (!known)
                return Fail(ChildKey(key, it.key().c_str()), "a " + std::string(node.GetTypeName()) + " stores no such field");
        }
        for (const TypeTreeIterator& child : children)
        {
            const auto found = value->find(child.GetName());
            if (!Node(child, found != value->end() ? &*found : nullptr, fresh, ChildKey(key, child.GetName())))
                return false;
        }
        return true;
    }

    bool ReadCount(bool fresh, uint32_t& count, const std::string& key)
    {
        count = 0;
        if (fresh)
            return true;
        if (m_Size - m_Position < 4)
            return Mismatch(key);
        std::memcpy(&count, m_In + m_Position, 4);
        m_Position += 4;
        return true;
    }

    bool Array(const TypeTreeIterator& node, const Json* value, bool fresh, const std::string& key)
    {
        const TypeTreeIterator sizeNode = node.FirstChild();
        const TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.NextSibling();
        if (element.IsNull())
            return Mismatch(key);
        uint32_t count = 0;
        if (!ReadCount(fresh, count, key))
            return false;
        if (!fresh && (uint64_t)count > m_Size - m_Position)
            return Mismatch(key);
        if (value == nullptr)
        {
            Put<uint32_t>(count);
            for (uint32_t i = 0; i < count; ++i)
                if (!Node(element, nullptr, fresh, key + "[" + std::to_string(i) + "]"))
                    return false;
            return true;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!Skip(element, fresh, key))
                return false;
        const bool bytes = std::strcmp(element.GetTypeName(), "char") == 0 || std::strcmp(element.GetTypeName(), "UInt8") == 0;
        if (value->is_string() && bytes && element.FirstChild().IsNull())
        {
            const std::string text = value->get<std::string>();
            Put<uint32_t>((uint32_t)text.size());
            m_Out.insert(m_Out.end(), text.begin(), text.end());
            return true;
        }
        std::vector<Json> entries;
        if (value->is_object() && std::strcmp(element.GetTypeName(), "pair") == 0)
        {
            // A map keyed by text: each member is one pair.
            for (auto it = value->begin(); it != value->end(); ++it)
                entries.push_back(Json{{"first", it.key()}, {"second", it.value()}});
        }
        else if (value->is_array())
        {
            entries.assign(value->begin(), value->end());
        }
        else
        {
            return Fail(key, std::string("an array is a JSON array, not a JSON ") + value->type_name());
        }
        Put<uint32_t>((uint32_t)entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            if (!Node(element, &entries[i], true, key + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

    const uint8_t* m_In;
    size_t m_Size;
    size_t m_Position = 0;
    const JsonReferenceResolver* m_Resolver;
    std::vector<uint8_t> m_Out;
    JsonFieldError m_Error;
};

// Records keep their fields in stored order.
using OrderedJson = nlohmann::ordered_json;

// Reads an object's streamed bytes back into JSON values, following its type
// tree, as a description would give them.
class FieldDecode
{
public:
    FieldDecode(const uint8_t* bytes, size_t size) : m_In(bytes), m_Size(size) {}

    bool Node(const TypeTreeIterator& node, OrderedJson& value)
    {
        const TypeTreeNode& n = node.GetNode();
        bool ok;
        if (n.m_IsArray)
            ok = Array(node, value);
        else if (node.FirstChild().IsNull())
            ok = Basic(node, value);
        else
            ok = Record(node, value);
        if (!ok)
            return false;
        if ((n.m_MetaFlag & kAlignBytesFlag) != 0)
            m_Position = (m_Position + 3) & ~(size_t)3;
        return m_Position <= m_Size;
    }

    size_t Position() const { return m_Position; }

private:
    bool Take(void* out, size_t size)
    {
        if (size > m_Size - m_Position)
            return false;
        std::memcpy(out, m_In + m_Position, size);
        m_Position += size;
        return true;
    }

    // A float is shown as the shortest text that reads back as it (0.3, not
    // 0.30000001192092896).
    static OrderedJson ShortestFloat(float number)
    {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof(text) - 1, number).ptr;
        *end = '\0';
        return OrderedJson(std::strtod(text, nullptr));
    }

    bool Basic(const TypeTreeIterator& node, OrderedJson& value)
    {
        const int size = node.GetNode().m_ByteSize;
        if (size < 0 || size > 8)
            return false;
        uint8_t raw[8] = {};
        if (!Take(raw, (size_t)size))
            return false;
        const char* type = node.GetTypeName();
        if (std::strcmp(type, "bool") == 0 && size == 1)
            value = raw[0] != 0;
        else if (std::strcmp(type, "float") == 0 && size == 4)
        {
            float number;
            std::memcpy(&number, raw, 4);
            value = std::isfinite(number) ? ShortestFloat(number) : OrderedJson(nullptr);
        }
        else if (std::strcmp(type, "double") == 0 && size == 8)
        {
            double number;
            std::memcpy(&number, raw, 8);
            value = std::isfinite(number) ? OrderedJson(number) : OrderedJson(nullptr);
        }
        else if (const IntegerType* integer = FindIntegerType(type, size))
        {
            uint64_t bits = 0;
            std::memcpy(&bits, raw, (size_t)size);
            const int shift = 64 - size * 8;
            if (integer->isSigned)
                value = shift == 0 ? (int64_t)bits : (int64_t)(bits << shift) >> shift;
            else
                value = bits;
        }
        else
            value = nullptr;
        return true;
    }

    bool Record(const TypeTreeIterator& node, OrderedJson& value)
    {
        std::vector<TypeTreeIterator> children;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            children.push_back(child);
        const bool pointer = std::strncmp(node.GetTypeName(), "PPtr<", 5) == 0;
        // A one-field record (a string, a vector, a map) is given as its field.
        if (children.size() == 1 && !pointer)
            return Node(children[0], value);
        value = OrderedJson::object();
        for (const TypeTreeIterator& child : children)
            if (!Node(child, value[child.GetName()]))
                return false;
        // A reference in a description names an object; what it holds in
        // memory is no description.
        if (pointer)
            value = nullptr;
        return true;
    }

    bool Array(const TypeTreeIterator& node, OrderedJson& value)
    {
        const TypeTreeIterator sizeNode = node.FirstChild();
        const TypeTreeIterator element = sizeNode.IsNull() ? sizeNode : sizeNode.NextSibling();
        uint32_t count = 0;
        if (element.IsNull() || !Take(&count, 4) || (uint64_t)count > m_Size - m_Position)
            return false;
        if (std::strcmp(element.GetTypeName(), "char") == 0 && element.FirstChild().IsNull())
        {
            value = std::string(reinterpret_cast<const char*>(m_In + m_Position), count);
            m_Position += count;
            return true;
        }
        value = OrderedJson::array();
        for (uint32_t i = 0; i < count; ++i)
        {
            OrderedJson entry;
            if (!Node(element, entry))
                return false;
            value.push_back(std::move(entry));
        }
        return true;
    }

    const uint8_t* m_In;
    size_t m_Size;
    size_t m_Position = 0;
};

// "vector of float" for an array field, else the stored type's name.
std::string StoredTypeName(const TypeTreeIterator& field)
{
    const TypeTreeIterator inner = field.FirstChild();
    if (!inner.IsNull() && inner.GetNode().m_IsArray && inner.NextSibling().IsNull())
    {
        const TypeTreeIterator size = inner.FirstChild();
        const TypeTreeIterator element = size.IsNull() ? size : size.NextSibling();
        if (!element.IsNull() && std::strcmp(field.GetTypeName(), "string") != 0)
            return std::string(field.GetTypeName()) + " of " + element.GetTypeName();
    }
    return field.GetTypeName();
}

void WriteObject(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter sink(bytes);
    StreamedWriter writer(kMemoryFlags);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

void ReadObject(Object& object, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(kMemoryFlags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// The rewrite of `object`'s bytes with `fields` (null: an unchanged copy).
bool Rewrite(Object& object, const Json* fields, const JsonReferenceResolver* resolver, std::vector<uint8_t>& out,
    JsonFieldError& error)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(object, tree, kMemoryFlags);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObject(object, bytes);
    const TypeTreeIterator root(tree);
    if (fields != nullptr)
    {
        if (!fields->is_object())
        {
            error = JsonFieldError{"", std::string("the fields are an object of name and value, not a JSON ") + fields->type_name()};
            return false;
        }
        for (auto it = fields->begin(); it != fields->end(); ++it)
        {
            TypeTreeIterator found;
            for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
                if (it.key() == child.GetName())
                    found = child;
            if (found.IsNull())
            {
                error = JsonFieldError{it.key(), std::string("no stored field of this name in ") + root.GetTypeName()};
                return false;
            }
            if ((found.GetNode().m_MetaFlag & kHierarchyLinkFlag) != 0)
            {
                error = JsonFieldError{it.key(), "the builder sets this field from the hierarchy; it cannot be described"};
                return false;
            }
        }
    }
    FieldRewrite rewrite(bytes.data(), bytes.size(), resolver);
    if (!rewrite.Node(root, fields, false, ""))
    {
        error = rewrite.Error();
        return false;
    }
    if (rewrite.Position() != bytes.size())
    {
        error = JsonFieldError{"", "the stored form of this class does not follow its type tree"};
        return false;
    }
    out = std::move(rewrite.Out());
    return true;
}
}

bool ReadObjectFieldsFromJson(Object& object, const Json& fields, const JsonReferenceResolver& resolver,
    JsonFieldError& error)
{
    std::vector<uint8_t> bytes;
    if (!Rewrite(object, &fields, &resolver, bytes, error))
        return false;
    ReadObject(object, bytes);
    return true;
}

bool CanDescribeObjectFields(Object& object)
{
    std::vector<uint8_t> bytes;
    JsonFieldError error;
    if (!Rewrite(object, nullptr, nullptr, bytes, error))
        return false;
    dynamic_array<uint8_t> original(kMemTempAlloc);
    WriteObject(object, original);
    return bytes.size() == original.size() && (bytes.empty() || std::memcmp(bytes.data(), original.data(), bytes.size()) == 0);
}

bool DescribeObjectFields(Object& object, std::vector<JsonFieldDescription>& fields)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(object, tree, kMemoryFlags);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObject(object, bytes);
    FieldDecode decode(bytes.data(), bytes.size());
    fields.clear();
    const TypeTreeIterator root(tree);
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        JsonFieldDescription field{child.GetName(), StoredTypeName(child), OrderedJson()};
        if (!decode.Node(child, field.value))
            return false;
        if ((child.GetNode().m_MetaFlag & kHierarchyLinkFlag) == 0)
            fields.push_back(std::move(field));
    }
    // The object's own alignment may leave up to three bytes.
    return decode.Position() <= bytes.size() && bytes.size() - decode.Position() < 4;
}
