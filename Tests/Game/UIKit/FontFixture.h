#pragma once

#include "Game/UIKit/BitmapFontData.h"
#include "Game/UIKit/UIFont.h"

// The small font the layout tests print with: line height (charSize) 10 in
// a 64 x 64 texture; 'a', 'b', '[' and the space advance 6 and are 5 wide
// and 10 high, drawn at the pen (offsets 0). The whole set adds every other
// printable ASCII character with the same metrics (benchmarks, fuzzing).
namespace fontfixture
{
constexpr int32_t kCharSize = 10;
constexpr int32_t kAdvance = 6;
constexpr int32_t kGlyphWidth = 5;

inline BitmapGlyph* AddGlyph(BitmapFontData* data, int32_t code, int32_t x, int32_t y)
{
    BitmapGlyph* glyph = data->GetGlyph(code, true);
    glyph->x = x;
    glyph->y = y;
    glyph->width = kGlyphWidth;
    glyph->height = kCharSize;
    glyph->advance = kAdvance;
    return glyph;
}

inline BitmapFontData* MakeData(bool wholeSet = false)
{
    BitmapFontData* data = BitmapFontData::New();
    data->charSize = kCharSize;
    data->baseOffset = 8;
    data->texWidth = 64;
    data->texHeight = 64;
    const char16_t fixture[] = {u'a', u'b', u'[', u' '};
    int32_t slot = 0;
    for (char16_t code : fixture)
    {
        AddGlyph(data, code, (slot % 10) * 6, (slot / 10) * 10);
        ++slot;
    }
    if (wholeSet)
    {
        for (char16_t code = 32; code < 127; ++code)
        {
            if (data->GetGlyph(code, false) != nullptr)
                continue;
            AddGlyph(data, code, (slot % 10) * 6, (slot / 10) * 6);
            ++slot;
        }
    }
    return data;
}

// A font that is a plain script object (no game object), for programs
// that only lay text out.
inline UIFont* NewPlainFont(BitmapFontData* data)
{
    auto* font = static_cast<UIFont*>(covane::NewObject(covane::ClassFromFullName(UIFont::kScriptTypeName)));
    font->Construct();
    font->bmFont = data;
    return font;
}
}
