/*
 * Runs two web requests one after the other from a coroutine and logs one summary of what came
 * back. Start yields each request and checks it for completion and error before reading from it; a
 * failure logs its own line and ends the coroutine, so the summary appears only when both
 * succeeded. The helpers turn script objects into plain numbers and strings, and the expected
 * pixels come from WWWProbe::PixelValue.
 */
#include "Tests/Runtime/Mono/WWWProbe.h"

#include <cmath>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/Textures.h"
#include "ScriptAPI/web/WWW.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

namespace
{
void Log(const std::string& text)
{
    KemraEngine::Debug::Log(StringNew(("WWWProbe: " + text).c_str()));
}

KemraEngine::WWW* Request(const std::string& url)
{
    auto* request = static_cast<KemraEngine::WWW*>(NewObject(ClassFromFullName(KemraEngine::WWW::kScriptTypeName)));
    request->Construct(StringNew(url.c_str()));
    return request;
}

// Rounds to the nearest integer, since a byte stored as a fraction of 255 may come back slightly
// low: 8.9999 must give 9, where truncation would give 8.
int Byte(float channel)
{
    return static_cast<int>(std::lround(channel * 255.0f));
}

// Counts the pixels whose four channels all match. Index 4 is x = 1, y = 1, whose red must be 40 +
// 100 + 9 = 149. A null array counts as no pixels.
int PixelsAsServed(KemraEngine::Texture2D* texture)
{
    Array* colours = texture->GetPixelsAll();
    const size_t count = colours != nullptr ? ArrayLength(colours) : 0;
    int matching = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& colour = *reinterpret_cast<KemraEngine::Color*>(
            ArrayElementAddress(colours, i, sizeof(KemraEngine::Color)));
        const int x = static_cast<int>(i) % WWWProbe::kWidth;
        const int y = static_cast<int>(i) / WWWProbe::kWidth;
        const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
        bool same = true;
        for (int c = 0; c < 4; ++c)
            same = same && Byte(channels[c]) == WWWProbe::PixelValue(x, y, c);
        matching += same;
    }
    return matching;
}

std::string Header(KemraEngine::WWW* request, const char* name)
{
    auto* headers = static_cast<DictionaryObject*>(request->get_responseHeaders());
    String* key = StringNew(name);
    // The lookup takes the address of the key and returns an index into _values, negative when the
    // key is absent. A null dictionary is treated the same way and gives "(none)".
    const int32_t index = headers != nullptr ? DictionaryFind(headers, &key) : -1;
    return index >= 0 ? StringToUTF8(reinterpret_cast<String**>(ArrayElements(headers->_values))[index]) : "(none)";
}
}

CoroutineEnumerator* WWWProbe::Start()
{
    const std::string base = url != nullptr ? StringToUTF8(url) : "";
    KemraEngine::WWW* picture = Request(base + kPicturePath);
    // Suspends here; the code below runs only once the coroutine is resumed. `base` is a local of
    // the coroutine and so survives for the second request.
    co_yield picture;
    // Being resumed is not taken as success: the request must be done and carry no error before
    // its texture is read.
    if (!picture->get_isDone() || picture->get_error() != nullptr)
    {
        Log("the picture did not arrive: " +
            (picture->get_error() != nullptr ? StringToUTF8(picture->get_error()) : std::string("not done")));
        co_return;
    }
    auto* texture = static_cast<KemraEngine::Texture2D*>(picture->get_texture());
    const std::string size = std::to_string(texture->get_width()) + " x " + std::to_string(texture->get_height());
    const int served = PixelsAsServed(texture);
    const std::string header = Header(picture, "A");

    KemraEngine::WWW* text = Request(base + kTextPath);
    co_yield text;
    if (!text->get_isDone() || text->get_error() != nullptr)
    {
        Log("the text did not arrive");
        co_return;
    }
    Log(size + ", " + std::to_string(served) + " of 6 pixels as served, header A=" + header + ", text " +
        StringToUTF8(text->get_text()));
}

namespace
{
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(WWWProbe, url, kFieldPublic),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(WWWProbe, Start, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "WWWProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(WWWProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredWWWProbe, kProbe)
}
}
