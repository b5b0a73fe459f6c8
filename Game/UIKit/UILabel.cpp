/*
 * Turns a label's settings into vertices, texture coordinates and colours for the widget's
 * buffers. Setters store a value and raise the two flags of MarkBoth; GetHasChanged also compares
 * most settings with the last* snapshot. GetProcessedText and get_relativeSize run ProcessText
 * when something changed, and it leaves the final string in processedText and its measure in
 * printedSize. OnFill snaps the label to pixels, prints that string through the font and then lays
 * the shadow or outline copies. The tables at the end publish the fields and methods to the script
 * runtime.
 */
#include "Game/UIKit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// Width given to WrapText when only the line count may cut the text. It is in the same units as
// lineWidth / scale.x.
constexpr float kNoWidthLimit = 100000.0f;

int32_t RoundEven(float value)
{
    return KemraEngine::Mathf::RoundToInt(value);
}

// The dot product of two unit quaternions is the cosine of half the angle between them, so
// 0.999999 lets through a rotation of about 0.16 degrees and no more.
bool NearIdentity(KemraEngine::Quaternion rotation)
{
    return KemraEngine::Quaternion::Dot(rotation, KemraEngine::Quaternion::get_identity()) > 0.999999f;
}
}

// The base runs first, then the label's own defaults. The texts start as empty strings rather than
// null, and shouldBeProcessed starts true so that the first query measures the label even though
// the snapshot already matches.
void UILabel::Construct()
{
    UIWidget::Construct();
    text = covane::StringNew("");
    encoding = true;
    effectColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
    symbolStyle = UIFont::Uncolored;
    legacyMultiline = true;
    shouldBeProcessed = true;
    lastScale = Vector3(1.0f, 1.0f, 1.0f);
    lastText = covane::StringNew("");
    lastEncoding = true;
    lastEffectColor = Color{0.0f, 0.0f, 0.0f, 1.0f};
}

// The material follows the font, and a font that is null or destroyed clears it. MarkAsChanged
// comes last, once the new font and material are both in place.
void UILabel::SetFont(UIFont* value)
{
    if (KemraEngine::Object::op_Equality(font.Get(), value))
        return;
    font = value;
    CallSetMaterial(Game::IsLive(value) ? value->GetMaterial() : nullptr);
    MarkBoth();
    MarkAsChanged();
}

void UILabel::SetText(covane::String* value)
{
    if (value == nullptr || covane::StringEquals(text, value))
        return;
    text = value;
    MarkBoth();
}

void UILabel::SetLineWidth(int32_t value)
{
    if (lineWidth == value)
        return;
    lineWidth = value;
    MarkBoth();
}

void UILabel::SetEncoding(bool value)
{
    if (encoding == value)
        return;
    encoding = value;
    MarkBoth();
    // Password and encoding exclude each other: whichever is switched on last turns the other off.
    if (value)
        password = false;
}

void UILabel::SetMaxLineCount(int32_t value)
{
    if (maxLineCount == value)
        return;
    // A negative count is stored as 0. GetMultiLine takes a count other than 1 as multi-line, so 0
    // is the unlimited setting.
    maxLineCount = std::max(value, 0);
    MarkBoth();
    if (value == 1)
        password = false;
}

void UILabel::SetMultiLine(bool value)
{
    if (GetMultiLine() == value)
        return;
    // Multi-line has no field of its own; it is read from and written to maxLineCount. Switching
    // it on replaces a count of 1 by 0, and ends password mode, which needs the single line.
    maxLineCount = value ? 0 : 1;
    MarkBoth();
    if (value)
        password = false;
}

void UILabel::SetPassword(bool value)
{
    if (password == value)
        return;
    // A password is one line without encoding, so those settings are overwritten here and their
    // former values are not kept.
    password = value;
    maxLineCount = 1;
    encoding = false;
    MarkBoth();
}

void UILabel::SetShowLastPasswordChar(bool value)
{
    if (showLastPasswordChar == value)
        return;
    showLastPasswordChar = value;
    MarkBoth();
}

void UILabel::SetSymbolStyle(int32_t value)
{
    if (symbolStyle == value)
        return;
    symbolStyle = value;
    MarkBoth();
}

void UILabel::SetEffectStyle(int32_t value)
{
    if (effectStyle == value)
        return;
    effectStyle = value;
    MarkBoth();
}

void UILabel::SetEffectColor(Color value)
{
    if (Game::SameColor(effectColor, value))
        return;
    effectColor = value;
    // Without an effect the colour is not drawn, so the widget is not marked here. The new value
    // still differs from lastEffectColor, so the next GetHasChanged reports it.
    if (effectStyle != EffectNone)
        MarkBoth();
}

// The font and symbolStyle have no snapshot to compare with; a change of either is seen only
// through shouldBeProcessed, which their setters raise. A new field that affects the result needs
// one or the other.
bool UILabel::GetHasChanged()
{
    return shouldBeProcessed || !covane::StringEquals(text, lastText) || lineWidth != lastWidth ||
           encoding != lastEncoding || maxLineCount != lastCount || password != lastPassword ||
           showLastPasswordChar != lastShowLastChar || effectStyle != lastEffect ||
           !Game::SameColor(effectColor, lastEffectColor);
}

// True forces a new run; false declares the present settings processed by copying them into the
// snapshot. The scale is not part of it, since GetProcessedText keeps lastScale itself.
void UILabel::SetHasChanged(bool value)
{
    if (value)
    {
        MarkBoth();
        return;
    }
    lastText = text;
    lastWidth = lineWidth;
    lastEncoding = encoding;
    lastCount = maxLineCount;
    lastPassword = password;
    lastShowLastChar = showLastPasswordChar;
    lastEffect = effectStyle;
    lastEffectColor = effectColor;
    shouldBeProcessed = false;
}

covane::String* UILabel::GetProcessedText()
{
    // The wrap width depends on the scale, and the transform can be scaled without passing through
    // a setter, so the scale is compared here on each call.
    const Vector3 scale = GetCachedTransform()->get_localScale();
    if (Vector3::op_Inequality(scale, lastScale))
    {
        lastScale = scale;
        shouldBeProcessed = true;
    }
    if (GetHasChanged())
        ProcessText();
    return processedText;
}

// Builds processedText in one of three ways: masked for a password, wrapped to the line width, or
// cut by line count alone. With neither limit, or without a font, only the line breaks are
// unescaped. Then it measures the result.
void UILabel::ProcessText()
{
    changed = true;
    // The snapshot is taken before the work, so the early return for a null text also counts as
    // processed and does not run again on each query. In that case the previous processedText and
    // printedSize stay.
    SetHasChanged(false);
    lastText = text;
    if (text == nullptr)
        return;
    UIFont* live = Game::IsLive(font) ? font.Get() : nullptr;
    covane::String* result = UiTools::UnescapeLineBreaks(text);
    // Font measures are relative to the label's scale, so the line width is divided by it: a
    // lineWidth of 200 at scale 20 wraps at 10 units, and printedSize is then at least 10 wide.
    const Vector3 scale = GetCachedTransform()->get_localScale();
    if (password)
    {
        if (live != nullptr)
            result = live->WrapText(result, kNoWidthLimit, 1, false, UIFont::None);
        // The length is taken after wrapping, so the mask covers only the characters that are
        // left. "secret" becomes "******", or "*****t" when the last character is shown.
        const int32_t length = covane::StringLength(result);
        std::u16string mask;
        if (showLastPasswordChar)
        {
            // An empty text has no last character; without this test length - 1 would turn into a
            // huge count.
            if (length > 0)
            {
                mask.assign(static_cast<size_t>(length - 1), kPasswordMask);
                mask += covane::StringChars(result)[length - 1];
            }
        }
        else
            mask.assign(static_cast<size_t>(length), kPasswordMask);
        result = covane::StringNewUTF16(mask.data(), mask.size());
    }
    else if (live != nullptr && lineWidth > 0)
        result = live->WrapText(result, static_cast<float>(lineWidth) / scale.x, maxLineCount, encoding, symbolStyle);
    else if (live != nullptr && maxLineCount > 0)
        result = live->WrapText(result, kNoWidthLimit, maxLineCount, encoding, symbolStyle);
    processedText = result;

    // An empty text measures 1 by 1. A text without a live font starts at 0 by 0 and is raised to
    // 1 by 1 below, so the size is never zero.
    Vector2 size(1.0f, 1.0f);
    if (covane::StringLength(result) > 0)
        size = live != nullptr ? live->CalculatePrintedSize(result, encoding, symbolStyle) : Vector2(0.0f, 0.0f);
    // At least one unit each way, and at least the line width when the
    // label is scaled up to print it.
    if (scale.x > 1.0f && live != nullptr)
        size.x = std::max(size.x, static_cast<float>(lineWidth) / scale.x);
    size.x = std::max(size.x, 1.0f);
    size.y = std::max(size.y, 1.0f);
    printedSize = Vector3(size.x, size.y, 0.0f);
}

// Reads the material from the font again even when the font itself is the same, where SetFont
// would return early.
void UILabel::RefreshFont()
{
    CallSetMaterial(Game::IsLive(font) ? font->GetMaterial() : nullptr);
    MarkBoth();
    MarkAsChanged();
}

// Needs a live font, which both callers check first. A font without a live atlas counts one unit
// per pixel.
float UILabel::PixelSizeOfFont()
{
    UIAtlas* atlas = font->GetAtlas();
    return Game::IsLive(atlas) ? atlas->GetPixelSize() : 1.0f;
}

// Moves the label onto whole pixels but never changes its scale. It acts only when both scale axes
// already match the font size in pixels and the label is not rotated; otherwise it leaves the
// position alone.
void UILabel::MakePositionPerfect()
{
    if (!Game::IsLive(font))
        return;
    const float a = PixelSizeOfFont();
    KemraEngine::Transform* transform = GetCachedTransform();
    const Vector3 scale = transform->get_localScale();
    const int32_t size = font->GetSize();
    if (RoundEven(scale.x / a) != size || RoundEven(scale.y / a) != size)
        return;
    if (!NearIdentity(transform->get_localRotation()))
        return;
    const Vector2 relative = get_relativeSize();
    const int32_t w = RoundEven(relative.x * scale.x / a);
    const int32_t h = RoundEven(relative.y * scale.x / a);
    const Vector3 at = transform->get_localPosition();
    // With a pixel size of 1, x = 10.7 goes down to 10 and y = 4.2 goes up to 5.
    float x = std::floor(at.x / a);
    float y = std::ceil(at.y / a);
    const float z = std::nearbyint(at.z);
    // A centred label of odd width needs its middle on a half pixel to have whole-pixel edges: 67
    // wide at 10.5 spans -23 to 44, while at 10 it would span -23.5 to 43.5. The height below
    // follows the same rule.
    if (w % 2 == 1 && (pivot == Top || pivot == Center || pivot == Bottom))
        x += 0.5f;
    if (h % 2 == 1 && (pivot == Left || pivot == Center || pivot == Right))
        y -= 0.5f;
    const Vector3 snapped(a * x, a * y, z);
    // Snapping a snapped position gives the same position (10.5 goes to 10, then back to 10.5), so
    // repeated fills do not creep, and the transform is written only on a real move.
    if (Vector3::op_Inequality(snapped, at))
        transform->set_localPosition(snapped);
}

// ---- The widget's virtual slots ----

KemraEngine::Object* UILabel::get_material()
{
    // The material is kept after the first lookup. Once it is no longer live the font is asked
    // again, and a null answer is stored too, so the next call retries.
    if (Game::IsLive(material))
        return material.Get();
    KemraEngine::Object* fontMaterial = Game::IsLive(font) ? font->GetMaterial() : nullptr;
    material = fontMaterial;
    return fontMaterial;
}

// Adds the label's own reprocessing to the base behaviour, so a general change also wraps and
// measures the text anew.
void UILabel::MarkAsChanged()
{
    MarkBoth();
    UIWidget::MarkAsChanged();
}

void UILabel::MakePixelPerfect()
{
    // Without a font there is no glyph size to scale to, so the base decides.
    if (!Game::IsLive(font))
    {
        UIWidget::MakePixelPerfect();
        return;
    }
    const float a = PixelSizeOfFont();
    // The scale at which one font pixel covers one pixel. With font size 20 and pixel size 0.5 it
    // is 10, and a relative width of 3.35 gives 3.35 * 10 / 0.5 = 67 pixels.
    const float g = a * static_cast<float>(font->GetSize());
    KemraEngine::Transform* transform = GetCachedTransform();
    const Vector2 relative = get_relativeSize();
    const int32_t w = RoundEven(relative.x * g / a);
    const int32_t h = RoundEven(relative.y * g / a);
    // Unlike in MakePositionPerfect, a rotated label is still placed and scaled here; it only goes
    // without the half-pixel shift.
    const bool upright = NearIdentity(transform->get_localRotation());
    const Vector3 at = transform->get_localPosition();
    float x = std::floor(at.x / a);
    float y = std::ceil(at.y / a);
    const float z = std::nearbyint(at.z);
    if (upright && w % 2 == 1 && (pivot == Top || pivot == Center || pivot == Bottom))
        x += 0.5f;
    if (upright && h % 2 == 1 && (pivot == Left || pivot == Center || pivot == Right))
        y -= 0.5f;
    transform->set_localPosition(Vector3(a * x, a * y, z));
    transform->set_localScale(Vector3(g, g, 1.0f));
}

// The size as a multiple of the label's scale, processed first if a setting changed. Without a
// font it is 1 by 1.
Vector2 UILabel::get_relativeSize()
{
    if (!Game::IsLive(font))
        return Vector2(1.0f, 1.0f);
    if (GetHasChanged())
        ProcessText();
    return Vector2(printedSize.x, printedSize.y);
}

void UILabel::OnStart()
{
    // Moves values from the two legacy fields into the current ones. Each legacy field is then put
    // back to its neutral value, so a second start does not overwrite a later setting.
    if (legacyLineWidth > 0.0f)
    {
        lineWidth = RoundEven(legacyLineWidth);
        legacyLineWidth = 0.0f;
    }
    if (!legacyMultiline)
    {
        maxLineCount = 1;
        legacyMultiline = true;
    }
    RefreshFont();
}

void UILabel::OnFill(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols)
{
    if (!Game::IsLive(font))
        return;
    // Comes before printing, as it may move the transform.
    MakePositionPerfect();
    UIFont* printer = font.Get();
    // The buffers may already hold vertices, so the effects must begin where this label's own
    // begin.
    const int32_t start = verts->size;
    covane::String* shown = GetProcessedText();
    // The pivot's column decides the alignment: left, centre or right.
    const int32_t column = pivot % 3;
    if (column == 0)
        printer->Print(shown, color, verts, uvs, cols, encoding, symbolStyle, UIFont::Left, 0);
    else
    {
        // The alignment width is in font pixels: a relative width of 3.35 at font size 20 gives
        // 67. Left alignment needs no width and passes 0.
        const int32_t width = RoundEven(get_relativeSize().x * static_cast<float>(printer->GetSize()));
        printer->Print(shown, color, verts, uvs, cols, encoding, symbolStyle,
            column == 2 ? UIFont::Right : UIFont::Center, width);
    }
    const Vector3 scale = GetCachedTransform()->get_localScale();
    if (effectStyle == EffectNone || scale.x == 0.0f || scale.y == 0.0f || printer->GetSize() < 1)
        return;
    // One font pixel in the label's relative units, so the effects are offset by a pixel whatever
    // the scale.
    const float p = 1.0f / static_cast<float>(printer->GetSize());
    int32_t from = start;
    int32_t to = verts->size;
    // Each pass turns the given range into a shifted copy and appends the unshifted text behind
    // it. From 8 vertices a shadow makes 16, with the text in 8 to 15.
    ApplyShadow(verts, uvs, cols, from, to, p, -p);
    if (effectStyle != Outline)
        return;
    // The outline adds the three other diagonals. Each pass starts from the range appended by the
    // one before, so the text stays last: 8 vertices end as 40, four shifted layers and the text.
    const float passes[3][2] = {{-p, p}, {p, p}, {-p, -p}};
    for (const auto& pass : passes)
    {
        from = to;
        to = verts->size;
        ApplyShadow(verts, uvs, cols, from, to, pass[0], pass[1]);
    }
}

void UILabel::ApplyShadow(BufferList<Vector3>* verts, BufferList<Vector2>* uvs, BufferList<Color>* cols, int32_t start,
    int32_t end, float dx, float dy)
{
    Color shade = effectColor;
    // The effect fades along with the label: an effect alpha of 0.5 on a label alpha of 0.5 gives
    // 0.25.
    shade.a *= color.a;
    // The end is fixed by the caller, so the appended vertices are not visited. One index serves
    // all three buffers, which must therefore run in step.
    for (int32_t i = start; i < end; ++i)
    {
        verts->Add((*verts)[i]);
        uvs->Add((*uvs)[i]);
        cols->Add((*cols)[i]);
        Vector3& v = (*verts)[i];
        v.x += dx;
        v.y += dy;
        (*cols)[i] = shade;
    }
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// For working state such as the processed text and the snapshot, which is rebuilt at run time and
// kept out of the serialized data.
constexpr uint32_t kRunTime = kFieldPrivate | kFieldNotSerialized;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UILabel, font, kFieldPrivate),
    COVANE_FIELD(UILabel, text, kFieldPrivate),
    COVANE_FIELD(UILabel, lineWidth, kFieldPrivate),
    COVANE_FIELD(UILabel, encoding, kFieldPrivate),
    COVANE_FIELD(UILabel, maxLineCount, kFieldPrivate),
    COVANE_FIELD(UILabel, password, kFieldPrivate),
    COVANE_FIELD(UILabel, showLastPasswordChar, kFieldPrivate),
    COVANE_FIELD(UILabel, effectStyle, kFieldPrivate),
    COVANE_FIELD(UILabel, effectColor, kFieldPrivate),
    COVANE_FIELD(UILabel, symbolStyle, kFieldPrivate),
    COVANE_FIELD(UILabel, legacyLineWidth, kFieldPrivate),
    COVANE_FIELD(UILabel, legacyMultiline, kFieldPrivate),
    COVANE_FIELD(UILabel, shouldBeProcessed, kFieldPrivate),
    COVANE_FIELD(UILabel, processedText, kRunTime),
    COVANE_FIELD(UILabel, lastScale, kRunTime),
    COVANE_FIELD(UILabel, lastText, kRunTime),
    COVANE_FIELD(UILabel, lastWidth, kRunTime),
    COVANE_FIELD(UILabel, lastEncoding, kRunTime),
    COVANE_FIELD(UILabel, lastCount, kRunTime),
    COVANE_FIELD(UILabel, lastPassword, kRunTime),
    COVANE_FIELD(UILabel, lastShowLastChar, kRunTime),
    COVANE_FIELD(UILabel, lastEffect, kRunTime),
    COVANE_FIELD(UILabel, lastEffectColor, kRunTime),
    COVANE_FIELD(UILabel, printedSize, kRunTime),
};
// Accessors are registered under their get_ and set_ property names; those of the text are also
// callable as GetText and SetText.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILabel::Construct, kMethodPublic),
    // The widget's virtual slots this class overrides.
    COVANE_METHOD(UILabel, get_material, kVirtual),
    COVANE_METHOD(UILabel, MarkAsChanged, kVirtual),
    COVANE_METHOD(UILabel, MakePixelPerfect, kVirtual),
    COVANE_METHOD(UILabel, get_relativeSize, kVirtual),
    COVANE_METHOD(UILabel, OnStart, kVirtual),
    COVANE_METHOD(UILabel, OnFill, kVirtual),
    // Properties.
    COVANE_METHOD_NAMED("get_font", &UILabel::GetFont, kMethodPublic),
    COVANE_METHOD_NAMED("set_font", &UILabel::SetFont, kMethodPublic),
    COVANE_METHOD_NAMED("get_text", &UILabel::GetText, kMethodPublic),
    COVANE_METHOD_NAMED("set_text", &UILabel::SetText, kMethodPublic),
    COVANE_METHOD(UILabel, GetText, kMethodPublic),
    COVANE_METHOD(UILabel, SetText, kMethodPublic),
    COVANE_METHOD_NAMED("get_lineWidth", &UILabel::GetLineWidth, kMethodPublic),
    COVANE_METHOD_NAMED("set_lineWidth", &UILabel::SetLineWidth, kMethodPublic),
    COVANE_METHOD_NAMED("get_encoding", &UILabel::GetEncoding, kMethodPublic),
    COVANE_METHOD_NAMED("set_encoding", &UILabel::SetEncoding, kMethodPublic),
    COVANE_METHOD_NAMED("get_maxLineCount", &UILabel::GetMaxLineCount, kMethodPublic),
    COVANE_METHOD_NAMED("set_maxLineCount", &UILabel::SetMaxLineCount, kMethodPublic),
    COVANE_METHOD_NAMED("get_multiLine", &UILabel::GetMultiLine, kMethodPublic),
    COVANE_METHOD_NAMED("set_multiLine", &UILabel::SetMultiLine, kMethodPublic),
    COVANE_METHOD_NAMED("get_password", &UILabel::GetPassword, kMethodPublic),
    COVANE_METHOD_NAMED("set_password", &UILabel::SetPassword, kMethodPublic),
    COVANE_METHOD_NAMED("get_showLastPasswordChar", &UILabel::GetShowLastPasswordChar, kMethodPublic),
    COVANE_METHOD_NAMED("set_showLastPasswordChar", &UILabel::SetShowLastPasswordChar, kMethodPublic),
    COVANE_METHOD_NAMED("get_symbolStyle", &UILabel::GetSymbolStyle, kMethodPublic),
    COVANE_METHOD_NAMED("set_symbolStyle", &UILabel::SetSymbolStyle, kMethodPublic),
    COVANE_METHOD_NAMED("get_effectStyle", &UILabel::GetEffectStyle, kMethodPublic),
    COVANE_METHOD_NAMED("set_effectStyle", &UILabel::SetEffectStyle, kMethodPublic),
    COVANE_METHOD_NAMED("get_effectColor", &UILabel::GetEffectColor, kMethodPublic),
    COVANE_METHOD_NAMED("set_effectColor", &UILabel::SetEffectColor, kMethodPublic),
    COVANE_METHOD_NAMED("get_hasChanged", &UILabel::GetHasChanged, kMethodPublic),
    COVANE_METHOD_NAMED("set_hasChanged", &UILabel::SetHasChanged, kMethodPublic),
    COVANE_METHOD_NAMED("get_processedText", &UILabel::GetProcessedText, kMethodPublic),
    COVANE_METHOD(UILabel, RefreshFont, kMethodPublic),
    COVANE_METHOD(UILabel, MakePositionPerfect, kMethodPublic),
    COVANE_METHOD(UILabel, ApplyShadow, kMethodPrivate),
};
KEMRA_GAME_CLASS(UILabelClass, With(Game::DeclareGameClass("UILabel", "UIWidget", kTypePublic | kTypeSerializable,
    sizeof(UILabel)), kFields, kMethods))
}
