/*
 * Collects form fields and files and turns them into a request body with a matching content type.
 * AddField and AddBinaryData each append one entry to all four lists, so one index describes one
 * part throughout. The first binary part sets a flag that no later call clears, and both
 * get_headers and get_data choose their format by it. Take the headers and the data after the last
 * part is added, or the two may describe different formats. Body gathers the bytes and copies them
 * into a script array at the end.
 */
#include "ScriptAPI/web/WWWForm.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Encoding.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/web/WWW.h"
#include "ScriptAPI/web/WWWTranscoder.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr const char* kByteArrayList = "System.Collections.Generic.List`1<System.Byte[]>";
constexpr const char* kStringList = "System.Collections.Generic.List`1<System.String>";
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// T must be the type the list really stores, since the slot's address is simply cast to it. The
// index has to be below the list's size.
template<class T>
T ItemAt(ListObject* list, int32_t index)
{
    return *static_cast<T*>(ListElementAddress(list, index));
}

// A body under construction, written in one buffer.
struct Body
{
    std::vector<uint8_t> bytes;
    // Reserves room up front so that the many short writes of a small form do not each regrow the
    // buffer. Larger bodies still grow as needed.
    Body() { bytes.reserve(1024); }
    void Write(Array* array)
    {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(ArrayElements(array));
        bytes.insert(bytes.end(), data, data + ArrayLength(array));
    }
    // The fixed texts, in the default encoding.
    void WriteFixed(const char* text) { Write(WWW::get_DefaultEncoding()->GetBytes(StringNew(text))); }
    void WriteUTF8(String* text) { Write(Encoding::get_UTF8()->GetBytes(text)); }
    // A name as UTF-8 when it is seven-bit clean and holds no encoded-word
    // opener, else as an RFC 2047 encoded word.
    void WriteName(String* name)
    {
        const std::string text = StringToUTF8(name);
        // An opener inside a plain name has to be encoded too, or a reader could take the name for
        // an encoded word that it is not.
        if (WWWTranscoder::SevenBitCleanText(name, Encoding::get_UTF8()) && text.find("=?") == std::string::npos)
        {
            WriteUTF8(name);
            return;
        }
        WriteFixed("=?");
        WriteFixed("utf-8");
        WriteFixed("?Q?");
        // The encoded text is pure ASCII, so writing it as UTF-8 adds no further bytes. A name of
        // "é" is C3 A9 in UTF-8 and comes out as "=?utf-8?Q?=C3=A9?=".
        WriteUTF8(WWWTranscoder::QPEncode(name, Encoding::get_UTF8()));
        WriteFixed("?=");
    }
    Array* ToArray() const
    {
        static Class* byteClass = ClassFromFullName("System.Byte");
        Array* array = ArrayNew(byteClass, int64_t(bytes.size()));
        // An empty form still yields an array, of length zero, with nothing to copy.
        if (!bytes.empty())
            std::memcpy(ArrayElements(array), bytes.data(), bytes.size());
        return array;
    }
};

String* Concat(String* a, const char* b)
{
    return StringNew((StringToUTF8(a) + b).c_str());
}
}

void WWWForm::Construct()
{
    partData = ListNew(ClassFromFullName(kByteArrayList));
    partNames = ListNew(ClassFromFullName(kStringList));
    partFileNames = ListNew(ClassFromFullName(kStringList));
    partMimeTypes = ListNew(ClassFromFullName(kStringList));
    boundary = ArrayNew(ClassFromFullName("System.Byte"), kBoundaryLength);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(ArrayElements(boundary));
    for (int32_t i = 0; i < kBoundaryLength; ++i)
    {
        // Draws from 48 to 109 cover 62 values, which the two shifts spread over the digits and
        // letters. 48 to 57 stay '0' to '9'; 58 to 83 move up by 7 to 'A' to 'Z'; 84 to 109 first
        // become 91 to 116 and then, by 6 more, 'a' to 'z'. The second test must see the already
        // shifted value: 84 becomes 91 and then 97, which is 'a'.
        int32_t r = Random::Range(48, 110);
        if (r >= 58)
            r += 7;
        if (r >= 91)
            r += 6;
        bytes[i] = uint8_t(r);
    }
    hasBinaryParts = false;
}

void WWWForm::AddField(String* fieldName, String* value)
{
    // The bytes are made before the lists are touched, so an exception from the encoding leaves
    // the lists equally long.
    Array* data = Encoding::get_UTF8()->GetBytes(value);
    String* noFile = nullptr;
    String* type = StringNew("text/plain; charset=\"utf-8\"");
    ListAdd(partNames, &fieldName);
    ListAdd(partData, &data);
    // A text part has no file name, but a null still goes in to keep this list in step with the
    // others.
    ListAdd(partFileNames, &noFile);
    ListAdd(partMimeTypes, &type);
}

void WWWForm::AddBinaryData(String* fieldName, Array* contents, String* fileName, String* mimeType)
{
    if (contents == nullptr)
        RaiseNullException(contents);
    hasBinaryParts = true;
    // The length is tested first, so the comparison does not read past the end of short contents.
    // Contents of exactly eight bytes do not count as PNG, even when they equal the signature.
    const bool png = ArrayLength(contents) > 8 &&
        std::memcmp(ArrayElements(contents), kPngSignature, sizeof(kPngSignature)) == 0;
    // The two defaults are independent: a caller who gives a file name but no type still gets a
    // type chosen from the contents.
    if (fileName == nullptr)
        fileName = Concat(fieldName, png ? ".png" : ".dat");
    if (mimeType == nullptr)
        mimeType = StringNew(png ? "image/png" : "application/octet-stream");
    ListAdd(partNames, &fieldName);
    ListAdd(partData, &contents);
    ListAdd(partFileNames, &fileName);
    ListAdd(partMimeTypes, &mimeType);
}

covane::Object* WWWForm::get_headers()
{
    static Class* dictionaryClass =
        ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>");
    auto* headers = static_cast<DictionaryObject*>(NewObject(dictionaryClass));
    String* key = StringNew("Content-Type");
    // The boundary consists of ASCII letters and digits, so decoding it as UTF-8 gives the same 40
    // characters that get_data writes between the parts.
    String* value = hasBinaryParts
        ? StringNew(("multipart/form-data; boundary=\"" + StringToUTF8(Encoding::get_UTF8()->GetString(boundary)) +
                        "\"").c_str())
        : StringNew("application/x-www-form-urlencoded");
    DictionaryAdd(headers, &key, &value);
    return headers;
}

Array* WWWForm::get_data()
{
    Body body;
    const int32_t count = partNames->_size;
    if (hasBinaryParts)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // The line break belongs to the delimiter and not to the contents before it, so binary
            // data is followed by nothing that a reader would count as part of it. The first part
            // gets one as well, so the body begins with a line break.
            body.WriteFixed("\r\n--");
            body.Write(boundary);
            body.WriteFixed("\r\nContent-Type: ");
            body.WriteUTF8(ItemAt<String*>(partMimeTypes, i));
            body.WriteFixed("\r\nContent-disposition: form-data; name=\"");
            body.WriteName(ItemAt<String*>(partNames, i));
            body.WriteFixed("\"");
            // Present for binary parts, since AddBinaryData fills in a missing name, and absent
            // for text fields, whose entry is null.
            if (String* fileName = ItemAt<String*>(partFileNames, i))
            {
                body.WriteFixed("; filename=\"");
                body.WriteName(fileName);
                body.WriteFixed("\"");
            }
            // The empty line separates the part's headers from its contents, which follow as raw
            // bytes without any escaping.
            body.WriteFixed("\r\n\r\n");
            body.Write(ItemAt<Array*>(partData, i));
        }
        body.WriteFixed("\r\n--");
        body.Write(boundary);
        // The two extra dashes after the boundary mark the end of the whole body.
        body.WriteFixed("--\r\n");
        return body.ToArray();
    }
    // No binary part exists on this path, so all entries are text fields and their stored types
    // are not sent. Fields a = "x y" and b = "1&2" make "a=x+y&b=1%262": the joining '&' and '='
    // are written raw, while those inside names and values are escaped.
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            body.WriteFixed("&");
        body.Write(WWWTranscoder::URLEncode(Encoding::get_UTF8()->GetBytes(ItemAt<String*>(partNames, i))));
        body.WriteFixed("=");
        body.Write(WWWTranscoder::URLEncode(ItemAt<Array*>(partData, i)));
    }
    return body.ToArray();
}

namespace
{
constexpr FieldDef kFormFields[] = {
    COVANE_FIELD_TYPED(WWWForm, partData, "System.Collections.Generic.List`1<System.Byte[]>", kFieldPrivate),
    COVANE_FIELD_TYPED(WWWForm, partNames, "System.Collections.Generic.List`1<System.String>", kFieldPrivate),
    COVANE_FIELD_TYPED(WWWForm, partFileNames, "System.Collections.Generic.List`1<System.String>", kFieldPrivate),
    COVANE_FIELD_TYPED(WWWForm, partMimeTypes, "System.Collections.Generic.List`1<System.String>", kFieldPrivate),
    COVANE_FIELD_TYPED(WWWForm, boundary, "System.Byte[]", kFieldPrivate),
    COVANE_FIELD(WWWForm, hasBinaryParts, kFieldPrivate),
};
constexpr MethodDef kFormMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WWWForm::Construct, kMethodPublic),
    COVANE_METHOD(WWWForm, AddField, kMethodPublic),
    COVANE_METHOD(WWWForm, AddBinaryData, kMethodPublic),
    COVANE_METHOD_NAMED("AddBinaryData", &WWWForm::AddBinaryDataNamed, kMethodPublic),
    COVANE_METHOD_NAMED("AddBinaryData", &WWWForm::AddBinaryDataOnly, kMethodPublic),
    COVANE_METHOD(WWWForm, get_headers, kMethodPublic),
    COVANE_METHOD(WWWForm, get_data, kMethodPublic),
};
// Unlike WWW, this class needs no finalizer: its fields are script objects and a flag, with no
// engine handle to release.
KEMRA_ENGINE_CLASS(WWWForm, With(DeclareEngineClass("KemraEngine", "WWWForm", "System.Object", kTypePublic | kTypeSealed,
    sizeof(WWWForm)), kFormFields, kFormMethods))
}
}
