// A dynamic font's glyph texture: square tiles packed with glyphs as texts
// ask for them, grown and rebuilt when no tile is left.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichText.h"

namespace
{
constexpr unsigned kMaxGlyphTextureSize = 4096;
constexpr int kMaxFontSize = 500;
// Clear buffers up to this size live on the stack.
constexpr size_t kStackClearBytes = 2048;
// The share of all glyphs that the glyphs of this frame may reach before a
// rebuild grows the texture instead of only dropping unused glyphs.
constexpr float kGrowShare = 0.8f;

int s_RebuildDepth = 0;

bool RecreatesGlyphTexture(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererMetal || IsGfxRendererOpenGL(renderer);
}

bool UpdatesThroughImage()
{
    return GetGraphicsCaps().fontTextureThroughTextureObject;
}

int SamplingColorSpace(const Texture2D& texture)
{
    return GetActiveColorSpace() == kLinearColorSpace ? texture.GetStoredColorSpace() : 0;
}

// Copies `width` x `height` bytes into the texture's CPU image at (x, y).
void BlitIntoImage(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height)
{
    uint8_t* image = texture.GetRawImageData();
    const int imageWidth = texture.GetDataWidth();
    const int imageHeight = texture.GetDataHeight();
    if (image == nullptr)
        return;
    for (int row = 0; row < height; ++row)
    {
        if (y + row < 0 || y + row >= imageHeight)
            continue;
        const int from = std::max(0, -x);
        const int to = std::min(width, imageWidth - x);
        if (to > from)
            std::memcpy(image + size_t(y + row) * size_t(imageWidth) + size_t(x + from),
                pixels + size_t(row) * size_t(width) + size_t(from), size_t(to - from));
    }
}

// A glyph bitmap in the orientation it is stored in: rotated when it is wider
// than tall, else its rows copied without the pitch's padding.
struct StoredGlyph
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool flipped = false;
};

void StoreBitmap(const uint8_t* bitmap, int width, int rows, int pitch, StoredGlyph& out)
{
    out.flipped = rows < width;
    out.width = out.flipped ? rows : width;
    out.height = out.flipped ? width : rows;
    out.pixels.assign(size_t(width) * size_t(rows), 0);
    if (bitmap == nullptr)
        return;
    for (int k = 0; k < rows; ++k)
        for (int i = 0; i < width; ++i)
        {
            const uint8_t value = bitmap[size_t(k) * size_t(pitch) + size_t(i)];
            if (out.flipped)
                out.pixels[size_t(width - 1 - i) * size_t(rows) + size_t(rows - 1 - k)] = value;
            else
                out.pixels[size_t(k) * size_t(width) + size_t(i)] = value;
        }
}

int NormalisedSize(int size, int fontSize)
{
    if (size == fontSize)
        size = 0;
    return std::min(size, kMaxFontSize);
}
} // namespace

Texture2D* Font::GetGlyphTexture() const
{
    return CheckedObjectCast<Texture2D>(m_Texture.Dereference());
}

void Font::ResetPackingState()
{
    m_UsedRects.clear();
    m_FreePositions.clear();
    m_FreePositions.insert(std::make_pair(0, 0));
    m_SearchPosition = m_FreePositions.begin();
}

bool Font::ClearGlyphTexture(Texture2D& texture)
{
    const size_t bytes = size_t(m_TexWidth) * size_t(m_TexHeight);
    uint8_t stackBuffer[kStackClearBytes];
    uint8_t* zeros = bytes <= kStackClearBytes ? stackBuffer : static_cast<uint8_t*>(KEMRA_MALLOC(kMemTempAlloc, bytes));
    std::memset(zeros, 0, bytes);
    if (UpdatesThroughImage())
    {
        BlitIntoImage(texture, zeros, 0, 0, int(m_TexWidth), int(m_TexHeight));
        texture.Apply(false, false);
    }
    else
        GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), zeros, bytes, 0, 0, 0, int(m_TexWidth),
            int(m_TexHeight), kTexFormatAlpha8, SamplingColorSpace(texture));
    if (zeros != stackBuffer)
        KEMRA_FREE(kMemTempAlloc, zeros);
    return true;
}

bool Font::ResetGlyphTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    StoreGlyphInfo();
    const unsigned limit = std::min(unsigned(std::max(GetGraphicsCaps().maxTextureSize, 1)), kMaxGlyphTextureSize);
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        LogError(FormatString("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                              "onto a single texture (max size %i). Try using less text or a smaller font size.",
            GetName(), int(limit)));
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture2D* texture = GetGlyphTexture();
    if (texture == nullptr)
        return false;
    if (RecreatesGlyphTexture(GetGfxDevice().GetRenderer()) || texture->GetDataWidth() != int(m_TexWidth) ||
        texture->GetDataHeight() != int(m_TexHeight))
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1))
            return false;
        texture->Apply(false, false);
    }
    ClearGlyphTexture(*texture);
    ResetPackingState();
    m_TileIndex = 0;
    m_TileSize = TileEdgeFor(8 * int64_t(m_FontSize));
    return true;
}

void Font::GrowTexture(int maxSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_TileSize = TileEdgeFor(4 * int64_t(maxSize));
}

// The tile edge for glyphs of about `extent` pixels: the current edge or the
// next power of two above the extent, whichever is larger, never wider than
// the texture. Worked out wide: a stored font size may be near any int's end.
unsigned Font::TileEdgeFor(int64_t extent) const
{
    const uint32_t wanted = uint32_t(std::clamp<int64_t>(extent, 1, std::max<uint32_t>(m_TexWidth, 1)));
    return std::min(m_TexWidth, std::max(m_TileSize, NextPowerOfTwo(wanted)));
}

bool Font::IsTileAreaFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || x + width > int(m_TileSize) || y + height > int(m_TileSize))
        return false;
    for (const TileRect& used : m_UsedRects)
        if (x < used.x + used.width && used.x < x + width && y < used.y + used.height && used.y < y + height)
            return false;
    return true;
}

// A free top-left corner for a width x height rectangle in the current tile
// (moving on to the next tile when this one is full), slid towards the
// tile's top-left; false when no tile is left.
bool Font::FindTilePosition(int width, int height, int& x, int& y)
{
    const unsigned tiles = (m_TexWidth / m_TileSize) * (m_TexHeight / m_TileSize);
    if (width > int(m_TileSize) || height > int(m_TileSize))
    {
        // Larger than a tile, it fits in none: end on the last tile, as the
        // walk below would, without visiting each (a tiny tile on a large
        // texture makes millions of them).
        if (m_TileIndex + 1 < tiles)
        {
            m_TileIndex = tiles - 1;
            ResetPackingState();
        }
        m_SearchPosition = m_FreePositions.begin();
        return false;
    }
    for (;;)
    {
        const bool fromStart = m_SearchPosition == m_FreePositions.begin();
        for (auto it = m_SearchPosition; it != m_FreePositions.end(); ++it)
        {
            if (!IsTileAreaFree(it->first, it->second, width, height))
                continue;
            x = it->first;
            y = it->second;
            while (x - 1 >= 1 && IsTileAreaFree(x - 1, y, width, height))
                --x;
            while (y - 1 >= 1 && IsTileAreaFree(x, y - 1, width, height))
                --y;
            m_UsedRects.push_back(TileRect{x, y, width, height});
            m_SearchPosition = m_FreePositions.erase(it);
            m_FreePositions.insert(std::make_pair(x + width, y));
            m_FreePositions.insert(std::make_pair(x, y + height));
            return true;
        }
        if (!fromStart)
        {
            m_SearchPosition = m_FreePositions.begin();
            continue;
        }
        if (m_TileIndex + 1 >= tiles)
            return false;
        ++m_TileIndex;
        ResetPackingState();
    }
}

void Font::UploadGlyph(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height)
{
    if (width == 0 || height == 0)
        return;
    if (UpdatesThroughImage())
        BlitIntoImage(texture, pixels, x, y, width, height);
    else
        GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, size_t(width) * size_t(height), 0, x, y,
            width, height, kTexFormatAlpha8, SamplingColorSpace(texture));
}

bool Font::PlaceGlyphInTexture(int character, int size, float scale, int style)
{
    Texture2D* texture = GetGlyphTexture();
    if (texture == nullptr)
        return false;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int advance = 0;
    Rectf vert;
    const uint8_t* bitmap = RenderGlyph(*this, character, size, scale, style | int(m_DefaultStyle), width, rows,
        pitch, vert, advance);
    if (bitmap == nullptr && width * rows != 0)
        width = rows = advance = 0;
    StoredGlyph stored;
    StoreBitmap(bitmap, width, rows, pitch, stored);

    // Padding and spacing are stored values: a tile they would make wider than
    // any glyph texture holds no glyph.
    const int64_t padding = m_CharacterPadding;
    const int64_t needWidth64 = int64_t(stored.width) + m_CharacterSpacing + 2 * padding;
    const int64_t needHeight64 = int64_t(stored.height) + m_CharacterSpacing + 2 * padding;
    if (needWidth64 > int64_t(kMaxGlyphTextureSize) || needHeight64 > int64_t(kMaxGlyphTextureSize))
        return false;
    vert.x -= float(padding);
    vert.y += float(padding);
    vert.width += 2.0f * float(padding);
    vert.height -= 2.0f * float(padding);
    const int needWidth = int(needWidth64);
    const int needHeight = int(needHeight64);
    int x = 0;
    int y = 0;
    if (!FindTilePosition(needWidth, needHeight, x, y))
        return false;

    const int tileX = int((m_TileSize * m_TileIndex) % m_TexWidth);
    const int tileY = int(m_TileSize * ((m_TileSize * m_TileIndex) / m_TexWidth));
    const int tx = tileX + x;
    const int ty = tileY + y;
    UploadGlyph(*texture, stored.pixels.data(), tx + padding, ty + padding, stored.width, stored.height);

    CharacterInfo glyph;
    glyph.index = uint32_t(IndexFromAsciiStart(character));
    glyph.uv = Rectf(float(tx) / float(m_TexWidth), float(ty + stored.height + 2 * padding) / float(m_TexHeight),
        float(stored.width + 2 * padding) / float(m_TexWidth), -float(stored.height + 2 * padding) / float(m_TexHeight));
    glyph.vert = vert;
    glyph.advance = float(advance);
    glyph.size = NormalisedSize(size, m_FontSize);
    glyph.style = style;
    glyph.lastUsedFrame = GetTimeSource().GetFrameCount();
    glyph.flipped = stored.flipped;
    m_CharacterRects.push_back(glyph);
    InsertGlyph(glyph);
    return true;
}

// The characters of a request with the size and style its tags give each;
// the tags' own characters become 0, which asks for nothing.
struct GlyphRequest
{
    std::vector<UTF16Char> characters;
    std::vector<int> sizes;
    std::vector<int> styles;

    void Add(UTF16Char character, int size, int style)
    {
        characters.push_back(character);
        sizes.push_back(size);
        styles.push_back(style);
    }
};

namespace
{
GlyphRequest ResolveRequest(const UTF16Char* characters, int count, int size, int style,
    const std::vector<FormatChange>& changes)
{
    GlyphRequest request;
    std::vector<TextFormat> stack(1);
    stack[0].style = style;
    stack[0].size = size;
    size_t nextChange = 0;
    int tagEnd = 0;
    for (int d = 0; d < count; ++d)
    {
        while (nextChange < changes.size() && changes[nextChange].position <= d)
        {
            const FormatChange& change = changes[nextChange++];
            PushFormat(stack, change);
            tagEnd = std::max(tagEnd, change.position + change.length);
        }
        request.Add(d < tagEnd ? 0 : characters[d], stack.back().size, stack.back().style);
    }
    return request;
}
} // namespace

// One pass over a request: each missing glyph is placed. False when one did
// not fit.
bool Font::AddMissingGlyphs(const GlyphRequest& request, float scale, int& maxSize, bool& added)
{
    for (size_t d = 0; d < request.characters.size(); ++d)
    {
        const int glyphSize = NormalisedSize(request.sizes[d], m_FontSize);
        const int glyphStyle = request.styles[d];
        maxSize = std::max(maxSize, glyphSize);
        const int character = request.characters[d];
        if (character < 32 || GlyphIsInTexture(character, glyphSize, glyphStyle))
            continue;
        if (!PlaceGlyphInTexture(character, glyphSize, scale, glyphStyle))
            return false;
        added = true;
    }
    return true;
}

bool Font::EnsureGlyphsInTexture(const UTF16Char* characters, int count, int size, float scale, int style,
    const std::vector<FormatChange>& changes)
{
    if (!IsDynamic())
        return true;
    if (GetGlyphTexture() == nullptr && !ResetGlyphTexture())
        return false;
    GlyphRequest request = ResolveRequest(characters, count, size, style, changes);
    bool rebuilt = false;
    bool added = false;
    int maxSize = 0;
    while (!AddMissingGlyphs(request, scale, maxSize, added))
    {
        if (!rebuilt)
        {
            // The request and every glyph of this frame go into the rebuilt texture.
            const int frame = GetTimeSource().GetFrameCount();
            auto keepUsed = [&](const CharacterInfo& glyph) {
                if (glyph.lastUsedFrame == frame && glyph.index != uint32_t(-1) && glyph.advance != 0.0f)
                    request.Add(UTF16Char(CharacterFromIndex(glyph.index)), glyph.size, glyph.style);
            };
            std::for_each(m_AsciiTable.begin(), m_AsciiTable.end(), keepUsed);
            std::for_each(m_GlyphSet.begin(), m_GlyphSet.end(), keepUsed);
            if (float(request.characters.size()) > kGrowShare * float(m_CharacterRects.size()))
                GrowTexture(maxSize);
            rebuilt = true;
        }
        else
            GrowTexture(maxSize);
        if (!ResetGlyphTexture())
            return false;
        added = false;
    }
    if (added && UpdatesThroughImage())
        if (Texture2D* texture = GetGlyphTexture())
            texture->Apply(false, false);
    if (rebuilt)
    {
        ++s_RebuildDepth;
        RefreshTextAfterFontChange();
        --s_RebuildDepth;
        if (s_RebuildDepth == 0)
            InvokeTextureRebuilt();
    }
    return true;
}
