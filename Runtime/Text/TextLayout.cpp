/*
 * Lays out text as one quad of four vertices per character, with word wrap, alignment, kerning,
 * rich-text formats and inline images. The constructor sets the base format, Prepare parses tags,
 * requests glyphs and sizes the per-position arrays, and Layout then walks the text; GetBounds is
 * meaningful after that. Characters are placed at the pen (m_X, m_Y) relative to the line top, and
 * NewLine or Wrap finishes a line by aligning it and shifting its vertices down to the baseline.
 * Position n owns vertices 4n to 4n + 3 and entry n of the cursor, advance and line height arrays,
 * so hidden characters take up a position too. Index lists are kept per material.
 */
#include "Runtime/Text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Text/Font.h"

namespace
{
constexpr int kMaxFontSize = 500;
constexpr int kMaxVertices = 65535;

// Forbids immediate destruction while glyphs are requested (a rebuild may
// run script callbacks) and restores the previous setting.
class ScopedDestroyImmediateForbidden
{
public:
    ScopedDestroyImmediateForbidden() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
    ~ScopedDestroyImmediateForbidden() { SetDestroyImmediateForbidden(m_Previous); }

private:
    bool m_Previous;
};
}

// Font size 0 selects the font's own size. The scaled size is rounded to the nearest whole number:
// 13 at scale 1.5 is 19.5 and becomes 20. The format pushed here is the stack's bottom entry,
// which PushFormat relies on.
TextLayout::TextLayout(const UTF16String& text, Font& font, const TextLayoutSettings& settings,
    dynamic_array<UIVertex>& vertices)
    : m_Text(text), m_Font(font), m_Settings(settings), m_Vertices(vertices)
{
    const int size = settings.fontSize != 0 ? settings.fontSize : font.GetFontSize();
    m_BaseSize = int(std::floor(settings.scaleFactor * float(size) + 0.5f));
    TextFormat first;
    first.style = settings.style;
    first.color = settings.color;
    first.size = m_BaseSize;
    m_Stack.push_back(first);
}

// Rounds to whole device pixels, not whole points: at 2 pixels per point, 3.3 becomes floor(7.1) /
// 2 = 3.5. Without pixelCorrect values pass unchanged.
float TextLayout::Snap(float value) const
{
    if (!m_Settings.pixelCorrect)
        return value;
    const float ppp = m_Settings.pixelsPerPoint;
    return std::floor(value * ppp + 0.5f) / ppp;
}

// Scales the font's line spacing in proportion: spacing 20 at font size 16 gives 40 for size 32.
// Sizes above kMaxFontSize count as kMaxFontSize, and a zero size on either side yields the
// unscaled spacing.
float TextLayout::LineHeightForSize(int size) const
{
    if (size != 0 && m_Font.GetFontSize() != 0)
        return m_Font.GetLineSpacing() * float(std::min(size, kMaxFontSize)) / float(m_Font.GetFontSize());
    return m_Font.GetLineSpacing();
}

// The baseline goes ascent below the line top, scaled like the line. A font
// with no line spacing (stored 0, or a face of height 0) takes its ascent.
float TextLayout::BaselineShift(float lineHeight) const
{
    if (m_Font.GetLineSpacing() == 0.0f)
        return Snap(m_Font.GetAscent());
    return Snap(lineHeight / m_Font.GetLineSpacing() * m_Font.GetAscent());
}

// Must run before Layout, which indexes the arrays assigned here. The result says whether one line
// of the base size fits the height; unlike extents.x, where 0 turns wrapping off, extents.y is
// compared as it stands.
bool TextLayout::Prepare()
{
    if (m_Settings.richText)
        m_Changes = ParseRichText(m_Text);
    m_MaterialCount = 1;
    for (FormatChange& change : m_Changes)
    {
        if (change.tag & FormatChange::kClosing)
            continue;
        // Sizes are scaled before the glyph request below, so that glyphs are requested at the
        // same sizes the format stack later uses.
        if (change.tag & FormatChange::kSize)
            change.size = change.size != 0 ? int(m_Settings.sizeFactor * m_Settings.scaleFactor * float(change.size))
                                           : int(float(m_BaseSize) * m_Settings.sizeFactor);
        if (change.tag & (FormatChange::kMaterial | FormatChange::kQuad))
        {
            if (change.material < 0 || change.material >= kMaxMaterials)
            {
                LogWarning(FormatString("Only %d materials are allowed per TextMesh.", kMaxMaterials));
                change.material = 0;
            }
            // Materials are numbered from 0, so the highest one used plus one is the count.
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }
    {
        ScopedDestroyImmediateForbidden forbidden;
        const UTF16Char space = ' ';
        // The space is requested on its own because the tab width below needs it even when the
        // text contains none.
        m_Font.EnsureGlyphsInTexture(&space, 1, m_BaseSize, m_Settings.pixelsPerPoint, m_Settings.style,
            std::vector<FormatChange>());
        m_Font.EnsureGlyphsInTexture(m_Text.data(), int(m_Text.length()), m_BaseSize, m_Settings.pixelsPerPoint,
            m_Settings.style, m_Changes);
    }
    float spaceWidth = m_Font.GetCharacterWidth(' ', m_BaseSize, m_Settings.style);
    if (spaceWidth == 0.0f)
        spaceWidth = 4.0f;
    // Truncated to a whole number: 4 spaces of 4.6 give 18.4, so tabs stand 18 apart.
    m_TabWidth = float(int(m_Settings.tabSize * spaceWidth));
    m_BaseLineHeight = LineHeightForSize(m_BaseSize);
    m_LineHeight = m_BaseLineHeight;
    // The part added between lines, negative for a factor below 1: height 20 at factor 1.5 adds
    // 10.
    m_ExtraLineSpacing = m_BaseLineHeight * (m_Settings.lineSpacing - 1.0f);

    // One quad is held back for the end position, which Layout also fills: 44 vertices leave room
    // for (44 - 4) / 4 = 10 characters. The caller must have sized m_Vertices before this.
    m_Limit = std::min(int(m_Text.length()), std::max(int(m_Vertices.size()) - 4, 0) / 4);
    // Vertex numbers are stored as uint16_t in AddIndices, hence the cap.
    if (m_Limit * 4 + 4 > kMaxVertices)
    {
        LogError("String too long for TextMeshGenerator. Cutting off characters.");
        m_Limit = kMaxCharacters;
    }
    m_CursorPositions.assign(size_t(m_Limit) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(size_t(m_Limit) + 1, 0.0f);
    m_LineHeights.assign(size_t(m_Limit) + 1, 0.0f);
    m_X = m_Y = 0.0f;
    m_Lines.clear();
    m_Fits = Snap(m_BaseLineHeight) <= m_Settings.extents.y;
    return m_Fits;
}

// Corners run left top, right top, right bottom, left bottom, with y growing downwards. A flipped
// glyph lies turned in the texture, so its v coordinate changes along the top edge, where
// otherwise u does.
void TextLayout::SetQuad(int position, float left, float top, float right, float bottom, const Rectf& uv,
    bool flipped, ColorRGBA32 color)
{
    UIVertex* v = &m_Vertices[size_t(position) * 4];
    v[0].position = Vector3f(left, top, 0.0f);
    v[1].position = Vector3f(right, top, 0.0f);
    v[2].position = Vector3f(right, bottom, 0.0f);
    v[3].position = Vector3f(left, bottom, 0.0f);
    if (flipped)
    {
        v[0].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    else
    {
        v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
        v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
        v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
        v[3].uv0 = Vector2f(uv.x, uv.y);
    }
    for (int k = 0; k < 4; ++k)
        v[k].color = color;
}

// Collapses the four corners into one point and adds no indices, so nothing is drawn while the
// position keeps its place in the vertex array.
void TextLayout::SetInvisibleQuad(int position, float x, float y)
{
    UIVertex* v = &m_Vertices[size_t(position) * 4];
    for (int k = 0; k < 4; ++k)
    {
        v[k].position = Vector3f(x, y, 0.0f);
        v[k].uv0 = Vector2f(0.0f, 0.0f);
        v[k].color = m_Stack.back().color;
    }
}

// Two triangles sharing the first corner: position 2 gives 9, 10, 8 and 10, 11, 8.
void TextLayout::AddIndices(int position, int material)
{
    const uint16_t base = uint16_t(position * 4);
    const uint16_t indices[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
        uint16_t(base + 3), base};
    m_Indices[material].insert(m_Indices[material].end(), indices, indices + 6);
}

// Both ends are included and clamped to valid positions. Cursor positions travel with the quads,
// so they keep matching.
void TextLayout::MovePositions(int from, int to, float dx, float dy)
{
    for (int n = std::max(from, 0); n <= to && n <= m_Limit; ++n)
    {
        for (int k = 0; k < 4; ++k)
        {
            m_Vertices[size_t(n) * 4 + size_t(k)].position.x += dx;
            m_Vertices[size_t(n) * 4 + size_t(k)].position.y += dy;
        }
        m_CursorPositions[size_t(n)].x += dx;
        m_CursorPositions[size_t(n)].y += dy;
    }
}

// Drops the output from `position` on: its quads collapse and its index
// entries go.
void TextLayout::CutBackTo(int position)
{
    // Cutting at position 5 removes indices from 20 up. The arrays below shrink to 5 entries, so
    // nothing may be placed from there on without a new Prepare.
    for (std::vector<uint16_t>& list : m_Indices)
        list.erase(std::remove_if(list.begin(), list.end(), [position](uint16_t index) { return index >= position * 4; }),
            list.end());
    for (size_t n = size_t(position) * 4; n < m_Vertices.size(); ++n)
        m_Vertices[n].position = Vector3f(0.0f, 0.0f, 0.0f);
    m_CursorPositions.resize(size_t(position));
    m_Advances.resize(size_t(position));
    m_LineHeights.resize(size_t(position));
}

// Pushes or pops the tags that start at i; their characters become invisible
// positions. Answers the first position after them, or -1 when a quad image
// ended the layout.
int TextLayout::ApplyFormatChanges(int i)
{
    // Adjacent tags are consumed in one call, because i moves past each tag and may then stand on
    // the next one. An image tag of 14 characters at position 3 draws at 3, hides 4 to 16 and
    // yields 17.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= i)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        PushFormat(m_Stack, change);
        const int end = change.position + change.length;
        if ((change.tag & FormatChange::kQuad) && !(change.tag & FormatChange::kClosing) && i < m_Limit)
        {
            if (!PlaceQuadImage(i, change))
                return -1;
            ++i;
        }
        for (; i < end && i < m_Limit; ++i)
        {
            SetInvisibleQuad(i, m_X, m_Y);
            m_LineHeights[size_t(i)] = 0.0f;
            m_CursorPositions[size_t(i)] = Vector2f(m_X, m_Y);
            m_Advances[size_t(i)] = 0.0f;
        }
    }
    // Recorded after the formats have changed, so the character at i counts with its own size when
    // the line height is worked out.
    m_LineHeights[size_t(i)] = LineHeightForSize(m_Stack.back().size);
    return i;
}

// The image's width follows from its height q and the proportions of its texture rectangle: q 20
// with width 2 and height 1 is 40 wide. Size 0 falls back to the font's size, then to its ascent.
bool TextLayout::PlaceQuadImage(int i, const FormatChange& change)
{
    const TextFormat& format = m_Stack.back();
    float q = Snap(float(format.size));
    if (format.size == 0)
        q = m_Font.GetFontSize() != 0 ? Snap(float(m_Font.GetFontSize())) : Snap(m_Font.GetAscent());
    // Measured from the baseline: with font size 16 and ascent 13 the image reaches 3 below it.
    // The shift down to the baseline comes when the line is finished.
    const float bottom = m_Y + Snap(float(m_Font.GetFontSize()) - m_Font.GetAscent());
    const float top = bottom - q;
    const float width = change.height != 0.0f ? Snap(q * change.width / change.height) : 0.0f;
    const float left = m_X;
    m_CursorPositions[size_t(i)] = Vector2f(m_X, m_Y);
    SetQuad(i, left, top, left + width, bottom, Rectf(change.x, change.y, change.width, change.height), false,
        format.color);
    AddIndices(i, format.material);
    const float quadLineHeight = LineHeightForSize(int(q));
    m_LineHeights[size_t(i)] = quadLineHeight;
    if (quadLineHeight > m_LineHeight)
        m_LineHeight = q;
    m_Advances[size_t(i)] = width;
    // The first visible item after blanks begins a new word; Wrap needs its position and x to
    // carry it to the next line.
    if (m_Spaces > 0)
    {
        m_Spaces = 0;
        m_WordStart = i;
        m_XAtWordStart = m_X;
    }
    if (m_Settings.extents.x > 0.0f && m_X + width > m_Settings.extents.x && !Wrap(i))
        return false;
    m_X += width;
    m_LineWidth += width;
    m_WordWidth += width;
    return true;
}

// Writes the quad before testing the width, because Wrap moves quads that are already placed,
// including this one.
bool TextLayout::PlaceCharacter(int i, UTF16Char c)
{
    const TextFormat& format = m_Stack.back();
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    m_Font.GetCharacterInfo(c, format.size, format.style, vert, uv, flipped);
    const float advance = Snap(m_Font.GetCharacterWidth(c, format.size, format.style));
    m_Advances[size_t(i)] = advance;
    // A glyph without a picture gets its advance as width and no height, so it still has a left
    // and a right edge for alignByGeometry.
    if (vert.width == 0.0f)
    {
        vert.width = advance;
        vert.height = 0.0f;
    }
    const float left = Snap(vert.x);
    const float right = Snap(vert.x + vert.width);
    // Font rectangles count y upwards and the layout counts it downwards, hence the sign: y 12
    // with height -14 gives top -12 and bottom 2.
    const float top = Snap(-vert.y);
    const float ppp = m_Settings.pixelsPerPoint;
    const float bottom = m_Settings.pixelCorrect ? std::floor(0.5f - ppp * (vert.y + vert.height)) / ppp
                                                 : -(vert.y + vert.height);
    if (!m_Font.GetKerningValues().empty() && m_Previous != -1)
    {
        auto pair = m_Font.GetKerningValues().find(std::make_pair(uint16_t(m_Previous), uint16_t(c)));
        if (pair != m_Font.GetKerningValues().end())
        {
            float k = pair->second;
            // Kerning values belong to the font's own size: -1 at size 16 becomes -2 for size 32.
            if (m_BaseSize != 0 && m_Font.GetFontSize() != 0)
                k *= float(format.size) / float(m_Font.GetFontSize());
            // Pen, line width and word width change together, since Wrap and NewLine read them
            // separately.
            m_X += Snap(k);
            m_LineWidth += Snap(k);
            m_WordWidth += Snap(k);
        }
    }
    SetQuad(i, m_X + left, m_Y + top, m_X + right, m_Y + bottom, uv, flipped, format.color);
    AddIndices(i, format.material);
    m_LineHeight = std::max(m_LineHeight, m_LineHeights[size_t(i)]);
    if (m_Spaces > 0)
    {
        m_Spaces = 0;
        m_WordStart = i;
        m_XAtWordStart = m_X;
    }
    // Width 0 or less turns wrapping off. After a wrap m_X is already relative to the new line, so
    // the advance below is added to the right place.
    if (m_Settings.extents.x > 0.0f && m_X + advance > m_Settings.extents.x && !Wrap(i))
        return false;
    m_X += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_Previous = c;
    return true;
}

// Spaces do not test the wrap width, so trailing ones may hang over it.
void TextLayout::PlaceSpace(int i)
{
    const TextFormat& format = m_Stack.back();
    const float advance = Snap(m_Font.GetCharacterWidth(' ', format.size, format.style));
    UIVertex* v = &m_Vertices[size_t(i) * 4];
    SetInvisibleQuad(i, m_X, m_Y);
    // Stretches the flat quad over the advance, so the right edge read by alignByGeometry lies
    // behind the space.
    v[1].position.x = m_X + advance;
    v[2].position.x = m_X + advance;
    m_Advances[size_t(i)] = advance;
    // The first blank after a word fixes the word's end, which Wrap uses as the line's right edge
    // so that trailing spaces do not affect alignment.
    if (m_Spaces == 0)
        m_WordEnd = i - 1;
    ++m_Spaces;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_X += advance;
}

bool TextLayout::PlaceTab(int i)
{
    if (m_Spaces == 0)
        m_WordEnd = i;
    ++m_Spaces;
    // Goes to the next stop, even when standing on one: with stops 18 apart, x 50 moves to 54 and
    // x 54 to 72.
    const float stop = m_TabWidth > 0.0f ? std::floor(m_X / m_TabWidth) + 1.0f : 1.0f;
    m_X = Snap(stop * m_TabWidth);
    m_LineWidth = m_X;
    SetInvisibleQuad(i, m_X, m_Y);
    m_Advances[size_t(i)] = 0.0f;
    m_WordWidth = 0.0f;
    if (m_Settings.extents.x > 0.0f && stop * m_TabWidth > m_Settings.extents.x)
        return Wrap(i);
    return true;
}

// Places the line relative to x 0: it starts there, is centred on it or ends there. A centred line
// from 0 to 100 moves by -50. Edge is the last position measured, while positions up to lastMoved
// shift along, such as trailing blanks. An empty line stays where it is.
void TextLayout::AlignLine(int start, int edge, int lastMoved)
{
    if (edge < start)
        return;
    float left = m_CursorPositions[size_t(start)].x;
    float right = m_CursorPositions[size_t(edge)].x + m_Advances[size_t(edge)];
    if (m_Settings.alignByGeometry)
    {
        left = m_Vertices[size_t(start) * 4].position.x;
        right = m_Vertices[size_t(edge) * 4 + 1].position.x;
    }
    float offset = 0.0f;
    switch (m_Settings.alignment)
    {
        case 0: offset = -Snap(left); break;
        case 1: offset = -Snap((left + right) / 2.0f); break;
        case 2: offset = -Snap(right); break;
        default: return;
    }
    MovePositions(start, lastMoved, offset, 0.0f);
}

// Ends the line at i, either a line break or the end position. False means that the line does not
// fit the height and its output was cut away.
bool TextLayout::NewLine(int i)
{
    SetInvisibleQuad(i, m_X, m_Y);
    m_Advances[size_t(i)] = 0.0f;
    AlignLine(m_LineStart, i - 1, i);
    const float shift = BaselineShift(m_LineHeight);
    // Moves just the vertices; cursor positions stay at the line top.
    for (int n = m_LineStart; n <= i; ++n)
        for (int k = 0; k < 4; ++k)
            m_Vertices[size_t(n) * 4 + size_t(k)].position.y += shift;
    m_Lines.push_back(UILineInfo{m_LineStart, int(m_LineHeight), m_Y});
    m_Widest = std::max(m_Widest, m_LineWidth);
    if (m_Y + Snap(m_LineHeight) <= m_Settings.extents.y || m_Settings.allowOverflow)
    {
        // With height 20 and extra spacing 10, the next line starts 30 lower.
        m_Y += Snap(m_LineHeight) + Snap(m_ExtraLineSpacing);
        m_LineHeight = m_BaseLineHeight;
        m_X = 0.0f;
        m_LineWidth = 0.0f;
        m_Spaces = 0;
        m_LineStart = m_WordStart = m_WordEnd = i + 1;
        return true;
    }
    CutBackTo(m_LineStart);
    return false;
}

// The character at i would cross the wrap width: the line breaks before the
// word that i belongs to (or before i when the line is one word). A line's
// first position never breaks: it stays, and the text does not fit.
bool TextLayout::Wrap(int i)
{
    if (i == m_LineStart)
    {
        m_Fits = false;
        return true;
    }
    // The line holds a single word, so it is split: i itself becomes the start of a new word, and
    // the text is reported as not fitting.
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_XAtWordStart = m_X;
        m_WordEnd = i - 1;
        m_Fits = false;
    }
    float finished = 0.0f;
    // The height is taken afresh from the positions that stay, since the tallest character may be
    // in the word that leaves. The new line likewise starts with the height of the moved word.
    for (int n = m_LineStart; n < m_WordStart; ++n)
        finished = std::max(finished, m_LineHeights[size_t(n)]);
    m_LineHeight = m_BaseLineHeight;
    for (int n = m_WordStart; n <= i; ++n)
        m_LineHeight = std::max(m_LineHeight, m_LineHeights[size_t(n)]);
    const float shift = BaselineShift(finished);
    for (int n = m_LineStart; n < m_WordStart; ++n)
        for (int k = 0; k < 4; ++k)
            m_Vertices[size_t(n) * 4 + size_t(k)].position.y += shift;
    m_Lines.push_back(UILineInfo{m_LineStart, int(finished), m_Y});
    AlignLine(m_LineStart, m_WordEnd, m_WordStart - 1);
    m_Widest = std::max(m_Widest, m_XAtWordStart);
    const float step = Snap(finished) + Snap(m_ExtraLineSpacing);
    m_Y += step;
    if (m_Y + Snap(m_LineHeight) > m_Settings.extents.y)
    {
        m_Fits = false;
        if (!m_Settings.allowOverflow)
        {
            CutBackTo(m_WordStart);
            return false;
        }
    }
    // With characters 10 wide and a limit of 100, "hello world" overflows at the 'd'. The word
    // started at x 60, so its quads move by -60 and down one step, and the pen goes from 100 to
    // 40.
    MovePositions(m_WordStart, i, -m_XAtWordStart, step);
    m_X -= m_XAtWordStart;
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordEnd = m_WordStart;
    m_XAtWordStart = 0.0f;
    return true;
}

// Runs one step past the last character, so the end position gets a cursor place too and the last
// line is finished. With allowOverflow the result can be false although the text was laid out in
// full.
bool TextLayout::Layout()
{
    for (int i = 0; i <= m_Limit; ++i)
    {
        // Tags may reach to the end of the text, so i has to be tested against m_Limit after this
        // call.
        i = ApplyFormatChanges(i);
        if (i < 0)
            return false;
        m_CursorPositions[size_t(i)] = Vector2f(m_X, m_Y);
        if (i == m_Limit)
        {
            // The last line ends the text whether or not it fits below.
            NewLine(i);
            break;
        }
        const UTF16Char c = m_Text.data()[i];
        if (c == '\t')
        {
            if (!PlaceTab(i))
                return false;
        }
        else if (c == ' ')
            PlaceSpace(i);
        else if (c == '\n')
        {
            if (!NewLine(i))
            {
                m_Fits = false;
                if (!m_Settings.allowOverflow)
                    return m_Fits;
            }
        }
        else if (!PlaceCharacter(i, c))
            return false;
    }
    return m_Fits;
}

// NewLine adds the extra spacing after the last line as well, so it is taken off again: two lines
// of 20 with 10 extra leave m_Y at 60 and a height of 50. The x origin follows AlignLine, so a
// centred text 100 wide starts at -50.
Rectf TextLayout::GetBounds() const
{
    const float height = m_Y - Snap(m_ExtraLineSpacing);
    const float widest = Snap(m_Widest);
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0.0f, 0.0f, widest, height);
        case 1: return Rectf(-Snap(m_Widest / 2.0f), 0.0f, widest, height);
        case 2: return Rectf(-widest, 0.0f, widest, height);
        default: return Rectf(0.0f, 0.0f, 0.0f, height);
    }
}
