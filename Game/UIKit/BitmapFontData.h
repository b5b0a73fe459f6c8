#pragma once

#include <string>

#include "Game/GameAssembly.h"

// One character of a bitmap font: its rectangle in the font texture (pixels,
// y down from the top edge), where that rectangle is drawn relative to the
// pen, the pen advance, the texture channel it is stored in, and the
// kerning after particular previous characters.
struct BitmapGlyph : covane::Object
{
    static constexpr const char* kScriptTypeName = "BitmapGlyph";

    struct KerningPair
    {
        static constexpr const char* kScriptTypeName = "BitmapGlyph/KerningPair";
        int32_t previousChar;
        int32_t amount;
    };
    struct KerningList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<BitmapGlyph/KerningPair>";
    };

    int32_t index;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t offsetX;
    int32_t offsetY;
    int32_t advance;
    int32_t channel;
    KerningList* kerning;

    static BitmapGlyph* New(int32_t code);
    void Construct() {}
    // The first pair's amount for the previous character, 0 without one.
    int32_t GetKerning(int32_t previous);
    void SetKerning(int32_t previous, int32_t amount);
    // Clips the rectangle to the given one, keeping the image where it was drawn.
    void Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
};

// A character sequence drawn as a small picture of the font texture.
struct BitmapSymbol : covane::Object
{
    static constexpr const char* kScriptTypeName = "BitmapSymbol";

    covane::String* sequence;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t length;

    static BitmapSymbol* New(covane::String* sequence);
    void Construct() {}
    int32_t GetLength();
};

// The stored description of a bitmap font, turned into a lookup table on
// the first glyph asked for. Measures are texture pixels of the font image.
struct BitmapFontData : covane::Object
{
    static constexpr const char* kScriptTypeName = "BitmapFontData";

    struct GlyphList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<BitmapGlyph>";
    };
    struct SymbolList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<BitmapSymbol>";
    };
    struct GlyphTable : covane::DictionaryObject
    {
        static constexpr const char* kScriptTypeName =
            "System.Collections.Generic.Dictionary`2<System.Int32,BitmapGlyph>";
    };

    covane::Array* legacyGlyphs;  // BitmapGlyph[], entries may be null
    int32_t charSize;
    int32_t baseOffset;
    int32_t texWidth;
    int32_t texHeight;
    covane::String* spriteName;
    GlyphList* savedGlyphs;
    SymbolList* symbols;
    GlyphTable* glyphTable;
    // Int32[]: an open-addressed index over the table (entry + 1 per slot,
    // 0 free), since the runtime's dictionary finds keys by a scan and
    // printing looks a glyph up per character.
    covane::Array* glyphSlots;
    int32_t indexedCount;  // table entries the index holds

    static BitmapFontData* New();
    void Construct();

    bool get_isValid();
    bool LegacyCheck();
    int32_t get_glyphCount();
    BitmapGlyph* GetGlyph(int32_t code, bool create);
    BitmapGlyph* GetGlyphOnly(int32_t code) { return GetGlyph(code, false); }
    BitmapSymbol* GetSymbol(covane::String* sequence, bool create);
    BitmapSymbol* MatchSymbol(covane::String* text, int32_t offset, int32_t textLength);
    // The same over characters already at hand (the printing loops).
    BitmapSymbol* MatchSymbolAt(const char16_t* text, int32_t offset, int32_t textLength);
    void Clear();
    void Trim(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
    static int32_t GetCollectionSize(int32_t count);

    int32_t SymbolCount() const { return symbols != nullptr ? symbols->_size : 0; }
    BitmapSymbol* SymbolAt(int32_t i);
    int32_t SavedCount() const { return savedGlyphs != nullptr ? savedGlyphs->_size : 0; }
    BitmapGlyph* SavedAt(int32_t i);

    // Fills the data from the font maker's glyph table (JSON text). Refused
    // input logs one error naming what is wrong and leaves the data empty.
    bool ReadGlyphTable(const std::string& json);
    bool LoadGlyphTable(covane::String* json);

private:
    void AddToTable(BitmapGlyph* glyph);
    void IndexSlots();
    BitmapGlyph* FindInTable(int32_t code);
};
