/*
 * Draws and measures GUI controls from a style's settings. A draw call snaps the rectangle to
 * pixels, picks one of the style's states, draws its background and then lays out text and image
 * inside the padding. Drawing, measuring and cursor lookup get their text from the same generator
 * setup, which is what keeps a measured size or a cursor position in step with the text on screen.
 * The draw steps share the GUI clip rectangle: a step that narrows it puts the visible rectangle
 * back before it ends.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Runtime/Text/ITextRendering.h"

namespace
{
constexpr int kFontClassID = 128;
constexpr int kImageLeft = 0;
constexpr int kImageAbove = 1;
constexpr int kImageOnly = 2;
constexpr int kTextOnly = 3;
// The text generator's settings the GUI always passes.
constexpr int kAnchorFromAlignment = 3;
constexpr float kTabSize = 16.0f;
constexpr float kLineSpacing = 1.0f;
// The global icon size: none.
const Vector2f kIconSize(0.0f, 0.0f);

// A stored style's pictures (the built-in skin's) are loaded on first use.
Texture* ResolveTexture(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFromClassID(Texture::kClassID) ? static_cast<Texture*>(object)
                                                                                 : nullptr;
}

// A state counts as present only if its background resolves to a texture. GetStateForDrawing
// relies on this to skip states the style leaves empty.
bool HasBackground(const GUIStyleState& state)
{
    return ResolveTexture(state.m_Background.GetInstanceID()) != nullptr;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Rounds to the nearest whole number with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
// Rounding in one direction keeps the result consistent on both sides of zero.
float Snap(float value)
{
    return std::floor(value + 0.5f);
}

// Moves each edge inwards by its offset. A width of 100 with 4 left and 6 right becomes 90; the
// result is not clamped, so offsets larger than the rectangle give a negative size.
Rectf Inset(const Rectf& rect, const RectOffset& offset)
{
    return Rectf(rect.x + offset.left, rect.y + offset.top, rect.width - offset.left - offset.right,
        rect.height - offset.top - offset.bottom);
}

// Rectangles that do not meet give a zero size, not a negative one: spans 0 to 10 and 20 to 30
// give x0 = 20, x1 = 10 and width 0. DrawContent tests for that to stop early.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.GetXMax(), b.GetXMax());
    const float y1 = std::min(a.GetYMax(), b.GetYMax());
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// Accepts null so that callers can pass on a generator request directly; no generator simply
// measures as zero.
Vector2f GeneratorSize(TextMeshGenerator* generator)
{
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Rectf bounds = GetITextRendering()->GetGeneratorBounds(*generator);
    return Vector2f(bounds.width, bounds.height);
}
}

// Tries the style's own font, then the font set from script, then the built-in one. The class
// check comes before the cast, so an ID that resolves to something other than a font falls through
// to the next choice. The result can still be null if the built-in font cannot be loaded.
Font* GUIStyle::GetCurrentFont() const
{
    Object* own = Object::IDToPointer(m_Font.GetInstanceID());
    if (own != nullptr && own->GetClassID() == kFontClassID)
        return reinterpret_cast<Font*>(own);
    if (Font* fallback = GetDefaultGUIFont())
        return fallback;
    return LoadDefaultGUIFont();
}

// ---------------------------------------------------------------- drawing

void GUIStyle::DrawWithFlags(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int controlID,
    bool on)
{
    const Vector2f& mouse = state.GetEvent().mousePosition;
    // Hover needs the mouse inside both the rectangle and the top clip, while the active test
    // below needs only the rectangle. A control scrolled out of its clip therefore does not light
    // up under the mouse.
    const bool insideRect = rect.Contains(mouse.x, mouse.y);
    const bool insideClip = insideRect && state.clipState.IsMouseInsideTopClip();
    if (insideClip)
        state.mouseUsed = true;
    const int hot = state.shared->hotControl;
    // While some control is hot, only that control may show hover, so dragging from one button
    // across another does not highlight the second.
    const bool isHover = insideClip && (hot == 0 || hot == controlID);
    const bool isActive = controlID == hot && state.passState.enabled && insideRect;
    const bool hasKeyboardFocus = controlID == state.keyboardControl && state.passState.enabled &&
        state.passState.keyboardFocusVisible;
    Draw(state, rect, content, isHover, isActive, on, hasKeyboardFocus);
    // Runs after Draw whether or not Draw skipped the control as not visible. A later control that
    // also qualifies overwrites the tooltip set by an earlier one.
    if (content.tooltip.length() != 0)
    {
        if (controlID == hot || isActive || insideClip)
            state.passState.mouseTooltip = content.tooltip;
        if (hasKeyboardFocus)
            state.passState.keyTooltip = content.tooltip;
    }
}

void GUIStyle::Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool isHover,
    bool isActive, bool on, bool hasKeyboardFocus)
{
    // A fixed size of 0 means the style does not fix that dimension and the caller's rectangle
    // decides.
    const float w = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float h = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const float x0 = Snap(rect.x);
    const float y0 = Snap(rect.y);
    // Both edges are snapped and the size is taken from their difference, so neighbours that share
    // an edge stay joined. With x = 0.4 and width 10.3 the right edge is 10.7, which snaps to 11,
    // exactly where a neighbour starting at 10.7 begins; rounding the width alone would give 10
    // and a gap.
    const Rectf pixel(x0, y0, Snap(rect.x + w) - x0, Snap(rect.y + h) - y0);
    const Rectf& visible = state.clipState.GetVisibleRect();
    // Skips only controls wholly above or below the visible rectangle. Those off to the side are
    // still submitted and left to the clip rectangle.
    if (pixel.GetYMax() < visible.y || pixel.y > visible.GetYMax())
        return;
    if (!state.shared->mouseNotOverWindow)
        isHover = false;
    const GUIStyleState& chosen = GetStateForDrawing(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, pixel, chosen);
    DrawContent(state, pixel, content, chosen);
}

// Picks the state by rising priority: hover, then keyboard focus, then active, each later match
// replacing the earlier one. A state without a background is passed over, so a hover state that
// sets only a text colour still draws as normal. The result refers to a member of this style and
// lives only as long as the style does.
const GUIStyleState& GUIStyle::GetStateForDrawing(GUIDisplayState& state, bool isHover, bool isActive, bool on,
    bool hasKeyboardFocus) const
{
    // A disabled control ignores hover, focus and active; only the on flag still matters.
    if (!state.passState.enabled)
        return on && HasBackground(m_OnNormal) ? m_OnNormal : m_Normal;
    const GUIStyleState& hover = on ? m_OnHover : m_Hover;
    const GUIStyleState& active = on ? m_OnActive : m_Active;
    const GUIStyleState& focused = on ? m_OnFocused : m_Focused;
    const GUIStyleState* candidate = nullptr;
    if (isHover && HasBackground(hover))
        candidate = &hover;
    // Focus without a background of its own borrows the hover look, even when the mouse is
    // elsewhere.
    if (hasKeyboardFocus)
    {
        if (HasBackground(focused))
            candidate = &focused;
        else if (HasBackground(hover))
            candidate = &hover;
    }
    // Being active is not enough: the mouse must also count as hovering, so a pressed control
    // loses its pressed look when the pointer leaves it.
    if (isHover && isActive && HasBackground(active))
        candidate = &active;
    if (candidate != nullptr)
        return *candidate;
    if (on)
        return HasBackground(m_OnNormal) ? m_OnNormal : m_Normal;
    return m_Normal;
}

void GUIStyle::DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& chosen)
{
    // Set before the texture test so that the clip is right for whatever is drawn next, even when
    // this state has no background.
    SetGUIClipRect(state.clipState.GetVisibleRect());
    Texture* background = ResolveTexture(chosen.m_Background.GetInstanceID());
    if (background == nullptr)
        return;
    ColorRGBAf color = Multiply(state.passState.color, state.passState.backgroundColor);
    if (!state.passState.enabled)
        color.a *= 0.5f;
    // Overflow lets the picture reach outside the control, for instance for a shadow, without
    // changing the rectangle used for layout. With x = 10, width 50 and overflow 3 on both sides
    // it spans 7 to 63.
    const Rectf grown(rect.x - m_Overflow.left, rect.y - m_Overflow.top,
        rect.width + m_Overflow.left + m_Overflow.right, rect.height + m_Overflow.top + m_Overflow.bottom);
    // The borders are passed in the order left, right, top, bottom.
    DrawGUITextureWithBorders(grown, background, m_Border.left, m_Border.right, m_Border.top, m_Border.bottom,
        ToColorRGBA32(color), GetGUIBlendMaterial());
}

void GUIStyle::DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    const GUIStyleState& chosen)
{
    ColorRGBAf imageColor = Multiply(state.passState.color, state.passState.contentColor);
    // Text takes the state's own colour on top of the tint it shares with the image. This must
    // come before the halving below, or disabled text would have its alpha halved twice.
    ColorRGBAf textColor = Multiply(chosen.m_TextColor, imageColor);
    if (!state.passState.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGenerator* generator = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    const Rectf contentRect = Inset(rect, m_Padding);
    // The text is generated before the layout because CalcContentRects needs its size to know how
    // much room is left for the image.
    if (m_ImagePosition != kImageOnly && content.text.length() != 0)
    {
        generator = GetTextGenerator(state, rect, content, ToColorRGBA32(textColor));
        textSize = GeneratorSize(generator);
    }
    Texture* image = m_ImagePosition != kTextOnly ? ResolveTexture(content.image) : nullptr;
    const Vector2f imageSize = image != nullptr ? Vector2f((float)image->GetDataWidth(), (float)image->GetDataHeight())
                                                : Vector2f(0.0f, 0.0f);
    const GUIContentRects rects =
        CalcContentRects(contentRect, imageSize, textSize, m_ImagePosition, m_Alignment, m_ContentOffset);
    const Rectf& visible = state.clipState.GetVisibleRect();
    bool clipped = false;
    // The clip is narrowed only if the style asks for it and the content really overflows the
    // padded area; otherwise the visible rectangle is enough.
    if (m_TextClipping == 1 && (rects.total.x > contentRect.width || rects.total.y > contentRect.height))
    {
        // The clip area moves with the content and clip offsets, so scrolled text is cut at the
        // matching place.
        const Rectf moved(contentRect.x + m_ContentOffset.x + m_ClipOffset.x,
            contentRect.y + m_ContentOffset.y + m_ClipOffset.y, contentRect.width, contentRect.height);
        const Rectf clip = Intersect(moved, visible);
        // Nothing would show, so drawing stops here. The clip rectangle has not been changed yet
        // and needs no restoring.
        if (clip.width <= 0.0f || clip.height <= 0.0f)
            return;
        SetGUIClipRect(clip);
        clipped = true;
    }
    else
    {
        SetGUIClipRect(visible);
    }
    if (generator != nullptr && rects.text.width > 0.0f)
        DrawText(rects.text, *generator);
    if (image != nullptr && rects.image.width > 0.0f)
        DrawGUITextureWithBorders(rects.image, image, 0, 0, 0, 0, ToColorRGBA32(imageColor), GetGUIBlendMaterial());
    if (clipped)
        SetGUIClipRect(visible);
}

// Places image and text inside r: first the image is shrunk to fit, then the combined size is
// aligned, then each part is positioned within it. Take r 100 x 20, image 64 x 64 and text 40 x 16
// with the image on the left: the scale is min(1, 60 / 64, 20 / 64) = 0.3125, the image becomes 20
// x 20 and the total 60 x 20. Alignment 4 then starts the content 20 pixels in.
GUIContentRects CalcContentRects(const Rectf& r, Vector2f image, const Vector2f& text, int imagePosition,
    int alignment, const Vector2f& contentOffset)
{
    GUIContentRects out;
    if (imagePosition >= kImageLeft && imagePosition <= kImageOnly && image.x > 0.0f)
    {
        if (kIconSize.x != 0.0f && kIconSize.y != 0.0f)
        {
            image = kIconSize;
        }
        else
        {
            float rx = r.width / image.x;
            float ry = r.height / image.y;
            // Only the direction in which the two sit side by side loses the text's share; in the
            // other direction the image may use the full extent.
            if (imagePosition == kImageLeft)
                rx = (r.width - text.x) / image.x;
            else if (imagePosition == kImageAbove)
                ry = (r.height - text.y) / image.y;
            // The cap of 1 means images are shrunk but never enlarged, and one scale for both axes
            // keeps their proportions.
            const float scale = std::min(1.0f, std::min(rx, ry));
            image = Vector2f(Snap(image.x * scale), Snap(image.y * scale));
        }
    }
    switch (imagePosition)
    {
        case kImageLeft: out.total = Vector2f(image.x + text.x, std::max(image.y, text.y)); break;
        case kImageAbove: out.total = Vector2f(std::max(image.x, text.x), image.y + text.y); break;
        case kImageOnly: out.total = image; break;
        case kTextOnly: out.total = text; break;
        default: out.total = Vector2f(0.0f, 0.0f); break;
    }
    float fx = 0.0f;
    float fy = 0.0f;
    // Alignment counts row by row from the top left: 5 gives column 5 % 3 = 2 and row 5 / 3 = 1,
    // so fx = 1 and fy = 0.5, the middle of the right edge. Values outside 0 to 8 stay at the top
    // left.
    if (alignment >= 0 && alignment <= 8)
    {
        fx = (float)(alignment % 3) * 0.5f;
        fy = (float)(alignment / 3) * 0.5f;
    }
    // If the content is larger than r the free space is negative, so centred content sticks out
    // equally on both sides and right-aligned content sticks out to the left.
    const float x = Snap(r.x + (r.width - out.total.x) * fx + contentOffset.x);
    const float y = Snap(r.y + (r.height - out.total.y) * fy + contentOffset.y);
    switch (imagePosition)
    {
        case kImageLeft:
            // Image and text are centred vertically against the taller of the two. The text starts
            // one pixel past the image, or at x when there is no image.
            if (image.x > 0.0f)
                out.image = Rectf(x, y + (out.total.y - image.y) * 0.5f, image.x, image.y);
            if (text.x > 0.0f)
                out.text = Rectf(image.x > 0.0f ? x + image.x + 1.0f : x, y + (out.total.y - text.y) * 0.5f, text.x,
                    text.y);
            break;
        case kImageAbove:
            if (image.x > 0.0f)
                out.image = Rectf(Snap(x + (out.total.x - image.x) * 0.5f), y, image.x, image.y);
            if (text.x > 0.0f)
                out.text = Rectf(Snap(x + (out.total.x - text.x) * 0.5f), y + image.y, text.x, text.y);
            break;
        case kImageOnly:
            if (image.x > 0.0f)
                out.image = Rectf(Snap(x + (out.total.x - image.x) * 0.5f), y, image.x, image.y);
            break;
        case kTextOnly:
            if (text.x > 0.0f)
                out.text = Rectf(x, y, text.x, text.y);
            break;
        default: break;
    }
    return out;
}

// The one place where drawing, size and cursor code set up text from the style's settings. It
// takes the full control rectangle and removes the padding itself, so callers must not inset it
// first. Returns null without a text module, without a font, or for styles that show only the
// image.
TextMeshGenerator* GUIStyle::GetTextGenerator(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    ColorRGBA32 color) const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr || m_ImagePosition == kImageOnly)
        return nullptr;
    Font* font = GetCurrentFont();
    if (font == nullptr)
        return nullptr;
    const Rectf inset = Inset(rect, m_Padding);
    // Stays 0 when word wrap is off; CalcMinMaxWidth passes the same 0 to measure unwrapped text.
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        wrapWidth = inset.width;
        Texture* image = ResolveTexture(content.image);
        if (m_ImagePosition == kImageLeft && image != nullptr)
        {
            if (kIconSize.x != 0.0f)
            {
                wrapWidth -= kIconSize.x;
            }
            else
            {
                const float w = (float)image->GetDataWidth();
                const float h = (float)image->GetDataHeight();
                // The text size is not known yet, so the image is fitted to the whole padded area.
                // With a 200 x 20 area and a 64 x 64 image the scale is 0.3125, the image takes 20
                // pixels and the text wraps at 180.
                const float scale = std::min(1.0f, std::min(inset.height / h, inset.width / w));
                wrapWidth -= Snap(w * scale);
            }
        }
    }
    return text->GetGenerator(content.text, font, m_Alignment, kAnchorFromAlignment, wrapWidth, kTabSize,
        kLineSpacing, m_RichText != 0, true, color, state.pixelsPerPoint, m_FontSize, m_FontStyle);
}

// Used where no drawing state has been chosen, so the normal state's text colour stands in, with
// the same tint and disabled fade as real drawing.
TextMeshGenerator* GUIStyle::GetTextGeneratorForMeasure(GUIDisplayState& state, const Rectf& rect,
    const GUIContent& content) const
{
    ColorRGBAf color = Multiply(Multiply(state.passState.color, state.passState.contentColor), m_Normal.m_TextColor);
    if (!state.passState.enabled)
        color.a *= 0.5f;
    return GetTextGenerator(state, rect, content, ToColorRGBA32(color));
}

// Draws the generator's mesh with the text material, moving it into place through the view matrix.
// The device matrices are shared with all other drawing, so both are saved first and put back at
// the end.
void GUIStyle::DrawText(const Rectf& textRect, TextMeshGenerator& generator) const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    Material* material = GetGUITextMaterial();
    Font* font = GetCurrentFont();
    // Checked before any device state is touched, so these early exits leave nothing to restore.
    if (text == nullptr || material == nullptr || font == nullptr)
        return;
    Mesh* mesh = text->GetGeneratorMesh(generator);
    if (mesh == nullptr)
        return;
    static const int s_Color = FastPropertyName::IDFromName("_Color");
    static const int s_MainTex = FastPropertyName::IDFromName("_MainTex");
    // The material is shared by all GUI text, so colour and font texture are set again on each
    // draw. White leaves the colour to the generator, which received it in GetTextGenerator.
    material->SetColor(s_Color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(s_MainTex, text->GetFontTexture(*font));
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Vector2f offset = text->GetTextOffset(generator, textRect);
    Matrix4x4f view;
    // The view matrix carries the whole offset and the world matrix is identity, so no transform
    // left from earlier drawing shifts the text.
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f::Identity());
    ShaderPassContext& context = GetShaderPassContext();
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const ChannelAssigns* channels = material->SetPass(pass, context);
        // A pass that yields no channels is skipped, and the remaining passes still run.
        if (channels != nullptr)
            DrawUtil::DrawMeshForGUI(*channels, *mesh, kGUITextChannelMask);
    }
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
}

// ---------------------------------------------------------------- measuring

float GUIStyle::GetLineHeight() const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    Font* font = GetCurrentFont();
    if (text == nullptr || font == nullptr)
        return 0.0f;
    const float spacing = text->GetFontLineSpacing(*font);
    const int ownSize = text->GetFontSize(*font);
    // Scales the font's line spacing to the style's size, capped at 500. Spacing 18 for a font of
    // size 16 becomes 18 * 32 / 16 = 36 at style size 32. A zero on either side keeps the font's
    // own spacing, which also avoids dividing by zero.
    if (m_FontSize != 0 && ownSize != 0)
        return spacing * (float)std::min(m_FontSize, 500) / (float)ownSize;
    return spacing;
}

Vector2f GUIStyle::CalcSize(GUIDisplayState& state, const GUIContent& content) const
{
    // A zero maximum means no limit in that direction, so the image keeps its natural size.
    return CalcSizeWithConstraints(state, content, Vector2f(0.0f, 0.0f));
}

// Adds up text and image according to the image position, then padding, and lets fixed dimensions
// override the result last. The maximum limits only the image; text is measured as it is.
Vector2f GUIStyle::CalcSizeWithConstraints(GUIDisplayState& state, const GUIContent& content,
    const Vector2f& maximum) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (content.text.length() != 0 && m_ImagePosition != kImageOnly)
        text = GeneratorSize(GetTextGeneratorForMeasure(state, Rectf(), content));
    Texture* texture = m_ImagePosition != kTextOnly ? ResolveTexture(content.image) : nullptr;
    Vector2f image = texture != nullptr ? Vector2f((float)texture->GetDataWidth(), (float)texture->GetDataHeight())
                                        : Vector2f(0.0f, 0.0f);
    // Scales the image down to the tighter of the two limits, keeping its proportions. An image of
    // 100 x 50 with a height limit of 25 and a width limit of 40 gets min(0.5, 0.4) = 0.4 and
    // becomes 40 x 20. Limits of zero or less are ignored.
    auto shrink = [&](float maxHeight) {
        if (image.y <= 0.0f)
            return;
        float scale = 1.0f;
        if (maxHeight > 0.0f && image.y > maxHeight)
            scale = maxHeight / image.y;
        if (maximum.x > 0.0f && image.x > maximum.x)
            scale = std::min(scale, maximum.x / image.x);
        image = Vector2f(image.x * scale, image.y * scale);
    };
    Vector2f size(0.0f, 0.0f);
    switch (m_ImagePosition)
    {
        case kImageLeft:
            if (kIconSize.x != 0.0f && kIconSize.y != 0.0f)
                image = kIconSize;
            else if (maximum.x > 0.0f || maximum.y > 0.0f)
                shrink(maximum.y);
            size = Vector2f(text.x + image.x, std::max(text.y, image.y));
            break;
        case kImageAbove:
            // The text sits below the image, so its height is taken off the limit before the image
            // is fitted.
            if (maximum.x > 0.0f || maximum.y > 0.0f)
                shrink(maximum.y > 0.0f ? maximum.y - text.y : 0.0f);
            size = Vector2f(std::max(text.x, image.x), text.y + image.y);
            break;
        case kImageOnly: size = image; break;
        case kTextOnly: size = text; break;
        default: break;
    }
    // Empty content still gets the height of one line, so an empty text field does not collapse to
    // its padding.
    if (m_ImagePosition != kImageOnly && content.text.length() == 0 && texture == nullptr)
        size.y = GetLineHeight();
    size.x += (float)(m_Padding.left + m_Padding.right);
    size.y += (float)(m_Padding.top + m_Padding.bottom);
    if (m_FixedWidth != 0.0f)
        size.x = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        size.y = m_FixedHeight;
    return size;
}

// Gives the height needed at a given width. The width affects the text only when word wrap is on,
// and the image counts at its full height. A fixed height wins outright and already includes the
// padding.
float GUIStyle::CalcHeight(GUIDisplayState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    float textHeight = 0.0f;
    // The height of 1000 is a roomy placeholder: GetTextGenerator uses the height only to fit an
    // image beside wrapped text.
    if (content.text.length() != 0)
        textHeight = GeneratorSize(GetTextGeneratorForMeasure(state, Rectf(0.0f, 0.0f, width, 1000.0f), content)).y;
    Texture* texture = ResolveTexture(content.image);
    const float imageHeight = texture != nullptr ? (float)texture->GetDataHeight() : 0.0f;
    float height = 0.0f;
    switch (m_ImagePosition)
    {
        case kImageLeft: height = std::max(textHeight, imageHeight); break;
        case kImageAbove: height = textHeight + imageHeight; break;
        case kImageOnly: height = imageHeight; break;
        case kTextOnly: height = textHeight; break;
        default: break;
    }
    return height + (float)(m_Padding.top + m_Padding.bottom);
}

// Finds the narrowest and widest useful width for layout. Wrapped text may shrink to 32 pixels, or
// less if it is shorter, while unwrapped text has equal limits. Text 120 wide with wrapping, a 16
// pixel image on the left and padding of 4 on each side gives 32 + 16 + 8 = 56 and 120 + 16 + 8 =
// 144.
void GUIStyle::CalcMinMaxWidth(GUIDisplayState& state, const GUIContent& content, float& minimum,
    float& maximum) const
{
    if (m_FixedWidth != 0.0f)
    {
        minimum = maximum = m_FixedWidth;
        return;
    }
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr)
        return;
    float width = 0.0f;
    Font* font = GetCurrentFont();
    if (font != nullptr && content.text.length() != 0)
    {
        // Measured without wrapping to get the full width; white will do because only the size is
        // used.
        TextMeshGenerator* generator = text->GetGenerator(content.text, font, m_Alignment, kAnchorFromAlignment,
            0.0f, kTabSize, kLineSpacing, m_RichText != 0, true, ColorRGBA32(255, 255, 255, 255),
            state.pixelsPerPoint, m_FontSize, m_FontStyle);
        width = GeneratorSize(generator).x;
    }
    maximum = width;
    minimum = m_WordWrap ? std::min(width, 32.0f) : width;
    if (Texture* image = ResolveTexture(content.image))
    {
        const float w = (float)image->GetDataWidth();
        switch (m_ImagePosition)
        {
            // The text width found above is dropped, as such a style never shows the text.
            case kImageOnly: minimum = maximum = w; break;
            case kImageAbove:
                minimum = std::max(minimum, w);
                maximum = std::max(maximum, w);
                break;
            case kImageLeft:
                minimum += w;
                maximum += w;
                break;
            default: break;
        }
    }
    minimum += (float)(m_Padding.left + m_Padding.right);
    maximum += (float)(m_Padding.left + m_Padding.right);
}

// Gives the position of a character index in the same space as rect. The result includes the clip
// offset, which the drawing methods below subtract again before they place their bars.
Vector2f GUIStyle::GetCursorPixelPosition(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    int index) const
{
    TextMeshGenerator* generator = GetTextGeneratorForMeasure(state, rect, content);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = GetITextRendering()->GetCursorPosition(*generator, Inset(rect, m_Padding), index);
    return p + m_ContentOffset + m_ClipOffset;
}

int GUIStyle::GetCursorStringIndex(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    const Vector2f& point) const
{
    TextMeshGenerator* generator = GetTextGeneratorForMeasure(state, rect, content);
    if (generator == nullptr)
        return 0;
    // Takes off the same offsets that GetCursorPixelPosition adds, so the two are inverses and a
    // click lands on the character drawn there.
    return GetITextRendering()->GetCursorIndex(*generator, Inset(rect, m_Padding),
        point - (m_ContentOffset + m_ClipOffset));
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    TextRendering::ITextRendering* module = GetITextRendering();
    if (module == nullptr)
        return 0;
    // The width given is that of the whole control, so the horizontal padding is removed before
    // counting.
    return module->GetCharacterCountThatFits(GetCurrentFont(), text,
        width - (float)(m_Padding.left + m_Padding.right), m_FontSize, m_FontStyle);
}

// ---------------------------------------------------------------- text editing

namespace
{
// Tints the built-in white texture to get a solid rectangle for carets, selections and underlines.
void DrawBar(const Rectf& rect, const ColorRGBAf& color)
{
    DrawGUITextureWithBorders(rect, GetBuiltinWhiteTexture(), 0, 0, 0, 0, ToColorRGBA32(color), GetGUIBlendMaterial());
}
}

void GUIStyle::DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool composition, int first, int last,
    const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    const float w = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float h = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const Rectf pixel(Snap(rect.x), Snap(rect.y), Snap(w), Snap(h));
    const GUIStyleState& chosen = GetStateForDrawing(state, isHover, isActive, on, hasKeyboardFocus);
    // The order is background, then selection or underline, then content, so that the text stays
    // readable on top of the selection.
    DrawBackground(state, pixel, chosen);
    if (hasKeyboardFocus)
    {
        // During composition the range from first to last is underlined and the caret stands at
        // last; otherwise the same range is a selection or, when empty, a caret.
        if (composition)
        {
            DrawCompositionUnderline(state, pixel, content, first, last, cursorColor);
            DrawCursor(state, pixel, content, last, cursorColor);
        }
        else
        {
            DrawCursorAndSelection(state, pixel, content, first, last, cursorColor, selectionColor);
        }
    }
    DrawContent(state, pixel, content, chosen);
}

// Draws a one-pixel caret when first equals last, otherwise one to three bars covering the
// selection. The two indices may come in either order.
void GUIStyle::DrawCursorAndSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    int first, int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (!state.passState.enabled)
        return;
    const float lineHeight = GetLineHeight();
    const Rectf& visible = state.clipState.GetVisibleRect();
    SetGUIClipRect(visible);
    const Rectf contentRect = Inset(rect, m_Padding);
    bool clipped = false;
    if (m_TextClipping == 1)
    {
        Rectf clip = Intersect(contentRect, visible);
        clip.x += m_ContentOffset.x + m_ClipOffset.x;
        clip.y += m_ContentOffset.y + m_ClipOffset.y;
        SetGUIClipRect(clip);
        clipped = true;
    }
    if (first == last)
    {
        Vector2f p = GetCursorPixelPosition(state, rect, content, first) - m_ClipOffset;
        // A caret after the last character can land on the right edge, where it would fall just
        // outside the control. With the edge at 100 it moves from 100 to 99.
        if (first == (int)content.text.length() && p.x >= rect.GetXMax())
            p.x -= 1.0f;
        DrawBar(Rectf(p.x, p.y, 1.0f, lineHeight), Multiply(cursorColor, state.passState.color));
    }
    else
    {
        const ColorRGBAf color = Multiply(selectionColor, state.passState.color);
        const Vector2f s = GetCursorPixelPosition(state, rect, content, std::min(first, last)) - m_ClipOffset;
        const Vector2f e = GetCursorPixelPosition(state, rect, content, std::max(first, last)) - m_ClipOffset;
        // Equal heights mean both ends are on the same line, so one bar covers the selection.
        if (s.y == e.y)
        {
            DrawBar(Rectf(s.x, s.y, e.x - s.x + 1.0f, lineHeight), color);
        }
        else
        {
            // Across lines, the first bar runs to the right edge, the second fills the full lines
            // between and the third covers the start of the last line. With line height 16, s.y =
            // 0 and e.y = 48, they start at 0, 16 and 48, and the middle one is 32 high. For two
            // adjacent lines the middle height is 0.
            DrawBar(Rectf(s.x, s.y, contentRect.GetXMax() - s.x, lineHeight), color);
            DrawBar(Rectf(contentRect.x, s.y + lineHeight, contentRect.width, e.y - s.y - lineHeight), color);
            // A selection that ends at the very start of a line has nothing to mark there.
            if (e.x != contentRect.x)
                DrawBar(Rectf(contentRect.x, e.y, e.x - contentRect.x + 1.0f, lineHeight), color);
        }
    }
    if (clipped)
        SetGUIClipRect(visible);
}

// Underlines the text from first to last, one bar per line. The indices are not sorted here, so
// first must not come after last.
void GUIStyle::DrawCompositionUnderline(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
    int first, int last, const ColorRGBAf& cursorColor)
{
    if (!state.passState.enabled)
        return;
    const ColorRGBAf color = Multiply(Multiply(cursorColor, state.passState.color), state.passState.contentColor);
    const float lineHeight = GetLineHeight();
    const float thickness = std::max(1.0f, 0.03f * lineHeight);
    const Vector2f s = GetCursorPixelPosition(state, rect, content, first) - m_ClipOffset;
    const Vector2f e = GetCursorPixelPosition(state, rect, content, last) - m_ClipOffset;
    // Puts the lower edge of the bar at 95 percent of the line height. At line height 40 the
    // thickness is 1.2 and the bar starts 36.8 below the top of the line, ending at 38.
    const float below = 0.95f * lineHeight - thickness;
    const float step = std::ceil(lineHeight);
    float x = s.x;
    float top = s.y;
    // Without a font the line height is 0 and the loop would never advance, hence the test on
    // step. The 0.01 absorbs rounding, so the last line is left to the call after the loop. With
    // step 16, s.y = 10 and e.y = 42, the loop draws at 10 and 26 and the final bar goes at 42.
    while (step > 0.0f && top < e.y - 0.01f)
    {
        DrawBar(Rectf(x, top + below, rect.GetXMax() - x + 1.0f, thickness), color);
        // Lines after the first start at the left padding edge, no longer at the first character's
        // position.
        x = Inset(rect, m_Padding).x;
        top += step;
    }
    DrawBar(Rectf(x, top + below, e.x - x + 1.0f, thickness), color);
}

// Draws only the caret, for use during composition, when no selection is shown.
void GUIStyle::DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
    const ColorRGBAf& cursorColor)
{
    if (!state.passState.enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index) - m_ClipOffset;
    DrawBar(Rectf(p.x, p.y, 1.0f, GetLineHeight()), Multiply(cursorColor, state.passState.color));
}
