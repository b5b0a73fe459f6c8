/*
 * Decodes an object's streamed bytes into JSON values by walking them in step with the type tree
 * generated for the object. DescribeObjectFields streams the object once, then hands each
 * top-level field to one shared FieldDecode, whose cursor runs on from field to field, so the
 * fields must be visited in stored order. Node picks a reader by the shape of the tree node, and
 * records and arrays call back into Node for their parts. A failure at any depth ends the whole
 * walk.
 */
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"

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
// Records keep their fields in stored order.
using OrderedJson = nlohmann::ordered_json;

// Reads an object's streamed bytes back into JSON values, following its type
// tree, as a description would give them.
class FieldDecode
{
public:
    // Keeps only the pointer, so the buffer must outlive the decoder.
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
        // Padding comes after the value, so the cursor is rounded up to a multiple of four: 5
        // becomes 8, while 8 stays 8.
        if ((n.m_MetaFlag & kAlignBytesFlag) != 0)
            m_Position = (m_Position + 3) & ~(size_t)3;
        // Rounding can step past the end when the stream stops right after an unpadded value.
        // Stopping here matters, because the readers compute m_Size - m_Position unsigned and it
        // would wrap to a huge remainder.
        return m_Position <= m_Size;
    }

    size_t Position() const { return m_Position; }

private:
    bool Take(void* out, size_t size)
    {
        // Compared by subtraction, so a very large size cannot overflow a sum. This relies on the
        // cursor not being past the end, which Node checks.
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
        // to_chars writes no terminator and strtod needs one, hence the byte held back from the
        // buffer.
        const auto end = std::to_chars(text, text + sizeof(text) - 1, number).ptr;
        *end = '\0';
        return OrderedJson(std::strtod(text, nullptr));
    }

    bool Basic(const TypeTreeIterator& node, OrderedJson& value)
    {
        const int size = node.GetNode().m_ByteSize;
        // A larger leaf would not fit `raw`, and a negative size would turn into a huge size_t in
        // the cast below.
        if (size < 0 || size > 8)
            return false;
        uint8_t raw[8] = {};
        if (!Take(raw, (size_t)size))
            return false;
        const char* type = node.GetTypeName();
        // A leaf of a type not handled here becomes null, yet its bytes are already taken, so the
        // fields after it still decode from the right offset.
        if (std::strcmp(type, "bool") == 0 && size == 1)
            value = raw[0] != 0;
        else if (std::strcmp(type, "float") == 0 && size == 4)
        {
            float number;
            std::memcpy(&number, raw, 4);
            // JSON has no spelling for infinity or NaN, so these become null.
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
            // Sign extension: shifting left brings the stored sign bit to the top, and shifting
            // back as a signed number fills the upper bits with it. The byte 0xFE has a shift of
            // 56 and gives -2.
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
        // A pointer's fields are decoded too, only to move the cursor over their bytes.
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
        // The count is held against the bytes left after it, so a bad count fails here instead of
        // driving up to four billion rounds of the loop.
        if (element.IsNull() || !Take(&count, 4) || (uint64_t)count > m_Size - m_Position)
            return false;
        // Text is taken in one piece; the check above has already shown that `count` bytes are
        // there.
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
    // Offset of the next unread byte.
    size_t m_Position = 0;
};

// "vector of float" for an array field, else the stored type's name.
std::string StoredTypeName(const TypeTreeIterator& field)
{
    // An array node holds its size first and its element second. A string has this same shape but
    // keeps its plain name.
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
}

// On failure `fields` keeps whatever was decoded before the field that failed.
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
        // Tested only after decoding: leaving the field out earlier would leave the cursor on its
        // bytes and shift every later field.
        if ((child.GetNode().m_MetaFlag & kHierarchyLinkFlag) == 0)
            fields.push_back(std::move(field));
    }
    // The object's own alignment may leave up to three bytes.
    return decode.Position() <= bytes.size() && bytes.size() - decode.Position() < 4;
}
