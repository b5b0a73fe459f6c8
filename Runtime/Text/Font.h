#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/RichText.h"

class Material;
class Texture;
class Texture2D;

struct FT_FaceRec_;
struct GlyphRequest;

// FontStyle bits.
enum
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
};

// One glyph of a font: where it sits in the glyph texture, its quad relative
// to the pen and its advance. `size` and `style` say which request made it
// (0: the font's own size, normal style).
struct CharacterInfo
{
    uint32_t index = uint32_t(-1);
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int size = 0;
    int style = 0;
    int lastUsedFrame = 0;
    bool flipped = false;

    // Stored form, version 2: "index", "uv", "vert", "advance", "flipped",
    // alignment. Older data kept the advance as "width" and had it equal to
    // the quad's width.
    DECLARE_SERIALIZE(CharacterInfo)
};

// A family name and FontStyle bits; ordered by name byte-wise, then style.
struct FontNameKey
{
    std::string name;
    int style = 0;

    bool operator<(const FontNameKey& other) const
    {
        const int order = name.compare(other.name);
        return order != 0 ? order < 0 : style < other.style;
    }
};

typedef std::map<FontNameKey, FT_FaceRec_*> FontFaceMap;

// A font asset: a static font's glyph table prepared offline, or a dynamic
// font's embedded font file whose glyphs are rasterised on demand into an
// alpha texture that the font packs, grows and rebuilds itself.
// Thread safety: main thread.
class Font : public NamedObject
{
public:
    static constexpr int kClassID = 128;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Font"; }

    // m_ConvertCase values.
    enum
    {
        kDynamicFont = -2,
        kUpperCase = 1,
        kLowerCase = 2,
    };

    explicit Font(MemoryLabel label);
    ~Font() override;

    // The FreeType library and the stored-field rename; its clean-up.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    // Glyph queries. A size equal to the font's own becomes 0, sizes above
    // 500 count as 500; static fonts log an error for any size or style
    // override and answer with their own glyph.
    int GetCharacterIndex(int character) const;
    void GetCharacterInfo(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool GlyphIsInTexture(int character, int size, int style);
    float GetCharacterWidth(int character, int size = 0, int style = 0) const;
    // The index of the first character at which the running advance passes
    // `width`; the length when all fit, -1 at a zero-width character first.
    int GetCharacterCountThatFits(const UTF16String& text, float width, int size, int style);
    // The glyph texture's instance ID (or the default material's "_MainTex"), else 0.
    int32_t GetTexture() const;

    // The dynamic glyph texture.
    bool EnsureGlyphsInTexture(const UTF16Char* characters, int count, int size, float scale, int style,
        const std::vector<FormatChange>& changes);
    bool ResetGlyphTexture();
    bool PlaceGlyphInTexture(int character, int size, float scale, int style);
    void GrowTexture(int maxSize);
    // Tells the script side that the glyph rectangles changed.
    void InvokeTextureRebuilt();

    // Old grid fonts: appends X x Y equal cells of the texture (1..256 a
    // side, else an error and none) and marks the data as converted.
    bool AppendGridCells(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning);
    // Rebuilds the ASCII table and the sorted glyph set from m_CharacterRects.
    void StoreGlyphInfo();

    // Accessors the layout, the importer and tests use.
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    float GetTracking() const { return m_Tracking; }
    void SetTracking(float tracking) { m_Tracking = tracking; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }
    unsigned GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(unsigned style) { m_DefaultStyle = style; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetCharacterSpacing(int spacing) { m_CharacterSpacing = spacing; }
    void SetCharacterPadding(int padding) { m_CharacterPadding = padding; }
    dynamic_array<uint8_t>& GetFontData() { return m_FontData; }
    std::vector<std::string>& GetFontNames() { return m_FontNames; }
    std::vector<PPtr<Font>>& GetFallbackFonts() { return m_FallbackFonts; }
    std::vector<CharacterInfo>& GetCharacterRects() { return m_CharacterRects; }
    std::map<std::pair<uint16_t, uint16_t>, float>& GetKerningValues() { return m_KerningValues; }
    const std::map<std::pair<uint16_t, uint16_t>, float>& GetKerningValues() const { return m_KerningValues; }
    PPtr<Material>& GetDefaultMaterialPtr() { return m_DefaultMaterial; }
    PPtr<Texture>& GetTexturePtr() { return m_Texture; }
    FontFaceMap& GetFaces() { return m_Faces; }
    unsigned GetTextureWidth() const { return m_TexWidth; }
    unsigned GetTextureHeight() const { return m_TexHeight; }
    void SetTextureSize(unsigned width, unsigned height) { m_TexWidth = width; m_TexHeight = height; }
    unsigned GetTileSize() const { return m_TileSize; }
    unsigned GetTileIndex() const { return m_TileIndex; }
    // The glyph that answers a request for `character` (normalised as above), or null.
    const CharacterInfo* FindGlyph(int character, int size, int style) const;

private:
    struct TileRect
    {
        int x, y, width, height;
    };
    struct FreePositionOrder
    {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const
        {
            const int sumA = a.first + a.second;
            const int sumB = b.first + b.second;
            return sumA != sumB ? sumA < sumB : a.first < b.first;
        }
    };
    typedef std::set<std::pair<int, int>, FreePositionOrder> FreePositions;

    template<class TransferFunction>
    void TransferOldGridFont(TransferFunction& transfer);
    // The normalised size, and false (with the error) for an override on a static font.
    void NormaliseRequest(int& size, int& style) const;
    CharacterInfo* FindGlyphMutable(int index, int size, int style);
    CharacterInfo* FindInGlyphSet(int index, int size, int style);
    void InsertGlyph(const CharacterInfo& glyph);
    Texture2D* GetGlyphTexture() const;
    bool ClearGlyphTexture(Texture2D& texture);
    void ResetPackingState();
    unsigned TileEdgeFor(int64_t extent) const;
    // A character's index past the stored ASCII start, and back, wrapping as
    // 32-bit arithmetic does: the stored start may be any int.
    int IndexFromAsciiStart(int character) const { return int(uint32_t(character) - uint32_t(m_AsciiStartOffset)); }
    int CharacterFromIndex(uint32_t index) const { return int(index + uint32_t(m_AsciiStartOffset)); }
    bool IsTileAreaFree(int x, int y, int width, int height) const;
    bool FindTilePosition(int width, int height, int& x, int& y);
    void UploadGlyph(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height);
    bool AddMissingGlyphs(const GlyphRequest& request, float scale, int& maxSize, bool& added);
    void CloseFaces();

    float m_LineSpacing;
    int m_FontSize;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    std::map<std::pair<uint16_t, uint16_t>, float> m_KerningValues;
    float m_Tracking;
    int m_CharacterSpacing;
    int m_CharacterPadding;
    int m_AsciiStartOffset;
    int m_ConvertCase;
    float m_PixelScale;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_GlyphSet;
    std::vector<CharacterInfo> m_AsciiTable;
    dynamic_array<uint8_t> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    std::vector<TileRect> m_UsedRects;
    FreePositions m_FreePositions;
    FreePositions::iterator m_SearchPosition;
    unsigned m_TexWidth;
    unsigned m_TexHeight;
    unsigned m_TileSize;
    unsigned m_TileIndex;
    unsigned m_DefaultStyle;
    float m_Ascent;
    int m_FontRenderingMode;
    FontFaceMap m_Faces;
};

// Resets every live font's glyph texture, then has every text laid out again.
void RebuildEveryFontTexture();
// Flushes the text mesh cache so that texts pick up new glyph rectangles.
void RefreshTextAfterFontChange();
