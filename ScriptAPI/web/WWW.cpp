/*
 * Gives scripts a web request object whose transfer is done by engine natives, with the header and
 * text handling done here. Both constructors end in InitWWW, the second one after flattening its
 * dictionary into a string array. Once get_isDone answers true, get_text follows a longer path:
 * the raw header text is parsed into a dictionary, the charset in it picks an encoding, and that
 * encoding decodes the raw bytes. Asking for headers or text earlier raises an exception, while
 * bytes and error go straight to the engine. Dispose and the finalizer both release through
 * DestroyWWW. The tables at the end register the class with the script runtime.
 */
#include "ScriptAPI/web/WWW.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/HandleFinalizer.h"
#include "ScriptAPI/web/WWWTranscoder.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr const char* kStringDictionary = "System.Collections.Generic.Dictionary`2<System.String,System.String>";
constexpr const char* kHttpVersionPrefix = "HTTP/";
constexpr const char* kStatusKey = "STATUS";

// The entry of `key` replaced, or added.
void SetEntry(DictionaryObject* dictionary, String* key, String* value)
{
    // The index found is a slot in the dictionary's value array, so a repeated header overwrites
    // its value in place and keeps its position; DictionaryAdd runs when the key has no slot yet.
    const int32_t index = DictionaryFind(dictionary, &key);
    if (index >= 0)
        reinterpret_cast<String**>(ArrayElements(dictionary->_values))[index] = value;
    else
        DictionaryAdd(dictionary, &key, &value);
}

// Null means the key is absent, so a caller can test the result directly. Letter case matters as
// little as the dictionary's own setting says: in one made by ParseHTTPHeaderString,
// "Content-Type" finds the entry stored as "CONTENT-TYPE".
String* Lookup(DictionaryObject* dictionary, const char* key)
{
    String* text = StringNew(key);
    const int32_t index = DictionaryFind(dictionary, &text);
    return index >= 0 ? reinterpret_cast<String**>(ArrayElements(dictionary->_values))[index] : nullptr;
}

// Changes the letters a to z and nothing else, whatever the locale. The bytes of a multi-byte
// UTF-8 character lie outside that range and pass through intact.
std::string Upper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// Lines as a text reader splits them: at "\r\n", "\n" or "\r".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text that ends in a line break yields no extra empty line, because the start then equals the
    // size. Empty lines in the middle are kept: "a\r\n\r\nb" gives "a", "" and "b".
    while (start < text.size())
    {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A '\r' directly followed by '\n' is skipped as one break. Stepping by one there would
        // produce a false empty line after each header.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string Trim(const std::string& text, const char* characters)
{
    const size_t first = text.find_first_not_of(characters);
    // Text made up wholly of trimmed characters, or empty text, has no first character to keep.
    // The early return also means that find_last_not_of below is certain to find something.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// The engine's exception as its constructor makes it (HResult 0x80004003).
[[noreturn]] void RaiseNotDone()
{
    static Class* exceptionClass = ClassFromFullName(KemraException::kScriptTypeName);
    auto* exception = static_cast<KemraException*>(NewObject(exceptionClass));
    exception->ConstructWithMessage(StringNew("WWW is not finished downloading yet"));
    Raise(exception);
}

// Expands to a return of the looked-up native, and the argument list written after the macro
// completes the call. It therefore has to be the last statement of a method, and the member must
// be a string literal, since it is joined to the class name at compile time. The signature in that
// literal has to match the native's registered form.
#define WWW_NATIVE(Signature, member) \
    return KEMRA_INTERNAL_CALL("KemraEngine.WWW::" member, Signature)
}

void WWW::Construct(String* url)
{
    InitWWW(url, nullptr, nullptr);
}

void WWW::ConstructWithHeaders(String* url, Array* postData, covane::Object* headers)
{
    InitWWW(url, postData, FlattenedHeadersFrom(headers));
}

void WWW::InitWWW(String* url, Array* postData, Array* iHeaders)
{
    WWW_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr, ScriptingArrayPtr),
        "InitWWW(System.String,System.Byte[],System.String[])")(this, url, postData, iHeaders);
}

Array* WWW::FlattenedHeadersFrom(covane::Object* headers)
{
    if (headers == nullptr)
        return nullptr;
    auto* dictionary = static_cast<DictionaryObject*>(headers);
    static Class* stringClass = ClassFromFullName("System.String");
    // The count is widened to 64 bits before it is doubled, so the multiplication cannot overflow.
    // Two headers make an array of four strings.
    Array* flat = ArrayNew(stringClass, int64_t(dictionary->_count) * 2);
    for (int32_t i = 0; i < dictionary->_count; ++i)
    {
        auto* key = static_cast<String*>(ArrayGetObject(dictionary->_keys, size_t(i)));
        auto* value = static_cast<String*>(ArrayGetObject(dictionary->_values, size_t(i)));
        // Values are checked because a dictionary may hold null ones, whereas a Dictionary`2 does
        // not accept a null key.
        if (value == nullptr)
            RaiseNullException(value);
        ArraySetObject(flat, size_t(i) * 2, key);
        ArraySetObject(flat, size_t(i) * 2 + 1, value);
    }
    return flat;
}

// Passes false for cancel where Dispose passes true. It is static and takes a plain object because
// the runtime's class definition stores it as the finalizer.
void WWW::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<WWW*>(object)->DestroyWWW(false); }, "System.Object");
}

void WWW::DestroyWWW(bool cancel)
{
    WWW_NATIVE(void(ScriptingObjectPtr, bool), "DestroyWWW(System.Boolean)")(this, cancel);
}

bool WWW::get_isDone()
{
    WWW_NATIVE(bool(ScriptingObjectPtr), "get_isDone()")(this);
}

String* WWW::get_responseHeadersString()
{
    WWW_NATIVE(ScriptingStringPtr(ScriptingObjectPtr), "get_responseHeadersString()")(this);
}

covane::Object* WWW::get_responseHeaders()
{
    // The check comes before the native header text is read. GetTextEncoder relies on this method
    // too, so choosing an encoding also demands a finished request.
    if (!get_isDone())
        RaiseNotDone();
    return ParseHTTPHeaderString(get_responseHeadersString());
}

covane::Object* WWW::ParseHTTPHeaderString(String* input)
{
    if (input == nullptr)
        RaiseArgumentException("The header text cannot be null.\nParameter name: input");
    static Class* dictionaryClass = ClassFromFullName(kStringDictionary);
    auto* headers = static_cast<DictionaryObject*>(NewObject(dictionaryClass));
    // Set before the first entry goes in, so that all insertions and lookups compare keys by the
    // same rule.
    headers->_ignoreCase = true;
    const std::vector<std::string> lines = Lines(StringToUTF8(input));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        // The status line has no "name: value" shape, so it is stored whole: "HTTP/1.1 200 OK"
        // becomes the value of "STATUS". A line starting this way further down gets no such
        // treatment and is handled like the others.
        if (i == 0 && line.compare(0, std::strlen(kHttpVersionPrefix), kHttpVersionPrefix) == 0)
        {
            SetEntry(headers, StringNew(kStatusKey), StringNew(line.c_str()));
            continue;
        }
        // Splits at the first colon followed by a space, so later ones stay in the value: "X-Note:
        // a: b" gives "X-NOTE" and "a: b". The blank line that ends a header block has no
        // separator and is passed over.
        const size_t separator = line.find(": ");
        if (separator == std::string::npos)
            continue;
        SetEntry(headers, StringNew(Upper(line.substr(0, separator)).c_str()),
            StringNew(line.substr(separator + 2).c_str()));
    }
    return headers;
}

// Falls back to UTF-8 when there is no content type, no charset in it, no '=' after the charset,
// or a name that the runtime rejects with an ArgumentException.
Encoding* WWW::GetTextEncoder()
{
    auto* headers = static_cast<DictionaryObject*>(get_responseHeaders());
    if (String* contentType = Lookup(headers, "Content-Type"))
    {
        const std::string value = StringToUTF8(contentType);
        // The search runs on a lower-cased copy so that "Charset" is found as well, but the name
        // is cut from the original value at the same position.
        const size_t charset = ToLowerString(value).find("charset");
        const size_t equals = charset != std::string::npos ? value.find('=', charset) : std::string::npos;
        if (equals != std::string::npos)
        {
            std::string name = Trim(Trim(Trim(value.substr(equals + 1), " \t\r\n"), "'\""), " \t\r\n");
            // Drops parameters that follow the charset. For "text/html; charset=utf-8; a=b" the
            // text after '=' is "utf-8; a=b", which leaves "utf-8". Without a ';' the find gives
            // npos and the whole name stays.
            name = name.substr(0, name.find(';'));
            try
            {
                return Encoding::GetEncoding(StringNew(name.c_str()));
            }
            catch (const ExceptionCarrier& carrier)
            {
                static Class* argumentClass = ClassFromFullName("System.ArgumentException");
                // An unknown encoding name must not cost the script its text, so that one kind of
                // exception is logged and swallowed. Others are rethrown unchanged.
                if (!ObjectIsInstanceOf(carrier.Get(), argumentClass))
                    throw;
                Debug::Log(StringNew(("Unsupported encoding: '" + name + "'").c_str()));
            }
        }
    }
    return Encoding::get_UTF8();
}

String* WWW::get_text()
{
    if (!get_isDone())
        RaiseNotDone();
    return GetTextEncoder()->GetString(get_bytes());
}

Array* WWW::get_bytes()
{
    WWW_NATIVE(ScriptingArrayPtr(ScriptingObjectPtr), "get_bytes()")(this);
}

String* WWW::get_error()
{
    WWW_NATIVE(ScriptingStringPtr(ScriptingObjectPtr), "get_error()")(this);
}

covane::Object* WWW::GetTexture(bool markNonReadable)
{
    WWW_NATIVE(ScriptingObjectPtr(ScriptingObjectPtr, bool), "GetTexture(System.Boolean)")(this, markNonReadable);
}

void WWW::LoadImageIntoTexture(covane::Object* tex)
{
    WWW_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "LoadImageIntoTexture(KemraEngine.Texture2D)")(this, tex);
}

#undef WWW_NATIVE

String* WWW::UnEscapeURLWith(String* s, Encoding* e)
{
    if (s == nullptr)
        return nullptr;
    // Looks for something to decode first, so a plain string comes back as the same object without
    // a trip through bytes. '+' counts as well as '%' because URL decoding turns it into a space.
    bool escaped = false;
    for (int32_t i = 0; i < StringLength(s) && !escaped; ++i)
        escaped = s->m_Chars[i] == u'%' || s->m_Chars[i] == u'+';
    return escaped ? WWWTranscoder::URLDecode(s, e) : s;
}

namespace
{
constexpr FieldDef kWWWFields[] = {
    COVANE_FIELD(WWW, m_Ptr, kFieldPrivate),
};
// Scripts see two overloads under the name ".ctor" and two under "UnEscapeURL". C++ gives these
// methods distinct names, so the registration spells out the script name.
constexpr MethodDef kWWWMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WWW::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &WWW::ConstructWithHeaders, kMethodPublic),
    COVANE_METHOD(WWW, InitWWW, kMethodPrivate),
    COVANE_METHOD(WWW, FlattenedHeadersFrom, kMethodPrivate),
    COVANE_METHOD(WWW, Dispose, kMethodPublic),
    COVANE_METHOD(WWW, DestroyWWW, kMethodPrivate),
    COVANE_METHOD(WWW, get_isDone, kMethodPublic),
    COVANE_METHOD(WWW, get_responseHeadersString, kMethodPrivate),
    COVANE_METHOD(WWW, get_responseHeaders, kMethodPublic),
    COVANE_METHOD(WWW, ParseHTTPHeaderString, kMethodPrivate),
    COVANE_METHOD(WWW, get_text, kMethodPublic),
    COVANE_METHOD(WWW, get_DefaultEncoding, kMethodPrivate),
    COVANE_METHOD(WWW, get_bytes, kMethodPublic),
    COVANE_METHOD(WWW, get_error, kMethodPublic),
    COVANE_METHOD(WWW, GetTexture, kMethodPrivate),
    COVANE_METHOD(WWW, get_texture, kMethodPublic),
    COVANE_METHOD(WWW, LoadImageIntoTexture, kMethodPublic),
    COVANE_METHOD(WWW, UnEscapeURL, kMethodPublic),
    COVANE_METHOD_NAMED("UnEscapeURL", &WWW::UnEscapeURLWith, kMethodPublic),
};
// The definition is built inside a lambda because the finalizer has to be set on it after the
// tables are attached and before it is registered.
KEMRA_ENGINE_CLASS(WWW, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "WWW", "System.Object", kTypePublic | kTypeSealed,
        sizeof(WWW)), kWWWFields, kWWWMethods);
    def.finalizer = &WWW::Finalize;
    return def;
}())
}
}
