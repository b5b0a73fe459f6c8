// Arbitrary UTF-16 with rich-text tags through the text mesh generator, with
// any wrap width, alignment, anchor and size, on a dynamic bitmap font and
// on a static font with kerning: no report, and every cursor position the
// generator answers is finite.
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/fuzz/TextFuzzSupport.h"

namespace
{
// Both fonts are made on the first run and kept, so later inputs share them and pay no set-up
// cost.
Font* g_Dynamic = nullptr;
Font* g_Static = nullptr;

Font* MakeStaticFont()
{
    Font* font = textfuzz::NewFont();
    font->Reset();
    font->SetFontSize(10);
    font->SetLineSpacing(12.0f);
    font->SetAscent(8.0f);
    // Printable ASCII gets advances from 1 to 7, so neighbouring glyphs differ in width: 'A' is
    // 65, and 65 % 7 + 1 gives 3.
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo glyph;
        glyph.index = uint32_t(c);
        glyph.advance = float(c % 7 + 1);
        glyph.vert = Rectf(0.0f, 8.0f, float(c % 7 + 1), -8.0f);
        font->GetCharacterRects().push_back(glyph);
    }
    font->GetKerningValues()[std::make_pair(uint16_t('A'), uint16_t('V'))] = -2.0f;
    font->GetKerningValues()[std::make_pair(uint16_t('T'), uint16_t('o'))] = 1.5f;
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    return font;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    textfuzz::StartText();
    if (g_Dynamic == nullptr)
    {
        Texture2D* texture = nullptr;
        g_Dynamic = textfuzz::NewDynamicFont(textfuzz::kFixtureBDF, 8, texture);
        g_Static = MakeStaticFont();
    }
    // Four bytes hold the settings, and the text starts at the fifth.
    if (size < 4)
        return 0;
    TextMeshSettings settings;
    settings.font = (data[0] & 1) != 0 ? g_Static : g_Dynamic;
    settings.richText = (data[0] & 2) != 0;
    settings.pixelCorrect = (data[0] & 4) != 0;
    // Bits 3 to 7 give 0 to 31, folded to 0 to 9.
    settings.anchor = (data[0] >> 3) % 10;
    settings.alignment = data[1] % 5;
    // The range is -4 to 59, so zero and negative widths are tried too: a byte of 2 gives -2.
    settings.wordWrapWidth = float(data[2] % 64) - 4.0f;
    // This byte also sets the line spacing below: 0x80 is 128, and 128 % 3 is 2, so the size is
    // 128 with spacing 0.
    settings.fontSize = data[3] % 3 == 0 ? 0 : data[3];
    settings.tabSize = float(data[1] >> 4);
    settings.lineSpacing = (data[3] & 0x80) != 0 ? 0.0f : 1.0f;
    // An odd last byte is dropped. The copy gives the units the alignment that raw input lacks.
    const size_t units = (size - 4) / 2;
    std::vector<UTF16Char> text(units);
    std::memcpy(text.data(), data + 4, units * 2);
    UTF16String string;
    string.Borrow(text.data(), text.size());
    TextMeshGenerator* generator = TextMeshGenerator::Get(string, settings);
    const Rectf rect(3.0f, 5.0f, 100.0f, 40.0f);
    // The indices run one step beyond both ends of the text: three units are asked for -1 to 4.
    for (int index = -1; index <= int(units) + 1; ++index)
    {
        const Vector2f cursor = generator->GetCursorPosition(rect, index);
        if (!std::isfinite(cursor.x) || !std::isfinite(cursor.y))
            __builtin_trap();
    }
    const int hit = generator->GetCursorIndex(rect, Vector2f(float(data[2]), float(data[3])));
    if (hit < 0 || hit > int(units) + 1)
        __builtin_trap();
    TextMeshGenerator::Flush();
    return 0;
}
