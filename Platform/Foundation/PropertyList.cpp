/*
 * Reads and writes property lists as trees of PropertyListValue. Parsing picks the form by the
 * first eight bytes, and both forms end up as expat events feeding a Parser, which keeps the open
 * containers on a stack and attaches each finished value to the innermost one. Writing walks the
 * tree recursively, either straight to XML text or to libplist nodes for the binary form. File
 * output goes to a temporary file that is renamed over the target. Nothing is kept between calls.
 */
#include "Platform/Foundation/PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <expat.h>
#include <plist/plist.h>

namespace
{
// Bounds the nesting of a parsed tree, and with it the recursion of WriteValue and ToNode over
// that tree.
constexpr size_t kMaxDepth = 512;
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The four characters XML counts as white space, whatever the locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Text of nothing but white space gives an empty string, as begin then runs up to end.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

int Base64Digit(char c)
{
    // strchr would match the alphabet's terminating zero, so a zero byte is turned away before the
    // search.
    const char* found = c != '\0' ? std::strchr(kBase64, c) : nullptr;
    return found != nullptr ? (int)(found - kBase64) : -1;
}

// Collects six bits per digit and emits a byte whenever eight are there. For "TQ==", T is 19 and Q
// is 16, so bits is 19 * 64 + 16 = 1232 with count 12; shifting right by 4 gives 77, "M", and the
// four bits left over are dropped. On failure `out` may already hold some bytes.
bool DecodeBase64(const std::string& text, std::string& out)
{
    uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : text)
    {
        if (IsSpace(c))
            continue;
        if (c == '=')
        {
            padding = true;
            continue;
        }
        const int digit = Base64Digit(c);
        // Once a "=" was seen only white space and more "=" may follow.
        if (digit < 0 || padding)
            return false;
        bits = (bits << 6) | (uint32_t)digit;
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back((char)((bits >> count) & 0xFF));
        }
    }
    return true;
}

std::string EncodeBase64(const std::string& bytes)
{
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, which would wrap around for fewer than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3)
    {
        const uint32_t v = ((uint8_t)bytes[i] << 16) | ((uint8_t)bytes[i + 1] << 8) | (uint8_t)bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kBase64[(v >> shift) & 63]);
    }
    // One or two bytes remain. A single "M" (77) gives 77 >> 2 = 19, "T", then its low two bits
    // shifted up by four, 16, "Q", then "==".
    if (i < bytes.size())
    {
        uint32_t v = (uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (uint8_t)bytes[i + 1] << 8;
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// One open container while parsing, with the key waiting for its value.
struct Frame
{
    PropertyListValue value;
    std::string pendingKey;
    bool hasPendingKey = false;
};

// Builds the tree from expat's events. `leaf` is non-empty just while a leaf element is open, and
// the stack holds the open containers, innermost last. Expat keeps the address of this object as
// its user data, so it must stay in place during the parse.
struct Parser
{
    XML_Parser xml = nullptr;
    std::vector<Frame> stack;
    PropertyListValue root;
    bool hasRoot = false;
    bool insidePlist = false;
    bool failed = false;
    // The leaf element being read and its text.
    std::string leaf;
    std::string text;
    size_t depth = 0;

    // XML_FALSE makes the stop final, so XML_Parse reports an error. Expat may still deliver an
    // event or two after the stop, so the handlers have to cope with being called once the parse
    // has failed.
    void Fail()
    {
        failed = true;
        XML_StopParser(xml, XML_FALSE);
    }

    // Hands a finished value to its owner: the root when no container is open, else the innermost
    // array or dictionary. A second root, a value outside the plist element or a dictionary value
    // without a key fails the parse.
    void Attach(PropertyListValue value)
    {
        if (stack.empty())
        {
            if (hasRoot || !insidePlist)
                return Fail();
            root = std::move(value);
            hasRoot = true;
            return;
        }
        Frame& top = stack.back();
        if (top.value.kind == PropertyListValue::kArray)
            return top.value.array.push_back(std::move(value));
        if (!top.hasPendingKey)
            return Fail();
        top.hasPendingKey = false;
        // A repeated key keeps its first position but takes the last value, so keys stay unique.
        for (auto& entry : top.value.dictionary)
        {
            if (entry.first == top.pendingKey)
            {
                entry.second = std::move(value);
                return;
            }
        }
        top.value.dictionary.emplace_back(std::move(top.pendingKey), std::move(value));
    }

    void Start(const char* name)
    {
        // Nothing may open inside a leaf. The depth counts each open element, the plist element
        // and leaves included, and End takes it down again.
        if (!leaf.empty() || ++depth > kMaxDepth)
            return Fail();
        const std::string element = name;
        if (element == "plist")
        {
            // The plist element has to be the outermost one and may appear once.
            if (insidePlist || hasRoot || !stack.empty())
                return Fail();
            insidePlist = true;
            return;
        }
        if (!insidePlist)
            return Fail();
        if (element == "dict" || element == "array")
        {
            Frame frame;
            frame.value.kind = element == "dict" ? PropertyListValue::kDictionary : PropertyListValue::kArray;
            stack.push_back(std::move(frame));
            return;
        }
        // An element outside this list, and not a container or plist, fails the parse.
        static const char* const kLeaves[] = {"key", "string", "integer", "real", "true", "false", "data", "date"};
        for (const char* known : kLeaves)
        {
            if (element == known)
            {
                leaf = element;
                text.clear();
                return;
            }
        }
        Fail();
    }

    void End(const char* name)
    {
        --depth;
        const std::string element = name;
        if (element == "plist")
        {
            insidePlist = false;
            return;
        }
        if (element == "dict" || element == "array")
        {
            // A key still waiting here means the dictionary closed without that key's value. Expat
            // has already checked that tags match, so the top frame is the container being closed.
            if (stack.empty() || stack.back().hasPendingKey)
                return Fail();
            // Taken out and popped before attaching, so that Attach finds the parent container on
            // top.
            PropertyListValue value = std::move(stack.back().value);
            stack.pop_back();
            return Attach(std::move(value));
        }
        EndLeaf();
    }

    void EndLeaf()
    {
        const std::string element = std::move(leaf);
        // A moved-from string has no specified content, and an empty `leaf` is what tells Start
        // and Characters that no leaf is open.
        leaf.clear();
        if (element == "key")
        {
            // A key is accepted directly inside a dictionary only, and not while an earlier key
            // waits for its value.
            if (stack.empty() || stack.back().value.kind != PropertyListValue::kDictionary ||
                stack.back().hasPendingKey)
                return Fail();
            stack.back().pendingKey = text;
            stack.back().hasPendingKey = true;
            return;
        }
        PropertyListValue value;
        if (!MakeLeaf(element, value))
            return Fail();
        Attach(std::move(value));
    }

    // Strings keep their white space, while dates and numbers are trimmed. A date stays as text
    // and is not checked here. The last branch takes integer and real, since EndLeaf deals with
    // keys itself.
    bool MakeLeaf(const std::string& element, PropertyListValue& value)
    {
        if (element == "string")
            value = PropertyListValue::String(text);
        else if (element == "true" || element == "false")
            value = PropertyListValue::Boolean(element == "true");
        else if (element == "date")
        {
            value.kind = PropertyListValue::kDate;
            value.text = Trimmed(text);
        }
        else if (element == "data")
        {
            value.kind = PropertyListValue::kData;
            return DecodeBase64(text, value.text);
        }
        else
            return MakeNumber(element == "integer", Trimmed(text), value);
        return true;
    }

    static bool MakeNumber(bool integral, const std::string& digits, PropertyListValue& value)
    {
        // For an empty string the conversion stops at the start, which is also the end, so the
        // final test would let it pass.
        if (digits.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        if (integral)
            value = PropertyListValue::Integer(std::strtoll(digits.c_str(), &end, 10));
        else
            value = PropertyListValue::Real(std::strtod(digits.c_str(), &end));
        // The whole text has to be used up and in range: "12abc" stops at "a" and is refused, and
        // an integer too large for 64 bits sets errno.
        return errno == 0 && end == digits.c_str() + digits.size();
    }

    // Expat may deliver one run of text in several pieces, hence the append. Between elements only
    // white space is accepted.
    void Characters(const char* data, int length)
    {
        if (!leaf.empty())
        {
            text.append(data, (size_t)length);
            return;
        }
        for (int i = 0; i < length; ++i)
        {
            if (!IsSpace(data[i]))
                return Fail();
        }
    }
};

// Expat calls plain functions; `user` is the Parser registered with XML_SetUserData. Attributes
// are ignored, so the plist version is not looked at.
void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**)
{
    static_cast<Parser*>(user)->Start(name);
}

void XMLCALL OnEnd(void* user, const XML_Char* name)
{
    static_cast<Parser*>(user)->End(name);
}

void XMLCALL OnCharacters(void* user, const XML_Char* data, int length)
{
    static_cast<Parser*>(user)->Characters(data, length);
}

// Escaping ">" as well keeps "]]>" out of the text, which XML does not allow there.
void AppendEscaped(std::string& out, const std::string& text)
{
    for (char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\r')
            out += "&#13;";  // a raw one would read back as a line feed
        else
            out.push_back(c);
    }
}

std::string FormatReal(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char buffer[40];
    // 17 significant digits are enough for any double to read back unchanged; 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    return buffer;
}

// Appends one value and its children, indented by one tab per level. Type codes are not written,
// only the choice between integer and real.
void WriteValue(std::string& out, const PropertyListValue& value, int indent)
{
    const std::string tabs(indent, '\t');
    out += tabs;
    switch (value.kind)
    {
        case PropertyListValue::kString:
            out += "<string>";
            AppendEscaped(out, value.text);
            out += "</string>\n";
            return;
        case PropertyListValue::kNumber:
            out += value.IsIntegral() ? "<integer>" + std::to_string(value.integer) + "</integer>\n"
                                      : "<real>" + FormatReal(value.real) + "</real>\n";
            return;
        case PropertyListValue::kBoolean:
            out += value.boolean ? "<true/>\n" : "<false/>\n";
            return;
        case PropertyListValue::kData:
            out += "<data>" + EncodeBase64(value.text) + "</data>\n";
            return;
        case PropertyListValue::kNull:
            // The format has no null element, so a null reads back as an empty string.
            out += "<string></string>\n";
            return;
        case PropertyListValue::kDate:
            out += "<date>";
            AppendEscaped(out, value.text);
            out += "</date>\n";
            return;
        case PropertyListValue::kArray:
            out += "<array>\n";
            for (const PropertyListValue& item : value.array)
                WriteValue(out, item, indent + 1);
            out += tabs + "</array>\n";
            return;
        case PropertyListValue::kDictionary:
            out += "<dict>\n";
            for (const auto& entry : value.dictionary)
            {
                out += tabs + "\t<key>";
                AppendEscaped(out, entry.first);
                out += "</key>\n";
                WriteValue(out, entry.second, indent + 1);
            }
            out += tabs + "</dict>\n";
            return;
    }
}

// Seconds between the Unix epoch and the property lists' epoch, 2001-01-01.
constexpr int64_t kPlistEpoch = 978307200;

// Seconds since the binary form's epoch and the microseconds of a fraction
// of a second ("2001-01-01T00:00:00.25Z"), so written dates keep it.
std::pair<int32_t, int32_t> DateSeconds(const std::string& text)
{
    int64_t seconds = 0;
    int64_t microseconds = 0;
    // Six digits make the fraction microseconds, so ".25" becomes 250000. Text that is no date
    // gives the epoch itself.
    if (ReadDateTextSeconds(text.c_str(), 6, seconds, microseconds) == nullptr)
        return {0, 0};
    return {(int32_t)(seconds - kPlistEpoch), (int32_t)microseconds};
}

// Builds the libplist counterpart of a value. A container node takes ownership of the nodes added
// to it, so the caller frees just the root.
plist_t ToNode(const PropertyListValue& value)
{
    switch (value.kind)
    {
        case PropertyListValue::kString:
            return plist_new_string(value.text.c_str());
        case PropertyListValue::kNull:
            return plist_new_string("");
        case PropertyListValue::kNumber:
            return value.IsIntegral() ? plist_new_uint((uint64_t)value.integer) : plist_new_real(value.real);
        case PropertyListValue::kBoolean:
            return plist_new_bool(value.boolean ? 1 : 0);
        case PropertyListValue::kData:
            return plist_new_data(value.text.data(), value.text.size());
        case PropertyListValue::kDate:
        {
            const std::pair<int32_t, int32_t> seconds = DateSeconds(value.text);
            return plist_new_date(seconds.first, seconds.second);
        }
        case PropertyListValue::kArray:
        {
            plist_t array = plist_new_array();
            for (const PropertyListValue& item : value.array)
                plist_array_append_item(array, ToNode(item));
            return array;
        }
        case PropertyListValue::kDictionary:
        {
            plist_t dictionary = plist_new_dict();
            for (const auto& entry : value.dictionary)
                plist_dict_set_item(dictionary, entry.first.c_str(), ToNode(entry.second));
            return dictionary;
        }
    }
    return plist_new_string("");
}

// Declared ahead because the binary reader below ends in it.
bool ParseXMLPropertyList(const char* text, size_t length, PropertyListValue& out);

// libplist reads the binary form; its XML form then goes through our own
// reader, so both forms keep one set of rules (type codes, depth, what a
// dictionary may hold) and a damaged list never reaches libplist's asserts.
bool ParseBinaryPropertyList(const char* bytes, size_t length, PropertyListValue& out)
{
    // libplist takes a 32-bit length, so a longer input would be cut by the cast.
    if (length > UINT32_MAX)
        return false;
    plist_t root = nullptr;
    plist_from_bin(bytes, (uint32_t)length, &root);
    if (root == nullptr)
        return false;
    char* xml = nullptr;
    uint32_t xmlLength = 0;
    plist_to_xml(root, &xml, &xmlLength);
    // The XML text is a separate buffer, so the nodes can go before it is parsed.
    plist_free(root);
    const bool parsed = xml != nullptr && ParseXMLPropertyList(xml, xmlLength, out);
    plist_to_xml_free(xml);
    return parsed;
}
}

PropertyListValue PropertyListValue::String(std::string text)
{
    PropertyListValue value;
    value.kind = kString;
    value.text = std::move(text);
    return value;
}

// Fills `integer` and leaves `real` at its default, so a reader has to pick the field by
// IsIntegral.
PropertyListValue PropertyListValue::Integer(int64_t number, char typeCode)
{
    PropertyListValue value;
    value.kind = kNumber;
    value.typeCode = typeCode;
    value.integer = number;
    return value;
}

PropertyListValue PropertyListValue::Real(double number, char typeCode)
{
    PropertyListValue value;
    value.kind = kNumber;
    value.typeCode = typeCode;
    value.real = number;
    return value;
}

PropertyListValue PropertyListValue::Boolean(bool flag)
{
    PropertyListValue value;
    value.kind = kBoolean;
    value.boolean = flag;
    return value;
}

// A number counts as integral unless its code is "f" or "d", so one without a code does too.
bool PropertyListValue::IsIntegral() const
{
    return kind == kNumber && typeCode != 'f' && typeCode != 'd';
}

// Searches in order. The pointer leads into this value's own dictionary and holds only until that
// changes; null when the key is absent.
const PropertyListValue* PropertyListValue::Find(const std::string& key) const
{
    for (const auto& entry : dictionary)
    {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

bool ParsePropertyList(const char* text, size_t length, PropertyListValue& out)
{
    // Binary lists begin with this marker; anything else, including input under eight bytes, is
    // tried as XML.
    if (length >= 8 && std::memcmp(text, "bplist00", 8) == 0)
        return ParseBinaryPropertyList(text, length, out);
    return ParseXMLPropertyList(text, length, out);
}

namespace
{
// Leaves `out` untouched on failure, since the tree is built in the parser and moved out at the
// end.
bool ParseXMLPropertyList(const char* text, size_t length, PropertyListValue& out)
{
    Parser parser;
    parser.xml = XML_ParserCreate("UTF-8");
    if (parser.xml == nullptr)
        return false;
    XML_SetUserData(parser.xml, &parser);
    XML_SetElementHandler(parser.xml, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser.xml, &OnCharacters);
    // Feeds in slices: expat takes an int length.
    bool parsed = true;
    size_t offset = 0;
    // The body runs once even for empty input, so expat gets its final call and reports the lack
    // of a root element.
    do
    {
        const size_t slice = std::min(length - offset, (size_t)1 << 30);
        const bool last = offset + slice == length;
        if (XML_Parse(parser.xml, text + offset, (int)slice, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            parsed = false;
        offset += slice;
    } while (parsed && offset < length);
    XML_ParserFree(parser.xml);
    // Well-formed XML can still lack a value, as an empty plist element does, so the root is
    // checked apart from expat's result.
    if (!parsed || parser.failed || !parser.hasRoot || !parser.stack.empty())
        return false;
    out = std::move(parser.root);
    return true;
}
}

bool ReadPropertyListFile(const std::string& path, PropertyListValue& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParsePropertyList(text.data(), text.size(), out);
}

std::string WritePropertyList(const PropertyListValue& root)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    WriteValue(out, root, 0);
    out += "</plist>\n";
    return out;
}

std::string WriteBinaryPropertyList(const PropertyListValue& root)
{
    plist_t node = ToNode(root);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    plist_free(node);
    std::string out = bytes != nullptr ? std::string(bytes, length) : std::string();
    plist_to_bin_free(bytes);
    return out;
}

bool WritePropertyListFile(const std::string& path, const PropertyListValue& root)
{
    const std::string text = WritePropertyList(root);
    // A sibling of the target, so the rename stays within one file system and replaces the old
    // file in one step. mkstemp writes the name it chose over the X characters, which the rename
    // and unlink below rely on.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An error
    // ends it early and leaves `written` short, which makes `complete` false.
    while (written < text.size())
    {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count <= 0)
            break;
        written += (size_t)count;
    }
    // The data is forced to disk before the rename, or a crash could leave the final name on a
    // file with missing content.
    const bool complete = written == text.size() && fsync(descriptor) == 0;
    ::close(descriptor);
    if (!complete || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Returns the position after the seconds and any fraction, so the caller can look at what follows,
// such as a "Z". Null means no date was read, and both outputs are then untouched.
const char* ReadDateTextSeconds(const char* text, int digits, int64_t& unixSeconds, int64_t& fraction)
{
    struct tm parts = {};
    const char* rest = strptime(text, "%Y-%m-%dT%H:%M:%S", &parts);
    if (rest == nullptr)
        return nullptr;
    fraction = 0;
    if (*rest == '.')
    {
        // Scales the fraction to exactly `digits` places: with 6, ".25" reads as 25 and four more
        // steps make it 250000. Further digits are skipped, not rounded.
        int read = 0;
        for (++rest; *rest >= '0' && *rest <= '9'; ++rest, ++read)
            if (read < digits)
                fraction = fraction * 10 + (*rest - '0');
        for (; read < digits; ++read)
            fraction *= 10;
    }
    // timegm takes the fields as UTC, so the result does not depend on the machine's time zone.
    unixSeconds = int64_t(timegm(&parts));
    return rest;
}
