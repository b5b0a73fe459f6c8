/*
 * Loads a font's stored data, converts older formats and answers glyph lookups by character, size
 * and style. AwakeFromLoad finishes any grid conversion, fills the lookup tables from
 * m_CharacterRects and, for a dynamic font, loads the faces and resets the glyph texture. A query
 * normalises size and style, maps the character to an index, then looks in a direct table for low
 * indexes at default size and style, or in a sorted vector for the rest. Scripting and platform
 * code is reached through two replaceable hook tables shared by all fonts.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextPlatformHooks.h"
#include "Runtime/Text/TextScriptingHooks.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
constexpr int kMaxFontSize = 500;
constexpr int kAsciiTableSize = 256;
// Old grid fonts ask for at most this many cells a side.
constexpr int kMaxGridCells = 256;

const TextScriptingHooks kNoScriptingHooks = {nullptr};
const TextPlatformHooks kNoPlatformHooks = {nullptr};
const TextScriptingHooks* s_ScriptingHooks = &kNoScriptingHooks;
const TextPlatformHooks* s_PlatformHooks = &kNoPlatformHooks;

// Sort order of m_GlyphSet: index, then size, then style. Glyphs that tie on all three count as
// the same one, and the binary searches below depend on this order.
bool GlyphOrder(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

// The index is unsigned so that a negative one becomes a huge value and fails the test.
bool InAsciiTable(uint32_t index, int size, int style)
{
    return index < uint32_t(kAsciiTableSize) && size == 0 && style == 0;
}
}

void SetTextScriptingHooks(const TextScriptingHooks* hooks)
{
    // Only the pointer is kept, so the table must outlive its use; null brings back the empty
    // table.
    s_ScriptingHooks = hooks != nullptr ? hooks : &kNoScriptingHooks;
}

const TextScriptingHooks& GetTextScriptingHooks()
{
    return *s_ScriptingHooks;
}

void SetTextPlatformHooks(const TextPlatformHooks* hooks)
{
    s_PlatformHooks = hooks != nullptr ? hooks : &kNoPlatformHooks;
}

const TextPlatformHooks& GetTextPlatformHooks()
{
    return *s_PlatformHooks;
}

// The built-in "Arial.ttf", fetched on the first need and kept for the run.
Font* GetDefaultFont()
{
    static PPtr<Font> s_Default;
    if (s_Default.GetInstanceID() == 0)
        s_Default = static_cast<Font*>(GetBuiltinResourceManager().GetResource(Font::kClassID, "Arial.ttf"));
    return s_Default.Dereference();
}

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if (transfer.IsOldVersion(1))
        advance = vert.width;
}

Font::Font(MemoryLabel label)
    : NamedObject(label), m_LineSpacing(0.1f), m_FontSize(0), m_Tracking(1.0f), m_CharacterSpacing(1),
      m_CharacterPadding(0), m_AsciiStartOffset(0), m_ConvertCase(0), m_PixelScale(0.1f), m_FontData(kMemFont),
      m_TexWidth(256), m_TexHeight(256), m_TileSize(1), m_TileIndex(0), m_DefaultStyle(0), m_Ascent(0.0f),
      m_FontRenderingMode(0)
{
    // FindGlyphMutable indexes this table directly, so it has its full 256 entries from
    // construction on.
    m_AsciiTable.resize(kAsciiTableSize);
    ResetPackingState();
}

Font::~Font()
{
    CloseFaces();
}

void Font::CloseFaces()
{
    // The map holds plain face pointers, so each is closed by hand; clearing afterwards makes a
    // second call do nothing.
    for (auto& entry : m_Faces)
        CloseFontFace(entry.second);
    m_Faces.clear();
}

void Font::InitializeClass()
{
    InitializeFontClass();
}

void Font::CleanupClass()
{
    CleanupFontClass();
}

void Font::Reset()
{
    Super::Reset();
    m_Tracking = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
}

// Version 3 and older stored grid fonts: X x Y equal cells over the texture.
template<class TransferFunction>
void Font::TransferOldGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int countX = 0;
    int countY = 0;
    std::vector<std::pair<int, float>> perCharacterKerning;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    AppendGridCells(countX, countY, perCharacterKerning);
}

bool Font::AppendGridCells(int countX, int countY, const std::vector<std::pair<int, float>>& perCharacterKerning)
{
    // A rejected grid leaves the glyph list and the pixel scale as they were. The bounds also keep
    // the cell count at 65536 or less.
    if (countX < 1 || countY < 1 || countX > kMaxGridCells || countY > kMaxGridCells)
    {
        LogError(FormatString("Font '%s' has an invalid grid of %d x %d cells.", GetName(), countX, countY));
        return false;
    }
    // The negative sign marks unconverted grid data. Finishing needs the texture width, so
    // AwakeFromLoad does that and leaves a positive scale.
    m_PixelScale = -float(countX);
    const float cellWidth = 1.0f / float(countX);
    const float cellHeight = 1.0f / float(countY);
    for (int i = 0; i < countX * countY; ++i)
    {
        CharacterInfo cell;
        cell.index = uint32_t(i);
        const int column = i % countX;
        const int row = i / countX;
        // Row 0 takes the highest v. In a 16 x 16 grid, cell 17 is column 1, row 1, at u 0.0625
        // and v 1 - 0.0625 - 0.0625 = 0.875.
        cell.uv = Rectf(float(column) * cellWidth, 1.0f - float(row) * cellHeight - cellHeight, cellWidth, cellHeight);
        cell.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        cell.advance = 1.0f;
        // Each pair holds a character and its advance in cells. With an ASCII start offset of 32,
        // character 65 sets cell 33; a later pair for the same character wins.
        for (const std::pair<int, float>& kerning : perCharacterKerning)
            if (IndexFromAsciiStart(kerning.first) == i)
                cell.advance = kerning.second;
        m_CharacterRects.push_back(cell);
    }
    return true;
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    // Must be read before the glyph table: IsDynamic below tests this value to decide whether the
    // table is kept.
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font's glyphs are made at run time: it stores none and
    // ignores any it finds.
    if (IsDynamic())
    {
        std::vector<CharacterInfo> discarded;
        transfer.Transfer(discarded, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_KerningValues, "m_KerningValues");
    if (transfer.IsOldVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PixelScale, "m_PixelScale");
    transfer.Align();
    // Comes after m_CharacterRects and m_PixelScale are read, because the grid cells are appended
    // to the one and the other is overwritten with the conversion mark.
    if (transfer.IsVersionSmallerOrEqual(3))
        TransferOldGridFont(transfer);
    transfer.Transfer(m_FontData, "m_FontData");
    transfer.Align();
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    // Stored as a float: one beyond an int's range (or NaN) is damaged data.
    m_FontSize = std::isfinite(fontSize) && std::fabs(fontSize) < 2147483520.0f ? int(fontSize) : 0;
    transfer.Transfer(m_Ascent, "m_Ascent");
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(m_FontNames, "m_FontNames");
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts");
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Font)

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Turns grid units into pixels. With 16 columns on a 256 pixel wide texture the scale becomes
    // 16 / 256 = 0.0625, so a quad width and an advance of 1 both become 16. The scale is positive
    // afterwards, so a second awake does not convert again; without a usable texture it is 1 and
    // sizes stay as they are.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = m_Texture.Dereference();
        m_PixelScale = texture != nullptr && texture->GetDataWidth() > 0
            ? -m_PixelScale / float(texture->GetDataWidth())
            : 1.0f;
        for (CharacterInfo& glyph : m_CharacterRects)
        {
            glyph.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            glyph.advance /= m_PixelScale;
        }
        m_LineSpacing /= m_PixelScale;
    }
    // The lookup tables hold copies of the glyphs, so they are filled after the conversion above.
    StoreGlyphInfo();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            LogError("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        LoadFontFaces(*this);
        ResetGlyphTexture();
        if (mode == kDefaultAwakeFromLoad || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((mode & 1) == 0)
        RefreshTextAfterFontChange();
}

void Font::StoreGlyphInfo()
{
    m_AsciiTable.assign(kAsciiTableSize, CharacterInfo());
    m_GlyphSet.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        // A glyph whose index was never set takes its position in the list.
        if (m_CharacterRects[i].index == uint32_t(-1))
            m_CharacterRects[i].index = uint32_t(i);
        InsertGlyph(m_CharacterRects[i]);
    }
}

// Duplicates are settled by destination: in the ASCII table the last glyph replaces the earlier
// one, in the sorted vector the first stays. Inserting can move the vector's elements, so glyph
// pointers obtained earlier must not be used afterwards.
void Font::InsertGlyph(const CharacterInfo& glyph)
{
    if (InAsciiTable(glyph.index, glyph.size, glyph.style))
    {
        m_AsciiTable[glyph.index] = glyph;
        return;
    }
    auto at = std::lower_bound(m_GlyphSet.begin(), m_GlyphSet.end(), glyph, GlyphOrder);
    if (at == m_GlyphSet.end() || GlyphOrder(glyph, *at))
        m_GlyphSet.insert(at, glyph);
}

int Font::GetCharacterIndex(int character) const
{
    // Case conversion covers only ASCII letters: 'a' (97) becomes 'A' (65). Both modes then keep
    // the low byte as a signed value, so 233 becomes -23; other modes, dynamic fonts included,
    // keep the whole character.
    if (m_ConvertCase == kUpperCase || m_ConvertCase == kLowerCase)
    {
        if (m_ConvertCase == kUpperCase && character >= 'a' && character <= 'z')
            character -= 32;
        else if (m_ConvertCase == kLowerCase && character >= 'A' && character <= 'Z')
            character += 32;
        character = int(int8_t(uint8_t(character & 0xFF)));
    }
    return IndexFromAsciiStart(character);
}

void Font::NormaliseRequest(int& size, int& style) const
{
    // Runs before the static font check, so asking a static font for its own size is no override.
    if (size == m_FontSize)
        size = 0;
    if (size > kMaxFontSize)
        size = kMaxFontSize;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        LogError("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

CharacterInfo* Font::FindInGlyphSet(int index, int size, int style)
{
    CharacterInfo key;
    key.index = uint32_t(index);
    key.size = size;
    key.style = style;
    auto at = std::lower_bound(m_GlyphSet.begin(), m_GlyphSet.end(), key, GlyphOrder);
    // lower_bound gives the first entry not ordered before the key, which may be a different
    // glyph; the second comparison rejects it.
    if (at == m_GlyphSet.end() || GlyphOrder(key, *at))
        return nullptr;
    return &*at;
}

CharacterInfo* Font::FindGlyphMutable(int index, int size, int style)
{
    // The ASCII slot is returned even when no glyph was stored in it; such an entry has an advance
    // of 0.
    if (InAsciiTable(uint32_t(index), size, style))
        return &m_AsciiTable[size_t(index)];
    return FindInGlyphSet(index, size, style);
}

const CharacterInfo* Font::FindGlyph(int character, int size, int style) const
{
    NormaliseRequest(size, style);
    return const_cast<Font*>(this)->FindGlyphMutable(GetCharacterIndex(character), size, style);
}

void Font::GetCharacterInfo(int character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const CharacterInfo* glyph = FindGlyph(character, size, style);
    vert = glyph != nullptr ? glyph->vert : Rectf();
    uv = glyph != nullptr ? glyph->uv : Rectf();
    flipped = glyph != nullptr && glyph->flipped;
}

// Besides answering, records the current frame as the glyph's last use. An ASCII slot counts as
// filled only if its advance is not 0, since empty slots exist too.
bool Font::GlyphIsInTexture(int character, int size, int style)
{
    NormaliseRequest(size, style);
    const int index = GetCharacterIndex(character);
    const int frame = GetTimeSource().GetFrameCount();
    if (InAsciiTable(uint32_t(index), size, style) && m_AsciiTable[size_t(index)].advance != 0.0f)
    {
        m_AsciiTable[size_t(index)].lastUsedFrame = frame;
        return true;
    }
    CharacterInfo* glyph = FindInGlyphSet(index, size, style);
    if (glyph == nullptr)
        return false;
    glyph->lastUsedFrame = frame;
    return true;
}

float Font::GetCharacterWidth(int character, int size, int style) const
{
    const CharacterInfo* glyph = FindGlyph(character, size, style);
    return glyph != nullptr ? glyph->advance * m_Tracking : 0.0f;
}

int Font::GetCharacterCountThatFits(const UTF16String& text, float width, int size, int style)
{
    const int length = int(text.length());
    if (length == 0)
        return 0;
    EnsureGlyphsInTexture(text.data(), length, m_FontSize, 1.0f, 0, std::vector<FormatChange>());
    float sum = 0.0f;
    // With a width of 12 and advances of 5 the sum runs 5, 10, 15 and the result is 2. A sum equal
    // to the width still fits.
    for (int i = 0; i < length; ++i)
    {
        const float advance = GetCharacterWidth(text.data()[i], size, style);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return length;
}

int32_t Font::GetTexture() const
{
    if (Texture* texture = m_Texture.Dereference())
        return texture->GetInstanceID();
    if (Material* material = m_DefaultMaterial.Dereference())
    {
        static const int s_MainTex = FastPropertyName::IDFromName("_MainTex");
        if (Texture* texture = material->GetTexture(s_MainTex))
            return texture->GetInstanceID();
    }
    return 0;
}

void Font::InvokeTextureRebuilt()
{
    if (GetTextScriptingHooks().invokeTextureRebuilt != nullptr)
        GetTextScriptingHooks().invokeTextureRebuilt(*this);
}

void RefreshTextAfterFontChange()
{
    TextMeshGenerator::Flush();
}

void RebuildEveryFontTexture()
{
    ObjectArray fonts;
    Object::FindObjectsOfClass(Font::kClassID, fonts, false);
    // One flush after the loop serves all fonts, and comes late enough that no cached text mesh
    // outlives the reset of its font.
    for (Object* object : fonts)
        static_cast<Font*>(object)->ResetGlyphTexture();
    RefreshTextAfterFontChange();
}
