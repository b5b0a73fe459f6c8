// The script request's natives against a loopback server, on the engine the
// entry-point tests started.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Net/WWWConnection.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Runtime/Export/WebRequest/Eventually.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
// Looks up a script method's native by its full name, so "InitWWW" is resolved as
// "KemraEngine.WWW::InitWWW". The cast is unchecked: F has to spell out the native's real
// parameters and result. A failed lookup is only an EXPECT, so the test goes on with the null
// pointer that is returned.
template<class F>
F Native(const char* member)
{
    covane::InternalCallEntry entry{};
    const std::string name = std::string("KemraEngine.WWW::") + member;
    EXPECT_TRUE(covane::ResolveInternalCall(name.c_str(), entry)) << name;
    EXPECT_NE(nullptr, entry.function) << name << " has no native";
    return reinterpret_cast<F>(entry.function);
}

// What the server saw of one request.
struct SeenRequest
{
    std::string method;
    std::string body;
    // A multimap, so a name sent twice would show as a count of 2; the header tests rely on that.
    httplib::Headers headers;
};

// Drives the request natives by pointer, as script code would reach them, and answers them from a
// server in the same process. Serve runs on the server's side while the test body polls, so what
// both touch goes through m_Lock.
class WWWBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallWWWConnections();
        m_Init = Native<void (*)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr, ScriptingArrayPtr)>(
            "InitWWW");
        m_Destroy = Native<void (*)(ScriptingObjectPtr, bool)>("DestroyWWW");
        m_IsDone = Native<bool (*)(ScriptingObjectPtr)>("get_isDone");
        m_Error = Native<ScriptingStringPtr (*)(ScriptingObjectPtr)>("get_error");
        m_Headers = Native<ScriptingStringPtr (*)(ScriptingObjectPtr)>("get_responseHeadersString");
        m_Bytes = Native<ScriptingArrayPtr (*)(ScriptingObjectPtr)>("get_bytes");
        m_GetTexture = Native<ScriptingObjectPtr (*)(ScriptingObjectPtr, bool)>("GetTexture");
        m_LoadImage = Native<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LoadImageIntoTexture");
        // GET and POST share one handler for every path. The recorded method then shows which verb
        // the request chose, whatever the path.
        m_Server.Get().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        m_Server.Get().Post(".*", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
    }
    void TearDown() override
    {
        // Released first so that a handler still waiting in "/held" answers at once, rather than
        // sitting out its ten seconds while the server stops.
        Release();
        m_Server.Stop();
    }

    // Records the request before answering it, so once a response has arrived, Seen() is sure to
    // contain its request. m_Png is read here without the lock and therefore has to be filled
    // before the request starts.
    void Serve(const httplib::Request& req, httplib::Response& res)
    {
        {
            // The guard ends with this block because the "/held" branch locks the same mutex
            // again, and std::mutex is not recursive.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Seen.push_back({req.method, req.body, req.headers});
        }
        if (req.path == "/image.png")
            res.set_content(std::string(m_Png.begin(), m_Png.end()), "image/png");
        else if (req.path == "/missing")
        {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        }
        else if (req.path == "/held")
        {
            std::unique_lock<std::mutex> guard(m_Lock);
            // Waiting gives up the mutex, so Seen() and Release() still get in. If m_Released is
            // already true the wait returns at once, and the ten seconds keep a test that fails
            // early from hanging the server.
            m_Changed.wait_for(guard, std::chrono::seconds(10), [this] { return m_Released; });
            res.set_content("late", "text/plain");
        }
        else
            res.set_content("ok", "text/plain");
    }
    // The flag stays true for the rest of the test, so a second call, such as the one in TearDown
    // after a test's own, changes nothing.
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Released = true;
        m_Changed.notify_all();
    }
    // Returns a copy made under the lock, so a test can walk it while further requests are being
    // recorded.
    std::vector<SeenRequest> Seen()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Seen;
    }

    // Makes only the script object. It has no request behind it until Start hands it to m_Init.
    static ScriptingObjectPtr NewRequestObject()
    {
        ScriptingClassPtr klass = FindScriptingClassQuiet("KemraEngine.dll", "KemraEngine", "WWW");
        EXPECT_NE(nullptr, klass);
        return ScriptingNewObject(klass);
    }
    static ScriptingArrayPtr Strings(const std::vector<const char*>& texts)
    {
        ScriptingArrayPtr array = ScriptingNewArray(GetScriptingManager()->GetCoreClasses().string, int(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            ScriptingArraySetObject(array, int(i), reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(texts[i])));
        return array;
    }
    // Empty input gives an array of length zero, not null, and skips the copy because there is no
    // first element to take the address of.
    static ScriptingArrayPtr ByteArray(const std::string& bytes)
    {
        ScriptingArrayPtr array = ScriptingNewArray(GetScriptingManager()->GetCoreClasses().byte, int(bytes.size()));
        if (!bytes.empty())
            std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
    // Builds the string from pointer and length, so zero bytes inside a PNG are kept. An empty
    // array uses "" instead of asking for the address of an element it does not have.
    static std::string ArrayBytes(ScriptingArrayPtr array)
    {
        const int length = ScriptingArrayGetLength(array);
        const char* data = length > 0 ? static_cast<const char*>(ScriptingArrayElementAddress(array, 0, 1)) : "";
        return std::string(data, size_t(length));
    }
    static std::string Utf8(ScriptingStringPtr text)
    {
        EngineString utf8;
        ScriptingStringToUTF8(utf8, text);
        return std::string(utf8.c_str(), utf8.size());
    }

    // A started request for `path`, with `headers` and `body` as a script passes them.
    ScriptingObjectPtr Start(const char* path, ScriptingArrayPtr body = nullptr, ScriptingArrayPtr headers = nullptr)
    {
        ScriptingObjectPtr www = NewRequestObject();
        m_Init(www, ScriptingStringNew(m_Server.URL(path).c_str()), body, headers);
        return www;
    }
    // Polls get_isDone until it is true and passes on Eventually's verdict, so callers assert on
    // the result before they read anything from the request.
    bool Finishes(ScriptingObjectPtr www)
    {
        return Eventually([&] { return m_IsDone(www); });
    }
    // Gives "Class: message" for a raised script exception and "nothing" when the call returns.
    // The separator is kept for an empty message, which is why one expected text ends in a colon
    // and a space. Other C++ exceptions pass through.
    static std::string RaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const covane::ExceptionCarrier& carrier)
        {
            return std::string(carrier.Get()->m_Class->fullName.c_str()) + ": " +
                covane::ExceptionGetMessage(carrier.Get());
        }
        return "nothing";
    }

    // A 3 × 2 picture of six different pixels, as PNG bytes.
    static std::vector<uint8_t> MakePng(std::vector<uint32_t>& pixels)
    {
        Texture2D* source = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
        source->InitTexture(3, 2, kTexFormatRGBA32, 0, 1, 1);
        std::vector<ColorRGBA32> colours;
        // Each channel moves by its own step, so swapped channels or pixels show up. For i = 4 the
        // pixel is (160, 135, 71, 255), and at i = 5 the values still fit in a byte.
        for (int i = 0; i < 6; ++i)
            colours.push_back(ColorRGBA32(uint8_t(40 * i), uint8_t(255 - 30 * i), uint8_t(17 * i + 3), 255));
        source->SetPixels32(0, colours.data(), int64_t(colours.size()));
        dynamic_array<uint8_t> png;
        EXPECT_TRUE(source->EncodeToPNG(png));
        // The expected values are read back from the source texture, so they have the packing
        // GetPixelRGBA uses. Rows follow each other, which puts pixel (x, y) at index y * 3 + x.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                pixels.push_back(source->GetPixelRGBA(x, y));
        DestroyObjectImmediate(source, true);
        return std::vector<uint8_t>(png.begin(), png.end());
    }

    // The arguments are the script object, URL, body and header list, in that order. SetUp fills
    // this and the pointers below before each test.
    void (*m_Init)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr, ScriptingArrayPtr) = nullptr;
    void (*m_Destroy)(ScriptingObjectPtr, bool) = nullptr;
    bool (*m_IsDone)(ScriptingObjectPtr) = nullptr;
    ScriptingStringPtr (*m_Error)(ScriptingObjectPtr) = nullptr;
    ScriptingStringPtr (*m_Headers)(ScriptingObjectPtr) = nullptr;
    ScriptingArrayPtr (*m_Bytes)(ScriptingObjectPtr) = nullptr;
    ScriptingObjectPtr (*m_GetTexture)(ScriptingObjectPtr, bool) = nullptr;
    void (*m_LoadImage)(ScriptingObjectPtr, ScriptingObjectPtr) = nullptr;

    LoopbackServer m_Server;
    // Guards m_Released and m_Seen, and is the mutex that m_Changed waits on.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Released = false;
    std::vector<SeenRequest> m_Seen;
    std::vector<uint8_t> m_Png;
};

TEST_F(WWWBindingsTest, AServedPictureArrivesAsBytesAndAsATexture)
{
    std::vector<uint32_t> pixels;
    // Has to be set before Start, since the server reads it when the request comes in.
    m_Png = MakePng(pixels);
    ScriptingObjectPtr www = Start("/image.png");
    ASSERT_TRUE(Finishes(www));
    // Success is reported as a null string, not an empty one.
    EXPECT_EQ(nullptr, m_Error(www));
    EXPECT_EQ(std::string(m_Png.begin(), m_Png.end()), ArrayBytes(m_Bytes(www)));
    EXPECT_NE(std::string::npos, Utf8(m_Headers(www)).find("image/png"));

    Texture2D* texture = ScriptingObjectToNative<Texture2D>(m_GetTexture(www, false));
    ASSERT_EQ(3, texture->GetDataWidth());
    ASSERT_EQ(2, texture->GetDataHeight());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[size_t(y * 3 + x)], texture->GetPixelRGBA(x, y)) << x << ", " << y;

    // The target starts at 8 × 8 so that the load has to resize it: the width becomes 3. Pixel (1,
    // 1) is then index 1 * 3 + 1 = 4 of the source picture.
    Texture2D* target = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1);
    m_LoadImage(www, ScriptingObjectFromNative(target));
    EXPECT_EQ(3, target->GetDataWidth());
    EXPECT_EQ(pixels[4], target->GetPixelRGBA(1, 1));
    // A null texture on a live request raises with an empty message, which tells it apart from the
    // disposed text checked further down.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { m_LoadImage(www, nullptr); }));
    DestroyObjectImmediate(target, true);
    DestroyObjectImmediate(texture, true);
    m_Destroy(www, false);
}

// A 404 counts as finished and fills both sides: an error text that is not the server's body, and
// the body itself, still readable as bytes.
TEST_F(WWWBindingsTest, ANotFoundGivesItsErrorAndItsBody)
{
    ScriptingObjectPtr www = Start("/missing");
    ASSERT_TRUE(Finishes(www));
    EXPECT_EQ("not found", Utf8(m_Error(www)));
    EXPECT_EQ("no such page", ArrayBytes(m_Bytes(www)));
    m_Destroy(www, false);
}

// The header array is flat, name then value. Here it holds A=1, A=2 and a lone B: the second A
// replaces the first instead of being sent beside it, and B has no value and is left out.
TEST_F(WWWBindingsTest, HeadersGoInPairsAndALaterNameWins)
{
    ScriptingObjectPtr www = Start("/plain", nullptr, Strings({"A", "1", "A", "2", "B"}));
    ASSERT_TRUE(Finishes(www));
    const std::vector<SeenRequest> seen = Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("GET", seen[0].method);
    EXPECT_EQ(1u, seen[0].headers.count("A"));
    EXPECT_EQ("2", seen[0].headers.find("A")->second);
    EXPECT_EQ(0u, seen[0].headers.count("B"));
    // The test never passed this header; the request adds it by itself.
    EXPECT_EQ(1u, seen[0].headers.count("X-Kemra-Version"));
    m_Destroy(www, false);
}

// Three pairs go in and only X-B goes out. X-A carries a line break in its value, which on the
// wire would start a header X-Evil, and "Bad:Name" has a colon in its name, which would read as a
// header called Bad. The server is asked about each of those names.
TEST_F(WWWBindingsTest, AHeaderWithALineBreakIsDroppedAndTheNextStillGoes)
{
    // Declared before Start so that it is listening when the headers are checked.
    LogCapture log;
    ScriptingObjectPtr www = Start("/plain", nullptr, Strings({"X-A", "1\r\nX-Evil: 2", "Bad:Name", "3", "X-B", "4"}));
    ASSERT_TRUE(Finishes(www));
    const std::vector<SeenRequest> seen = Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(0u, seen[0].headers.count("X-A"));
    EXPECT_EQ(0u, seen[0].headers.count("X-Evil"));
    EXPECT_EQ(0u, seen[0].headers.count("Bad"));
    ASSERT_EQ(1u, seen[0].headers.count("X-B"));
    EXPECT_EQ("4", seen[0].headers.find("X-B")->second);
    // One message for each dropped pair, and only one of them quotes X-A.
    EXPECT_EQ(2u, log.CountContaining("is not sent"));
    EXPECT_EQ(1u, log.CountContaining("\"X-A\""));
    m_Destroy(www, false);
}

TEST_F(WWWBindingsTest, ABodyIsPostedAndAnEmptyOneIsAGet)
{
    struct Case
    {
        std::string body;
        const char* method;
    };
    // The second row passes a zero-length array, not null, so it is the length of the body that
    // decides between POST and GET.
    for (const Case& row : {Case{"hello", "POST"}, Case{"", "GET"}})
    {
        ScriptingObjectPtr www = Start("/plain", ByteArray(row.body));
        ASSERT_TRUE(Finishes(www)) << row.method;
        const std::vector<SeenRequest> seen = Seen();
        ASSERT_FALSE(seen.empty());
        // Both rows run in one fixture and m_Seen keeps growing, so the request just finished is
        // the last entry.
        EXPECT_EQ(row.method, seen.back().method);
        EXPECT_EQ(row.body, seen.back().body);
        m_Destroy(www, false);
    }
}

TEST_F(WWWBindingsTest, AnUnfinishedRequestGivesNoBytesAndStillATexture)
{
    ScriptingObjectPtr www = Start("/held");
    // Once the server has recorded the request, its handler is on the way into the "/held" wait.
    // The request is then under way but cannot complete, which makes the checks below independent
    // of timing.
    ASSERT_TRUE(Eventually([&] { return !Seen().empty(); }));
    EXPECT_FALSE(m_IsDone(www));
    ScriptingArrayPtr bytes = m_Bytes(www);
    ASSERT_NE(nullptr, bytes);
    // Without a finished response the bytes are an empty array, not null, so a script can read the
    // length without a check.
    EXPECT_EQ(0, ScriptingArrayGetLength(bytes));
    ScriptingObjectPtr texture = m_GetTexture(www, false);
    ASSERT_NE(nullptr, texture);
    DestroyObjectImmediate(ScriptingObjectToNative<Texture2D>(texture), true);
    // Lets the handler answer before the request is destroyed, so nothing depends on the
    // ten-second limit.
    Release();
    m_Destroy(www, true);
}

// Destroying is repeatable and accepts a null object. Afterwards the getters and texture calls
// raise the same text, and a null object is treated like a disposed one.
TEST_F(WWWBindingsTest, DestroyedTwiceThenEveryMemberRaisesTheDisposedText)
{
    ScriptingObjectPtr www = Start("/plain");
    m_Destroy(www, true);
    m_Destroy(www, true);
    m_Destroy(nullptr, true);
    const std::string disposed = "System.NullReferenceException: WWW class has already been disposed.";
    EXPECT_EQ(disposed, RaisedBy([&] { m_IsDone(www); }));
    EXPECT_EQ(disposed, RaisedBy([&] { m_Error(www); }));
    EXPECT_EQ(disposed, RaisedBy([&] { m_Headers(www); }));
    EXPECT_EQ(disposed, RaisedBy([&] { m_Bytes(www); }));
    EXPECT_EQ(disposed, RaisedBy([&] { m_GetTexture(www, false); }));
    // The texture is null here too, yet the disposed text comes out, so the request is checked
    // before the texture.
    EXPECT_EQ(disposed, RaisedBy([&] { m_LoadImage(www, nullptr); }));
    EXPECT_EQ(disposed, RaisedBy([&] { m_IsDone(nullptr); }));
}

TEST_F(WWWBindingsTest, ASecondInitReleasesTheFirstRequest)
{
    ScriptingObjectPtr www = Start("/plain");
    WWW* first = ScriptingObjectRecordField<WWW>(www);
    ASSERT_NE(nullptr, first);
    // This extra reference keeps the first request alive through the second init, so its count can
    // still be read. It also means the new request cannot reuse its address, which makes the
    // pointer comparison below meaningful.
    first->Retain();
    m_Init(www, ScriptingStringNew(m_Server.URL("/plain").c_str()), nullptr, nullptr);
    EXPECT_NE(first, ScriptingObjectRecordField<WWW>(www));
    // Only the test's own reference is left.
    EXPECT_EQ(1, first->GetRefCount());
    // Waits for the first request before giving up the last reference, so that it reaches the
    // server and is one of the two requests counted below.
    first->BlockUntilDone();
    first->Release();
    ASSERT_TRUE(Finishes(www));
    EXPECT_EQ(2u, Seen().size());
    m_Destroy(www, false);
}
}
