/*
 * Builds the path for a shared screenshot and makes scaled copies of textures. PreparePath keeps
 * its asker, the file name and the path in static fields, so a later call replaces the earlier
 * asker and path. Resample uses none of that state: it reads the source by fractional position and
 * fills a new texture. ResetState clears the static fields.
 */
#include "Game/Services/ScreenshotResampler.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Textures.h"

covane::Object* ScreenshotResampler::owner = nullptr;
covane::String* ScreenshotResampler::fileName = nullptr;
covane::String* ScreenshotResampler::filePath = nullptr;

covane::String* ScreenshotResampler::PreparePath(covane::Object* asker)
{
    owner = asker;
    // A file name that is already set is kept, so only the first call after a reset makes the
    // default one.
    if (fileName == nullptr)
        fileName = covane::StringNew(kFileName);
    const std::string path = covane::StringToUTF8(KemraEngine::Application::get_persistentDataPath()) + kSeparator +
        covane::StringToUTF8(fileName);
    filePath = covane::StringNew(path.c_str());
    return filePath;
}

KemraEngine::Texture2D* ScreenshotResampler::Resample(KemraEngine::Texture2D* source, int32_t width, int32_t height)
{
    // A source that is null or no longer live is raised as a null reference before anything is
    // read from it.
    if (!Game::IsLive(source))
        Game::RaiseNullReference();
    // A size of zero or less would divide by zero below.
    if (width <= 0 || height <= 0)
    {
        char text[128];
        std::snprintf(text, sizeof(text), kSizeError, width, height);
        KemraEngine::Debug::LogErrorMessage(covane::StringNew(text));
        return nullptr;
    }
    KemraEngine::Texture2D* result = KemraEngine::NewOf<KemraEngine::Texture2D>();
    result->ConstructWithFormat(width, height, source->get_format(), true);
    // The new texture's own pixel array serves as the buffer: it already has the right length, and
    // the loop overwrites every element.
    covane::Array* pixels = result->GetPixelsLevel(0);
    auto* colors = reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(pixels));
    const float sw = static_cast<float>(source->get_width());
    const float sh = static_cast<float>(source->get_height());
    // The source size cancels out, leaving a step of about 1/width. From 100 to 4 pixels it is
    // 0.01 * 25 = 0.25, so the columns sample at 0, 0.25, 0.5 and 0.75.
    const float fu = (1.0f / sw) * (sw / static_cast<float>(width));
    const float fv = (1.0f / sh) * (sh / static_cast<float>(height));
    const int32_t count = width * height;
    for (int32_t i = 0; i < count; ++i)
    {
        // The integer division has to happen before the cast to give a whole row. At width 4,
        // index 5 is row 1, column 1.
        const float row = static_cast<float>(i / width);
        const float column = std::fmod(static_cast<float>(i), static_cast<float>(width));
        colors[i] = source->GetPixelBilinear(fu * column, fv * row);
    }
    // The loop changed only the array; the colors reach the texture through this call and the
    // apply that follows.
    result->SetPixelsLevel(pixels, 0);
    result->ApplyAll();
    return result;
}

covane::CoroutineEnumerator* ScreenshotResampler::Capture()
{
    // Nothing to wait for: the routine ends on its first step.
    co_return;
}

// Dropping the file name as well makes the next PreparePath create new strings instead of reusing
// old references.
void ScreenshotResampler::ResetState()
{
    owner = nullptr;
    fileName = nullptr;
    filePath = nullptr;
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(ScreenshotResampler, owner, kFieldPublic),
    COVANE_STATIC_FIELD(ScreenshotResampler, fileName, kFieldPublic),
    COVANE_STATIC_FIELD(ScreenshotResampler, filePath, kFieldPublic),
};
// ResetState has no entry in this table, unlike the other static methods.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ScreenshotResampler, PreparePath, kStatic),
    COVANE_METHOD(ScreenshotResampler, Resample, kStatic),
    COVANE_METHOD(ScreenshotResampler, Capture, kStatic),
};
KEMRA_GAME_CLASS(ScreenshotResamplerClass, With(Game::DeclareGameClass("ScreenshotResampler",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(ScreenshotResampler)), kFields, kMethods))
}
