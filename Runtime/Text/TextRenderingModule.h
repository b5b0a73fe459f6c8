#pragma once

#include "Runtime/Text/ITextRendering.h"

// The text-rendering module: its interface object over the text-mesh
// generator cache, and its part in start-up and shutdown.
class TextRenderingModule : public TextRendering::ITextRendering
{
public:
    TextMeshGenerator* GetGenerator(const UTF16String& text, Font* font, int anchor, int alignment, float wordWrapWidth,
        float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, float pixelsPerPoint,
        int fontSize, int fontStyle) override;
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) override;
    int GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override;
    void FlushGenerators() override;
    int GetCharacterCountThatFits(Font* font, const UTF16String& text, float width, int fontSize,
        int fontStyle) override;
    Texture* GetFontTexture(Font& font) override;
    Vector2f GetTextOffset(TextMeshGenerator& generator, const Rectf& rect) override;
    Mesh* GetGeneratorMesh(TextMeshGenerator& generator) override;
    Rectf GetGeneratorBounds(TextMeshGenerator& generator) override;
    int GetFontSize(Font& font) override;
    float GetFontLineSpacing(Font& font) override;
};

// The module's create function: makes the interface object (label Font),
// publishes it with SetITextRendering, installs the generator cache's
// garbage collection as the player loop's text-mesh hook, adds the cache's
// flush to the unloadUnusedAssets list and joins the device's two resource
// lists (font textures rebuilt after a reset, the cache flushed before a
// clean-up).
void RegisterTextRenderingModule();
// The module's destroy function: frees the object, publishes null and
// flushes the generator cache.
void UnregisterTextRenderingModule();
// The module's registration in the generated module list.
void RegisterModule_TextRendering();
