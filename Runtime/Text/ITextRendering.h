#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Text/TextClasses.h"

class Mesh;
class Texture;
class TextMeshGenerator;
class UTF16String;

namespace TextRendering
{
// What core code and the GUI ask of the text-rendering module. Published with
// SetITextRendering when the module is created.
class ITextRendering
{
public:
    virtual ~ITextRendering() {}

    // The cached generator for a text laid out with these settings (made when
    // there is none). `anchor` 0-8 (9: any), `alignment` 0-2 (3: from the anchor).
    virtual TextMeshGenerator* GetGenerator(const UTF16String& text, Font* font, int anchor, int alignment,
        float wordWrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
        float pixelsPerPoint, int fontSize, int fontStyle) = 0;
    // Where the cursor stands before character `index` of the generator's
    // text drawn in `rect`.
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) = 0;
    // The character index nearest to `point` in the generator's text drawn in `rect`.
    virtual int GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) = 0;
    // Drops every cached generator.
    virtual void FlushGenerators() = 0;
    // How many characters of `text` fit into `width` with this font, size and style.
    virtual int GetCharacterCountThatFits(Font* font, const UTF16String& text, float width, int fontSize,
        int fontStyle) = 0;

    // What the GUI draws with: the font's glyph texture (null without one),
    // where a generator's origin goes inside a rectangle, and the
    // generator's mesh and bounds.
    virtual Texture* GetFontTexture(Font& font) = 0;
    virtual Vector2f GetTextOffset(TextMeshGenerator& generator, const Rectf& rect) = 0;
    virtual Mesh* GetGeneratorMesh(TextMeshGenerator& generator) = 0;
    virtual Rectf GetGeneratorBounds(TextMeshGenerator& generator) = 0;
    // The font's own size and line spacing (what the GUI measures lines by).
    virtual int GetFontSize(Font& font) = 0;
    virtual float GetFontLineSpacing(Font& font) = 0;
};
}
