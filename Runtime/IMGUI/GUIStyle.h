#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

class Object;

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

    GUIStyle() = default;
    GUIStyle(const GUIStyle& other) = default;
    GUIStyle& operator=(const GUIStyle& other) = default;
};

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
