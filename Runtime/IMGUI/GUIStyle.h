#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/UTF16String.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

class Font;
class Object;
class Texture;
class TextMeshGenerator;
struct GUIContent;
struct GUIDisplayState;

// The channels a GUI text mesh is drawn with: position, colour and first
// texture coordinates.
constexpr uint32_t kGUITextChannelMask = 13;

// How one state of a GUI element draws: its background image and text colour.
struct GUIStyleState
{
    PPtr<Object> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
};

// The look of a GUI element: the native value behind a script GUIStyle, in
// the order in which it is stored. A default style is all zero or empty,
// except the opaque text colours, rich text and stretched width. Copying
// copies every member; the immediate-mode GUI copies styles as values.
class GUIStyle
{
public:
    EngineString m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    PPtr<Object> m_Font;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    uint8_t m_WordWrap = 0;
    uint8_t m_RichText = 1;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    uint8_t m_StretchWidth = 1;
    uint8_t m_StretchHeight = 0;
    // Scrolls edited text; set from script, never stored.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);

    GUIStyle() = default;
    GUIStyle(const GUIStyle& other) = default;
    GUIStyle& operator=(const GUIStyle& other) = default;

    // The states by the script's index 0-7 (normal, hover, active, focused,
    // then the four "on" states) and the offsets by 0-3 (border, margin,
    // padding, overflow). The index must be in range.
    GUIStyleState& GetState(int index) { return (&m_Normal)[index]; }
    RectOffset& GetOffset(int index) { return (&m_Border)[index]; }

    // Drawing on the current render target in the current GUI pass.
    void Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive,
        bool on, bool hasKeyboardFocus);
    // The flags come from the control id and the mouse; records tooltips.
    void DrawWithFlags(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int controlID, bool on);
    // The state a control is drawn in.
    const GUIStyleState& GetStateForDrawing(GUIDisplayState& state, bool isHover, bool isActive, bool on,
        bool hasKeyboardFocus) const;
    void DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& chosen);
    void DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
        const GUIStyleState& chosen);
    // The generator that draws `content` in `rect` with `color`; null with
    // image position 2, no text module or no font.
    TextMeshGenerator* GetTextGenerator(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
        ColorRGBA32 color) const;
    // As GetTextGenerator with the normal state's colour, so that measuring
    // and normal drawing share one cached mesh.
    TextMeshGenerator* GetTextGeneratorForMeasure(GUIDisplayState& state, const Rectf& rect,
        const GUIContent& content) const;
    void DrawText(const Rectf& textRect, TextMeshGenerator& generator) const;
    Font* GetCurrentFont() const;

    // Measuring.
    float GetLineHeight() const;
    Vector2f CalcSize(GUIDisplayState& state, const GUIContent& content) const;
    Vector2f CalcSizeWithConstraints(GUIDisplayState& state, const GUIContent& content,
        const Vector2f& maximum) const;
    float CalcHeight(GUIDisplayState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(GUIDisplayState& state, const GUIContent& content, float& minimum, float& maximum) const;
    Vector2f GetCursorPixelPosition(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
        int index) const;
    int GetCursorStringIndex(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
        const Vector2f& point) const;
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;

    // Text editing: the background, the cursor (first == last) or the
    // selection (or the composition underline), then the content.
    void DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool isHover,
        bool isActive, bool on, bool hasKeyboardFocus, bool composition, int first, int last,
        const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
    void DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
        const ColorRGBAf& cursorColor);

private:
    void DrawCursorAndSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first,
        int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
    void DrawCompositionUnderline(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first,
        int last, const ColorRGBAf& cursorColor);
};

// The image, text and total content rectangles of a content rectangle.
struct GUIContentRects
{
    Rectf image;
    Rectf text;
    Vector2f total;
};
// Places an image of size `imageSize` (shrunk to fit, never enlarged) and a
// text of size `textSize` inside `rect` by image position and alignment.
GUIContentRects CalcContentRects(const Rectf& rect, Vector2f imageSize, const Vector2f& textSize, int imagePosition,
    int alignment, const Vector2f& contentOffset);
// The real time of the last press, release or key down of the display on top.
float GetCursorFlashOffset();

template<>
struct SerializeTraits<GUIStyleState>
{
    typedef GUIStyleState value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 28;
    static constexpr bool kMightContainPPtr = true;
    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    static void Transfer(GUIStyleState& data, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(data.m_Background, "m_Background", "PPtr<Texture2D>");
        transfer.Transfer(data.m_TextColor, "m_TextColor");
    }
};

template<>
struct SerializeTraits<GUIStyle>
{
    typedef GUIStyle value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 348;
    static constexpr bool kMightContainPPtr = true;
    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    static void Transfer(GUIStyle& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Name, "m_Name");
        transfer.Transfer(data.m_Normal, "m_Normal");
        transfer.Transfer(data.m_Hover, "m_Hover");
        transfer.Transfer(data.m_Active, "m_Active");
        transfer.Transfer(data.m_Focused, "m_Focused");
        transfer.Transfer(data.m_OnNormal, "m_OnNormal");
        transfer.Transfer(data.m_OnHover, "m_OnHover");
        transfer.Transfer(data.m_OnActive, "m_OnActive");
        transfer.Transfer(data.m_OnFocused, "m_OnFocused");
        transfer.Transfer(data.m_Border, "m_Border");
        transfer.Transfer(data.m_Margin, "m_Margin");
        transfer.Transfer(data.m_Padding, "m_Padding");
        transfer.Transfer(data.m_Overflow, "m_Overflow");
        transfer.TransferWithTypeString(data.m_Font, "m_Font", "PPtr<Font>");
        transfer.Transfer(data.m_FontSize, "m_FontSize");
        transfer.Transfer(data.m_FontStyle, "m_FontStyle");
        transfer.Transfer(data.m_Alignment, "m_Alignment");
        transfer.Transfer(data.m_WordWrap, "m_WordWrap");
        transfer.Transfer(data.m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(data.m_TextClipping, "m_TextClipping");
        transfer.Transfer(data.m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(data.m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(data.m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(data.m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(data.m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(data.m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
