#pragma once

#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/UTF16String.h"

// One parsed rich-text tag: where it stands in the text, what it changes.
struct FormatChange
{
    // Tag bits.
    enum
    {
        kBold = 1,
        kItalic = 2,
        kColor = 4,
        kSize = 8,
        kMaterial = 16,
        kQuad = 32,
        kClosing = 0x8000,
    };

    int position = 0;
    int length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    int tag = 0;
};

// The format in force at a point of the text.
struct TextFormat
{
    int style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int size = 0;
    int material = 0;
};

// The tags of `text` in order. Unbalanced or mismatched tags drop every
// record, so the text is shown as it stands.
std::vector<FormatChange> ParseRichText(const UTF16String& text);
// A closing change pops the top format; an opening one pushes a copy of the
// top with the change applied.
void PushFormat(std::vector<TextFormat>& stack, const FormatChange& change);
