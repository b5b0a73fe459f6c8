#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "Game/UIKit/BitmapFontData.h"
#include "Game/UIKit/BufferList.h"
#include "Game/UIKit/UIAtlas.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// The bitmap font every label prints through: it measures texts, breaks
// them into lines that fit a width, and turns them into quads. Printed
// positions and sizes are in font-size units (pixels / `size`), so a line
// is one unit high plus its spacing. Like an atlas, a font can hand every
// answer to a replacement; the answers come from the last font of that chain.
struct UIFont : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIFont";

    enum Alignment : int32_t
    {
        Left = 0,
        Center = 1,
        Right = 2,
    };
    enum SymbolStyle : int32_t
    {
        None = 0,
        Uncolored = 1,
        Colored = 2,
    };

    struct ColorList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Color>";
    };

    KemraEngine::Ref<KemraEngine::Material> material;
    KemraEngine::Rect uvRect;
    BitmapFontData* bmFont;
    int32_t horizontalSpacing;
    int32_t verticalSpacing;
    KemraEngine::Ref<UIAtlas> atlas;
    KemraEngine::Ref<UIFont> replacement;
    UIAtlas::SpriteEntry* sprite;
    bool spriteSet;
    ColorList* colors;
    // The resource path of the glyph table (a text asset of the font maker's
    // JSON) that fills an empty `bmFont` the first time the font is asked;
    // how a font stored in a prefab gets its glyphs.
    covane::String* glyphTablePath;
    bool glyphTableRead;

    void Construct();

    // The last font of the replacement chain. A chain that comes back to a
    // font already passed (possible in loaded data) ends there, logged once.
    UIFont* Effective();

    BitmapFontData* GetBmFont() { return Effective()->bmFont; }
    void SetBmFont(BitmapFontData* value) { Effective()->bmFont = value; }
    int32_t GetTexWidth();
    int32_t GetTexHeight();
    int32_t GetSize();
    UIAtlas* GetAtlas() { return Effective()->atlas.Get(); }
    void SetAtlas(UIAtlas* value);
    KemraEngine::Material* GetMaterial();
    void SetMaterial(KemraEngine::Material* value);
    KemraEngine::Texture2D* GetTexture();
    KemraEngine::Rect GetUvRect();
    void SetUvRect(KemraEngine::Rect value);
    covane::String* GetSpriteName();
    void SetSpriteName(covane::String* value);
    int32_t GetHorizontalSpacing() { return Effective()->horizontalSpacing; }
    void SetHorizontalSpacing(int32_t value);
    int32_t GetVerticalSpacing() { return Effective()->verticalSpacing; }
    void SetVerticalSpacing(int32_t value);
    UIAtlas::SpriteEntry* GetSprite();
    UIFont* GetReplacement() { return replacement.Get(); }
    // Refuses (logged, nothing changes) a replacement whose chain reaches
    // this font, other than the direct back reference, which is dropped.
    void SetReplacement(UIFont* value);

    bool References(UIFont* font);
    static bool CheckIfRelated(UIFont* a, UIFont* b);
    void MarkAsDirty();

    KemraEngine::Vector2 CalculatePrintedSize(covane::String* text, bool encoding, int32_t symbolStyle);
    covane::String* WrapText(covane::String* text, float maxWidth, int32_t maxLineCount, bool encoding,
        int32_t symbolStyle);
    covane::String* WrapTextEncoded(covane::String* text, float maxWidth, int32_t maxLineCount, bool encoding)
    {
        return WrapText(text, maxWidth, maxLineCount, encoding, None);
    }
    covane::String* WrapTextPlain(covane::String* text, float maxWidth, int32_t maxLineCount)
    {
        return WrapText(text, maxWidth, maxLineCount, false, None);
    }
    void Print(covane::String* text, KemraEngine::Color color, BufferList<KemraEngine::Vector3>* verts,
        BufferList<KemraEngine::Vector2>* uvs, BufferList<KemraEngine::Color>* cols, bool encoding, int32_t symbolStyle,
        int32_t alignment, int32_t lineWidth);
    void Align(BufferList<KemraEngine::Vector3>* verts, int32_t first, int32_t alignment, int32_t lineEndX,
        int32_t lineWidth);
    // A trailing space becomes the line break; otherwise one is appended.
    static void EndLine(std::u16string& builder);

private:
    // Reads `glyphTablePath` into `bmFont` once, when the data has no glyphs.
    void ReadStoredGlyphTable();
    // The same answers from this very font, without walking the chain.
    UIAtlas::SpriteEntry* OwnSprite();
    KemraEngine::Rect OwnUvRect();
    void TrimGlyphs();
    static void AlignBy(BufferList<KemraEngine::Vector3>* verts, int32_t first, int32_t alignment, int32_t lineEndX,
        int32_t lineWidth, int32_t size);
};
