#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that, at its Start, makes a 4 × 4
// RGBA32 texture, fills it with one SetPixels call (pixel (x, y) gets
// PixelValue(x, y, channel) / 255 in each channel), encodes it to PNG and
// writes the bytes to "probe-pixels.png" in the persistent data folder. It
// logs "TexturePngProbe: wrote <n> bytes" or what went wrong. The script
// reaches the texture natives by their keys, as the engine's script members do.
namespace kemratests
{
struct TexturePngProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.TexturePngProbe";
    static constexpr int kSide = 4;
    static constexpr const char* kFileName = "probe-pixels.png";

    // The 8-bit value the probe gives channel 0-3 (R, G, B, A) of pixel (x, y):
    // every pixel differs in every channel from its row and column neighbours.
    static constexpr int PixelValue(int x, int y, int channel)
    {
        return channel == 0 ? 17 * x + 60 * y + 5
            : channel == 1  ? 250 - 16 * (4 * y + x)
            : channel == 2  ? (37 * (4 * y + x) + 11) % 256
                            : 255 - 9 * (x + 4 * y);
    }

    void Start();
};
}
