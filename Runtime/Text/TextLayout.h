#pragma once

#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Text/RichText.h"

class Font;

// The script-visible vertex of laid-out text; the layout writes position,
// colour and uv0.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "UIVertex keeps the script side's layout");

// One laid-out line: its first character, its height and the y of its top.
struct UILineInfo
{
    int startCharIdx = 0;
    int height = 0;
    float topY = 0.0f;
};

struct TextLayoutSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int fontSize = 0;
    float sizeFactor = 1.0f;
    Vector2f extents = Vector2f(0.0f, 0.0f);
    bool richText = false;
    bool pixelCorrect = false;
    int style = 0;
    float tabSize = 4.0f;
    int alignment = 0;
    float lineSpacing = 1.0f;
    float scaleFactor = 1.0f;
    float pixelsPerPoint = 1.0f;
    bool allowOverflow = false;
    bool alignByGeometry = false;
};

// Lays one text out with one font into quads on lines: rich-text tags,
// glyph requests, wrapping between words, line alignment. Four vertices per
// text position (top-left, top-right, bottom-right, bottom-left), one of 8
// index lists per material. x grows right, y down; the origin is the top of
// the first line.
// Thread safety: main thread.
class TextLayout
{
public:
    static constexpr int kMaxMaterials = 8;
    static constexpr int kMaxCharacters = 16382;

    // `vertices` is the caller's array of 4 per character plus 4.
    TextLayout(const UTF16String& text, Font& font, const TextLayoutSettings& settings, dynamic_array<UIVertex>& vertices);

    // Parses tags, requests glyphs, sets the limits; true when a first line fits.
    bool Prepare();
    // Places every position; true when the text fits.
    bool Layout();
    Rectf GetBounds() const;

    const std::vector<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    int GetLimit() const { return m_Limit; }

private:
    float Snap(float value) const;
    float LineHeightForSize(int size) const;
    float BaselineShift(float lineHeight) const;
    void SetQuad(int position, float left, float top, float right, float bottom, const Rectf& uv, bool flipped,
        ColorRGBA32 color);
    void SetInvisibleQuad(int position, float x, float y);
    void AddIndices(int position, int material);
    void MovePositions(int from, int to, float dx, float dy);
    void CutBackTo(int position);
    int ApplyFormatChanges(int i);
    bool PlaceQuadImage(int i, const FormatChange& change);
    bool PlaceCharacter(int i, UTF16Char c);
    void PlaceSpace(int i);
    bool PlaceTab(int i);
    bool NewLine(int i);
    bool Wrap(int i);
    void AlignLine(int start, int edge, int lastMoved);

    const UTF16String& m_Text;
    Font& m_Font;
    TextLayoutSettings m_Settings;
    dynamic_array<UIVertex>& m_Vertices;
    std::vector<FormatChange> m_Changes;
    std::vector<TextFormat> m_Stack;
    std::vector<uint16_t> m_Indices[kMaxMaterials];
    std::vector<Vector2f> m_CursorPositions;
    std::vector<float> m_Advances;
    std::vector<float> m_LineHeights;
    std::vector<UILineInfo> m_Lines;
    int m_BaseSize = 0;
    int m_Limit = 0;
    int m_MaterialCount = 1;
    float m_TabWidth = 0.0f;
    size_t m_NextChange = 0;
    int m_LineStart = 0;
    int m_WordStart = 0;
    int m_WordEnd = 0;
    int m_Spaces = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_LineHeight = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_XAtWordStart = 0.0f;
    float m_Widest = 0.0f;
    int m_Previous = -1;
    float m_BaseLineHeight = 0.0f;
    float m_ExtraLineSpacing = 0.0f;
    bool m_Fits = true;
};
