// Arbitrary bytes as a dynamic font's embedded file, or as a stored font read
// through the type-tree reader (any stored version, so the grid-font path of
// old data runs too), then awake and three glyph requests: no report.
#include <string>

#include "Tests/fuzz/TextFuzzSupport.h"

namespace
{
void RequestThree(Font& font, const uint8_t* data, size_t size)
{
    UTF16Char characters[3] = {'A', ' ', 0x4E2D};
    for (size_t i = 0; i < 3 && i < size; ++i)
        characters[i] = UTF16Char(data[i] | (data[size - 1 - i] << 8));
    for (int size = 0; size <= 16; size += 8)
        font.EnsureGlyphsInTexture(characters, 3, size, 1.0f, size % 3, {});
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    textfuzz::StartText();
    if (size < 2)
        return 0;
    Texture2D* texture = nullptr;
    Font* font = nullptr;
    if ((data[0] & 1) == 0)
    {
        font = textfuzz::NewDynamicFont(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
            1 + data[0] % 64, texture);
    }
    else
    {
        texture = Texture2D::CreateFromCode();
        font = textfuzz::NewFont();
        font->Reset();
        objectfuzz::ReadWithVersion(*font, 1 + (data[0] >> 1) % 4, data + 1, size - 1);
        font->GetTexturePtr() = PPtr<Texture>(texture);
        font->AwakeFromLoad(kDidLoadFromDisk);
    }
    RequestThree(*font, data, size);
    DeleteObject(font);
    DeleteObject(texture);
    return 0;
}
