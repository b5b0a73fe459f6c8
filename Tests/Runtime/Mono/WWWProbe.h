#pragma once

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" whose Start coroutine waits on two
// web requests under its field `url` (a base URL without a closing slash):
// kPicturePath, a PNG of kWidth × kHeight pixels whose response carries the
// header "A" twice, then kTextPath, text in the charset its content type
// names. It logs "WWWProbe: <w> x <h>, <n> of 6 pixels as served, header
// A=<value>, text <text>", or what went wrong.
namespace kemratests
{
struct WWWProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.WWWProbe";
    static constexpr int kWidth = 3;
    static constexpr int kHeight = 2;
    static constexpr const char* kPicturePath = "/pixels.png";
    static constexpr const char* kTextPath = "/text";

    // The 8-bit value of channel 0-3 (R, G, B, A) of texture pixel (x, y),
    // y counted from the texture's first stored row (the picture's bottom).
    static constexpr int PixelValue(int x, int y, int channel)
    {
        return channel == 3 ? 255 : (40 * x + 100 * y + 70 * channel + 9) % 256;
    }

    covane::String* url = nullptr;

    covane::CoroutineEnumerator* Start();
};
}
