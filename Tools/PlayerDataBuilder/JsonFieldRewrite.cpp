/*
 * Builds a new byte stream for an object from its current one, replacing the fields that a JSON
 * description names. RewriteObjectFields streams the object, checks the top-level names, then
 * walks the type tree with one FieldRewrite, which reads the old bytes through a cursor and
 * appends to a separate output buffer. Node chooses the handler by the shape of the tree node, and
 * the handlers for composite nodes recurse through it, passing a null value for whatever the
 * description leaves alone. The caller receives the new bytes only if the walk succeeds and uses
 * up the input exactly.
 */
#include "Tools/PlayerDataBuilder/JsonFieldRewrite.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Tools/PlayerDataBuilder/ObjectStoredForm.h"

namespace
{
using Json = nlohmann::json;

// Top-level fields have an empty parent key and so get no leading dot: "" with "m_LocalPosition"
// stays as it is, and adding "x" then gives "m_LocalPosition.x".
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
    // Both pointers are borrowed and must outlive the walk. The resolver may be null; Pointer then
    // accepts only a null reference.
    FieldRewrite(const uint8_t* bytes, size_t size, const JsonReferenceResolver* resolver)
        : m_In(bytes), m_Size(size), m_Resolver(resolver)
    {
    }

    // A null `value` keeps what is stored. `fresh` means the node has no stored bytes, so the
    // input cursor must not move; a node that is both comes out as zeros.
    bool Node(const TypeTreeIterator& node, const Json* value, bool fresh, const std::string& key)
    {
        // A pointer without a value goes to Record, which copies its fields like those of any
        // other record.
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
        // Input and output are aligned separately, since their offsets part as soon as a
        // replacement has another length. Replacing "ab" by "abcde" at offset 0 takes the input
        // from 4 + 2 = 6 to 8, but the output from 4 + 5 = 9 to 12.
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
        // Returns false so that a caller can fail in one statement. Each level above stops at the
        // first false, so the innermost key and message are the ones reported.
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
        // Phrased as a subtraction to avoid overflow; it needs the cursor to be within the input,
        // which Node checks after aligning.
        if (size > m_Size - m_Position)
            return Mismatch(key);
        m_Out.insert(m_Out.end(), m_In + m_Position, m_In + m_Position + size);
        m_Position += size;
        return true;
    }

    // Appends the value's bytes in memory order with no padding. Callers name T because it sets
    // the stored width: without it, a flag written as 1 or 0 would take an int's bytes instead of
    // one.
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
        // Copying does not look at the type, so a leaf that Encode cannot write still passes
        // through as long as the description does not name it.
        if (value == nullptr)
            return Copy((size_t)size, fresh, key);
        // The old value is stepped over though it is not used; otherwise the next field would be
        // read from this one's bytes.
        if (!fresh)
        {
            if ((size_t)size > m_Size - m_Position)
                return Mismatch(key);
            m_Position += (size_t)size;
        }
        return Encode(node.GetTypeName(), size, *value, key);
    }

    // Only appends to the output; Basic has already moved the input cursor.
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
            // The value is tested as a double before it is narrowed: 1e39 is finite as a double
            // but lies above the largest float, about 3.4e38.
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
        // The test goes by how the JSON number is held, so 3.0 is refused although its value is
        // whole.
        if (!value.is_number_integer())
            return Fail(key, std::string("a ") + type + " is a whole number, not a JSON " + value.type_name());
        const int bits = size * 8;
        // For one byte the limits are -128 to 127 signed and 0 to 255 unsigned. The 64-bit cases
        // are apart because shifting a 64-bit one by 64 is undefined, and shifting a signed one by
        // 63 and negating it would overflow.
        const uint64_t unsignedMost = integer->isSigned ? (uint64_t(1) << (bits - 1)) - 1
                                      : bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
        const int64_t signedLeast = !integer->isSigned ? 0 : bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
        uint64_t raw = 0;
        // The JSON parser holds non-negative whole numbers as unsigned and negative ones as
        // signed. A value built in code may be positive and signed, so the other branch checks the
        // upper limit too.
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
            // The conversion keeps the two's complement pattern: -2 ends in the byte 0xFE, which
            // is all that a one-byte field stores.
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
        // Strings and arrays inside the field make its length known only by walking it. The walk's
        // output is then cut back to this mark, while the input cursor keeps its advance.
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
        // Drops the leading "PPtr<", and the closing bracket goes next: "PPtr<Material>" becomes
        // "Material".
        std::string type = node.GetTypeName() + 5;
        if (!type.empty() && type.back() == '>')
            type.pop_back();
        // A name starting with '$' is passed on as empty, which tells the resolver that the field
        // names no class.
        if (!type.empty() && type[0] == '$')
            type.clear();
        int32_t instanceID = 0;
        if (!value.is_null())
        {
            if (!value.is_object() || !(value.contains("ref") || value.contains("asset")))
                return Fail(key, std::string("a reference is null, {\"ref\": \"Path\"} or {\"asset\": \"Path\"}, not a JSON ") +
                        value.type_name());
            std::string problem;
            // Covers both a missing resolver and an empty std::function, which would throw when
            // called. A null reference never gets here and needs no resolver.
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
        // A record whose only field is "data" can be given as 5 or as {"data": 5}. The first form
        // goes straight to the child under the record's own key, so an error names the path the
        // description used; the second takes the object branch below.
        std::vector<TypeTreeIterator> children;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            children.push_back(child);
        // A one-field record (a string, a vector, a map) takes the value of
        // its field unless the value names that field.
        if (value != nullptr && children.size() == 1 &&
            !(value->is_object() && value->size() == 1 && value->contains(children[0].GetName())))
            return Node(children[0], value, fresh, key);
        // Copying also goes child by child, because alignment and array counts inside the record
        // have to be followed to find where it ends.
        if (value == nullptr)
        {
            for (const TypeTreeIterator& child : children)
                if (!Node(child, nullptr, fresh, ChildKey(key, child.GetName())))
                    return false;
            return true;
        }
        if (value->is_array())
        {
            // The array form has no names to tell which field is absent, so it must be complete: a
            // record of three fields takes [0, 1, 0] but not [0, 1].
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
        // Unknown names are looked for first, since the writing loop below goes by the stored
        // fields and would silently pass over a misspelt one.
        for (auto it = value->begin(); it != value->end(); ++it)
        {
            bool known = false;
            for (const TypeTreeIterator& child : children)
                known = known || it.key() == child.GetName();
            if (!known)
                return Fail(ChildKey(key, it.key().c_str()), "a " + std::string(node.GetTypeName()) + " stores no such field");
        }
        // The tree's order decides the output, not the order in the JSON. A field not given gets a
        // null value: for a record of x, y and z, {"y": 1} keeps the stored x and z, or makes them
        // zero when fresh.
        for (const TypeTreeIterator& child : children)
        {
            const auto found = value->find(child.GetName());
            if (!Node(child, found != value->end() ? &*found : nullptr, fresh, ChildKey(key, child.GetName())))
                return false;
        }
        return true;
    }

    // A fresh array has no stored count and is taken as empty, without touching the input.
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
        // A count above the number of bytes left cannot be right, and stopping here spares a loop
        // of up to four billion rounds.
        if (!fresh && (uint64_t)count > m_Size - m_Position)
            return Mismatch(key);
        if (value == nullptr)
        {
            // Kept arrays are written back element by element with the same count; a fresh one is
            // just a zero count.
            Put<uint32_t>(count);
            for (uint32_t i = 0; i < count; ++i)
                if (!Node(element, nullptr, fresh, key + "[" + std::to_string(i) + "]"))
                    return false;
            return true;
        }
        // A described array replaces the stored one whole. With three stored elements and the
        // value [7], all three are stepped over and one is written.
        for (uint32_t i = 0; i < count; ++i)
            if (!Skip(element, fresh, key))
                return false;
        const bool bytes = std::strcmp(element.GetTypeName(), "char") == 0 || std::strcmp(element.GetTypeName(), "UInt8") == 0;
        if (value->is_string() && bytes && element.FirstChild().IsNull())
        {
            const std::string text = value->get<std::string>();
            // The count is in bytes, not characters: a two-byte UTF-8 letter counts as 2. Padding
            // after the text is left to Node.
            Put<uint32_t>((uint32_t)text.size());
            m_Out.insert(m_Out.end(), text.begin(), text.end());
            return true;
        }
        std::vector<Json> entries;
        // {"a": 1} turns into the record {"first": "a", "second": 1}. The key stays a JSON string,
        // so a map whose keys are stored as numbers has to be given as an array of records.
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
        // Each entry is written as fresh, since the old elements are already skipped: {"x": 1}
        // gives zeros for the element's other fields, not the values once stored at that index.
        Put<uint32_t>((uint32_t)entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            if (!Node(element, &entries[i], true, key + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

    const uint8_t* m_In;
    size_t m_Size;
    // Offset of the next unread input byte; it does not follow the size of m_Out.
    size_t m_Position = 0;
    const JsonReferenceResolver* m_Resolver;
    std::vector<uint8_t> m_Out;
    JsonFieldError m_Error;
};
}

// Null `fields` copies the object's bytes through the walk unchanged. `out` is assigned only on
// success.
bool RewriteObjectFields(Object& object, const Json* fields, const JsonReferenceResolver* resolver,
    std::vector<uint8_t>& out, JsonFieldError& error)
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
        // Names are checked before any byte is rewritten. Hierarchy links have to be refused here,
        // because Record would accept them like other fields; when not named, they are copied with
        // the rest.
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
    // Bytes left over mean that the class writes more than its tree describes, so the fields may
    // have been read from wrong offsets. No slack is needed, unlike in DescribeObjectFields,
    // because the root itself went through Node, which applies its alignment.
    if (rewrite.Position() != bytes.size())
    {
        error = JsonFieldError{"", "the stored form of this class does not follow its type tree"};
        return false;
    }
    out = std::move(rewrite.Out());
    return true;
}
