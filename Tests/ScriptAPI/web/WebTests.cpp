#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Encoding.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/RandomState.h"
#include "ScriptAPI/web/WWW.h"
#include "ScriptAPI/web/WWWForm.h"
#include "ScriptAPI/web/WWWTranscoder.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/ScriptingWorld.h"

namespace
{
using namespace covane;
using KemraEngine::WWW;
using KemraEngine::WWWForm;
using KemraEngine::WWWTranscoder;

constexpr const char* kAssembly = "ScriptAPIWebTests.dll";
struct Probe : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIWebTests.Probe";
};
constexpr ClassDef kProbe = DeclareClass(kAssembly, "ScriptAPIWebTests", "Probe", "System.Object", kTypePublic,
    sizeof(Probe));
COVANE_REGISTER_CLASS(Probe, kProbe)

// The engine request as the stand-ins play it.
struct Request
{
    std::string url;
    Array* postData = nullptr;
    Array* headers = nullptr;
    std::vector<int> destroyed;  // 1 for a cancel, 0 for a release
    bool done = false;
    std::string headerText;
    std::vector<uint8_t> body;
};
Request& TheRequest()
{
    static Request s_Request;
    return s_Request;
}

void StandInInit(ScriptingObjectPtr, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr headers)
{
    TheRequest().url = StringToUTF8(url);
    TheRequest().postData = postData;
    TheRequest().headers = headers;
}
void StandInDestroy(ScriptingObjectPtr, bool cancel)
{
    TheRequest().destroyed.push_back(cancel ? 1 : 0);
}
bool StandInIsDone(ScriptingObjectPtr)
{
    return TheRequest().done;
}
ScriptingStringPtr StandInHeaders(ScriptingObjectPtr)
{
    return StringNew(TheRequest().headerText.c_str());
}
ScriptingArrayPtr StandInBytes(ScriptingObjectPtr)
{
    Array* bytes = ArrayNew(ClassFromFullName("System.Byte"), int64_t(TheRequest().body.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!TheRequest().body.empty())
        std::memcpy(ArrayElements(bytes), TheRequest().body.data(), TheRequest().body.size());
    return bytes;
}

class WebWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        m_Manager = StartScriptingWorld(kAssembly);
        RegisterInternalCallTyped("KemraEngine.WWW::InitWWW", &StandInInit);
        RegisterInternalCallTyped("KemraEngine.WWW::DestroyWWW", &StandInDestroy);
        RegisterInternalCallTyped("KemraEngine.WWW::get_isDone", &StandInIsDone);
        RegisterInternalCallTyped("KemraEngine.WWW::get_responseHeadersString", &StandInHeaders);
        RegisterInternalCallTyped("KemraEngine.WWW::get_bytes", &StandInBytes);
    }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new WebWorld());

String* Text(const char* utf8)
{
    return StringNew(utf8);
}

// Takes the length from the std::string, so zero bytes inside survive. A literal that contains
// them has to be built with an explicit length, as the UTF-16 row of the encoding test does.
Array* Bytes(const std::string& bytes)
{
    Array* array = ArrayNew(ClassFromFullName("System.Byte"), int64_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(ArrayElements(array), bytes.data(), bytes.size());
    return array;
}

std::string BytesOf(Array* array)
{
    return std::string(ArrayElements(array), ArrayLength(array));
}

String* ValueOf(covane::Object* dictionary, const char* key)
{
    auto* d = static_cast<DictionaryObject*>(dictionary);
    // DictionaryFind takes the address of the key, so the String pointer needs a variable. A
    // negative index means the key is absent and gives null.
    String* text = StringNew(key);
    const int32_t index = DictionaryFind(d, &text);
    return index >= 0 ? static_cast<String*>(ArrayGetObject(d->_values, size_t(index))) : nullptr;
}

DictionaryObject* NewStringDictionary()
{
    return static_cast<DictionaryObject*>(
        NewObject(ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>")));
}

WWW* NewRequest(const char* url)
{
    // Reset before Construct: constructing reaches StandInInit, which writes the new URL into the
    // record.
    TheRequest() = Request();
    auto* request = static_cast<WWW*>(NewObject(ClassFromFullName(WWW::kScriptTypeName)));
    request->Construct(Text(url));
    return request;
}

WWWForm* NewForm()
{
    // The form draws its boundary from the global random state while being constructed, so the
    // seed is set first. Seed 1 gives kBoundary.
    GetGlobalRandom()->SetSeed(1);
    auto* form = static_cast<WWWForm*>(NewObject(ClassFromFullName(WWWForm::kScriptTypeName)));
    form->Construct();
    return form;
}

constexpr const char* kBoundary = "6qisUU4MMvbn97xNledZDujxZ77DoTZDfrYCcaxo";
}

TEST(WebTranscoderTests, UnEscapeURLDecodesOnlyWhatIsEscaped)
{
    EXPECT_EQ("a b c", StringToUTF8(WWW::UnEscapeURL(Text("a%20b+c"))));
    String* plain = Text("abc");
    // Compares pointers: text with nothing to decode comes back as the same String object.
    EXPECT_EQ(plain, WWW::UnEscapeURL(plain));
    EXPECT_EQ("100%", StringToUTF8(WWW::UnEscapeURL(Text("100%"))));
    EXPECT_EQ("caf\xC3\xA9", StringToUTF8(WWW::UnEscapeURL(Text("caf%C3%A9"))));
    EXPECT_EQ(nullptr, WWW::UnEscapeURLWith(nullptr, Encoding::get_UTF8()));
}

TEST(WebTranscoderTests, HexPairsAndUrlEscapes)
{
    const struct
    {
        const char* pair;
        uint8_t value;
    } rows[] = {{"4g", 63}, {"4A", 0x4A}, {"4a", 0x4A}, {"K0", 63}, {"0F", 0x0F}};
    for (const auto& row : rows)
        EXPECT_EQ(row.value, WWWTranscoder::Hex2Byte(Bytes(row.pair), 0)) << row.pair;
    EXPECT_EQ("a+b%0a~%2f", BytesOf(WWWTranscoder::URLEncode(Bytes("a b\n~/"))));
    EXPECT_EQ("-._~AZaz09%21%2a", BytesOf(WWWTranscoder::URLEncode(Bytes("-._~AZaz09!*"))));
    // Here the hex digits are upper case and a space turns into an underscore, so a real
    // underscore must be written =5F and an equals sign =3D to stay distinct.
    EXPECT_EQ("=C3=A9_!*+-/=3D=5F", StringToUTF8(WWWTranscoder::QPEncode(Text("\xC3\xA9 !*+-/=_"), Encoding::get_UTF8())));
    // The accepted range runs from space, 0x20, to ~, 0x7E; the next two checks try the values
    // just outside, 0x7F and 0x1F.
    EXPECT_TRUE(WWWTranscoder::SevenBitClean(Bytes(" ~")));
    EXPECT_FALSE(WWWTranscoder::SevenBitClean(Bytes("\x7F")));
    EXPECT_FALSE(WWWTranscoder::SevenBitClean(Bytes("\x1F")));
}

TEST(WebFormTests, TheBoundaryFollowsTheEnginesRandomNumbers)
{
    WWWForm* form = NewForm();
    EXPECT_EQ(kBoundary, BytesOf(form->boundary));
    // The comma operator adds the binary part before the headers are read. Without one the content
    // type would be application/x-www-form-urlencoded, as the URL-encoded test shows.
    EXPECT_EQ(std::string("multipart/form-data; boundary=\"") + kBoundary + "\"",
        (form->AddBinaryDataOnly(Text("f"), Bytes("x")), StringToUTF8(ValueOf(form->get_headers(), "Content-Type"))));
}

TEST(WebFormTests, AMultipartBodyByteForByte)
{
    WWWForm* form = NewForm();
    // The eight signature bytes plus four more. The last part of the form stops at the eight, and
    // the type detection needs more than that to answer image/png.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "IHDR";
    form->AddBinaryDataOnly(Text("field"), Bytes(png));
    form->AddBinaryData(Text("\xC3\xA9"), Bytes("raw"), Text("notes.txt"), Text("text/plain"));
    form->AddBinaryDataOnly(Text("blob"), Bytes("\x89PNG\r\n\x1A\n"));  // 8 bytes: not PNG
    const std::string b = kBoundary;
    // Each part opens with a line break and the boundary, and the closing boundary carries two
    // extra dashes. File names the caller left out are built from the field name plus .png or
    // .dat.
    const std::string expected = "\r\n--" + b + "\r\nContent-Type: image/png\r\n" +
        "Content-disposition: form-data; name=\"field\"; filename=\"field.png\"\r\n\r\n" + png +
        "\r\n--" + b + "\r\nContent-Type: text/plain\r\n" +
        "Content-disposition: form-data; name=\"=?utf-8?Q?=C3=A9?=\"; filename=\"notes.txt\"\r\n\r\nraw" +
        "\r\n--" + b + "\r\nContent-Type: application/octet-stream\r\n" +
        "Content-disposition: form-data; name=\"blob\"; filename=\"blob.dat\"\r\n\r\n\x89PNG\r\n\x1A\n" +
        "\r\n--" + b + "--\r\n";
    EXPECT_EQ(expected, BytesOf(form->get_data()));
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { form->AddBinaryDataOnly(Text("none"), nullptr); }).className);
}

TEST(WebFormTests, AnUrlEncodedBodyByteForByte)
{
    WWWForm* form = NewForm();
    form->AddField(Text("name"), Text("Kim Lee"));
    form->AddField(Text("a&b"), Text("\xC3\xA9/1"));
    EXPECT_EQ("name=Kim+Lee&a%26b=%c3%a9%2f1", BytesOf(form->get_data()));
    EXPECT_EQ("application/x-www-form-urlencoded", StringToUTF8(ValueOf(form->get_headers(), "Content-Type")));
}

TEST(WebRequestTests, HeadersAreFlattenedInOrderAndANullValueRaises)
{
    // Null and empty are kept apart: no dictionary gives null, an empty one gives an array of
    // length 0.
    EXPECT_EQ(nullptr, WWW::FlattenedHeadersFrom(nullptr));
    DictionaryObject* headers = NewStringDictionary();
    Array* empty = WWW::FlattenedHeadersFrom(headers);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, ArrayLength(empty));
    const std::vector<std::string> flat = {"Accept", "text/plain", "X-Run", "7"};
    for (size_t i = 0; i < flat.size(); i += 2)
    {
        String* key = Text(flat[i].c_str());
        String* value = Text(flat[i + 1].c_str());
        DictionaryAdd(headers, &key, &value);
    }
    TheRequest() = Request();
    auto* request = static_cast<WWW*>(NewObject(ClassFromFullName(WWW::kScriptTypeName)));
    request->ConstructWithHeaders(Text("http://127.0.0.1/post"), Bytes("body"), headers);
    ASSERT_EQ(4u, ArrayLength(TheRequest().headers));
    for (size_t i = 0; i < flat.size(); ++i)
        EXPECT_EQ(flat[i], StringToUTF8(static_cast<String*>(ArrayGetObject(TheRequest().headers, i))));
    EXPECT_EQ("body", BytesOf(TheRequest().postData));

    String* key = Text("X-Empty");
    String* none = nullptr;
    // The dictionary accepts the null value; the exception comes only when the headers are
    // flattened.
    DictionaryAdd(headers, &key, &none);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { WWW::FlattenedHeadersFrom(headers); }).className);
}

TEST(WebRequestTests, HeaderTextBecomesACaseIgnoringDictionary)
{
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { WWW::ParseHTTPHeaderString(nullptr); }).className);
    covane::Object* parsed = WWW::ParseHTTPHeaderString(
        Text("HTTP/1.1 404 Not Found\r\nServer: one\nserver: two\nno separator here\r\nX-Colon:tight\n"));
    EXPECT_EQ("HTTP/1.1 404 Not Found", StringToUTF8(ValueOf(parsed, "STATUS")));
    EXPECT_EQ("two", StringToUTF8(ValueOf(parsed, "Server")));
    // The two entries are STATUS and Server. The two Server lines share a key because case is
    // ignored, and the later one wins; the line without a separator and X-Colon:tight, which lacks
    // the space after its colon, are dropped.
    EXPECT_EQ(2, static_cast<DictionaryObject*>(parsed)->_count);
    // The engine's own text: its status line files under its label.
    parsed = WWW::ParseHTTPHeaderString(Text("Status: HTTP/1.1 200 OK\nContent-Type: text/html\n"));
    EXPECT_EQ("HTTP/1.1 200 OK", StringToUTF8(ValueOf(parsed, "status")));
    EXPECT_EQ("text/html", StringToUTF8(ValueOf(parsed, "CONTENT-TYPE")));
}

TEST(WebRequestTests, TextDecodesWithTheResponsesCharset)
{
    WWW* request = NewRequest("http://127.0.0.1/page");
    EXPECT_EQ("http://127.0.0.1/page", TheRequest().url);
    EXPECT_EQ(nullptr, TheRequest().postData);
    TheRequest().done = true;
    TheRequest().body = {'c', 'a', 'f', 0xE9};
    // The charset is found whatever its case, with spaces around the equals sign, quotes and inner
    // padding stripped, and ends at the semicolon. In ISO-8859-1 the byte 0xE9 is an accented e.
    TheRequest().headerText = "Status: HTTP/1.1 200 OK\nContent-Type: text/plain; CharSet = ' ISO-8859-1 ' ; x=y\n";
    EXPECT_EQ("caf\xC3\xA9", StringToUTF8(request->get_text()));

    // The same request is read again with a new response, which works because get_text asks the
    // natives anew on each call.
    TheRequest().body = {'c', 'a', 'f', 0xC3, 0xA9};
    TheRequest().headerText = "Status: HTTP/1.1 200 OK\nContent-Type: text/plain; charset=klingon-7\n";
    {
        LogCapture log;
        // An unknown charset name costs one log message and falls back to UTF-8.
        EXPECT_EQ("caf\xC3\xA9", StringToUTF8(request->get_text()));
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains("klingon-7"));
    }
    TheRequest().headerText = "Status: HTTP/1.1 200 OK\n";
    EXPECT_EQ("caf\xC3\xA9", StringToUTF8(request->get_text()));
    TheRequest().headerText = "Content-Type: text/plain; charset=\"windows-1252\"\n";
    // 0x80 is the euro sign in windows-1252, E2 82 AC in UTF-8, but a control character in
    // ISO-8859-1.
    TheRequest().body = {0x80};
    EXPECT_EQ("\xE2\x82\xAC", StringToUTF8(request->get_text()));
}

TEST(WebRequestTests, UnfinishedRequestsRefuseTextAndHeadersAndReleaseTheirWay)
{
    WWW* request = NewRequest("http://127.0.0.1/slow");
    // The done flag is still false after NewRequest, which makes both getters raise.
    for (const Raised& raised : {RaisedBy([&] { request->get_text(); }), RaisedBy([&] { request->get_responseHeaders(); })})
        EXPECT_EQ("KemraEngine.KemraException", raised.className);
    try
    {
        request->get_text();
    }
    catch (const ExceptionCarrier& carrier)
    {
        EXPECT_EQ(kHResultPointer, static_cast<Exception*>(carrier.Get())->_HResult);
    }
    // Dispose is expected to cancel, recorded as 1, and Finalize to release without cancelling,
    // recorded as 0.
    request->Dispose();
    WWW::Finalize(request);
    EXPECT_EQ((std::vector<int>{1, 0}), TheRequest().destroyed);
}

TEST(WebEncodingTests, TheNamedEncodingsRoundTripAndAnUnknownNameRaises)
{
    EXPECT_EQ(20127, WWW::get_DefaultEncoding()->get_CodePage());
    // The text is caf plus an accented e. US-ASCII has no such letter and writes ?, UTF-16 gives
    // two bytes per character, low byte first and without a byte order mark, and ISO-8859-15
    // reports code page 0.
    const struct
    {
        const char* name;
        int32_t codePage;
        std::string bytes;
    } rows[] = {
        {"US-ASCII", 20127, "caf?"},
        {"iso-8859-1", 28591, "caf\xE9"},
        {"UTF-16", 1200, std::string("c\0a\0f\0\xE9\0", 8)},
        {"utf-8", 65001, "caf\xC3\xA9"},
        {"ISO-8859-15", 0, "caf\xE9"},
    };
    for (const auto& row : rows)
    {
        Encoding* encoding = Encoding::GetEncoding(Text(row.name));
        EXPECT_EQ(row.codePage, encoding->get_CodePage()) << row.name;
        Array* bytes = encoding->GetBytes(Text("caf\xC3\xA9"));
        EXPECT_EQ(row.bytes, BytesOf(bytes)) << row.name;
        const std::string back = row.codePage != 20127 ? "caf\xC3\xA9" : "caf?";
        EXPECT_EQ(back, StringToUTF8(encoding->GetString(bytes))) << row.name;
    }
    // GetEncoding raises for a name it does not know, unlike get_text, which falls back.
    EXPECT_EQ("System.ArgumentException", RaisedBy([] { Encoding::GetEncoding(Text("no-such-set")); }).className);
}
