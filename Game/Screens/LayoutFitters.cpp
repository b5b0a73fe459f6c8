/*
 * Holds three unrelated components that share no state. LocalizedScaleHelper and FullScreenTexture
 * adjust their own object once from Start, and their public methods can be called again later.
 * LabelBatchTool does nothing until one of its methods is called; its replacing methods hand a
 * small step to Walk, which visits the labels of the object tree and leaves the choice of which to
 * change to the step.
 */
#include "Game/Screens/LayoutFitters.h"

#include <vector>

#include "Game/ScriptCalls.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/gui/GUIElements.h"
#include "ScriptAPI/rendering/Textures.h"

namespace
{
using KemraEngine::Transform;
using KemraEngine::Vector3;

// The four languages of the helper; only the first (0) is enlarged.
constexpr const char* kLanguages[4] = {"Japanese", "English", "French", "German"};

// Returns the index in kLanguages, or -1 for a name that is not listed. The comparison is exact,
// so a different spelling or letter case also gives -1.
int LanguageValue(const std::string& language)
{
    for (int i = 0; i < 4; ++i)
        if (language == kLanguages[i])
            return i;
    return -1;
}

Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}
}

void LocalizedScaleHelper::ApplyLanguage()
{
    widget = GetComponentInChildren<UIWidget>();
    if (!widget)
    {
        Game::LogDebug("LocalizedScaleHelper: no widget to scale");
        return;
    }
    // The scale belongs to this object's own transform while the colour belongs to the widget,
    // which may sit on a child. Both are read before either is written, because the branches below
    // compute from the saved values.
    Transform* own = TransformOf(this);
    savedScale = own->get_localScale();
    savedColour = widget->GetColor();
    Localization* localization = Localization::s_Instance;
    // Without a live localization or a current language, the name matches no table entry and the
    // code takes the same path as for any language that is not enlarged.
    const std::string language = Game::IsLive(localization) && localization->GetCurrentLanguage() != nullptr
        ? covane::StringToUTF8(localization->GetCurrentLanguage())
        : std::string();
    if (LanguageValue(language) == 0)
    {
        widget->SetColor(Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f));
        // With the default factor of 1.5, a saved scale of (2, 2, 1) becomes (3, 3, 1.5).
        own->set_localScale(savedScale * scaleFactor);
        return;
    }
    widget->SetColor(savedColour);
    own->set_localScale(savedScale);
}

// Works out the inset that keeps the texture's proportions on the current screen. An object
// without a live picture or texture is left untouched, position included.
void FullScreenTexture::FitToScreen()
{
    auto* picture = GetComponent<KemraEngine::GUITexture>();
    KemraEngine::Texture* texture = Game::IsLive(picture) ? picture->get_texture() : nullptr;
    if (!Game::IsLive(texture))
        return;
    // A GUITexture is placed in screen fractions from 0 to 1, so 0.5 on both axes is the centre at
    // every resolution.
    TransformOf(this)->set_position(Vector3(0.5f, 0.5f, 0.0f));
    // The zero inset adds no bars. It stays in force when keepAspect is off, when a size is not
    // positive, or when both aspects are equal.
    KemraEngine::Rect inset{0.0f, 0.0f, 0.0f, 0.0f};
    const float width = static_cast<float>(ResolutionFitter::GetScreenWidth());
    const float height = static_cast<float>(ResolutionFitter::GetScreenHeight());
    // The height checks guard the two divisions below. The later division by textureAspect happens
    // only when it exceeds screenAspect, which is positive here, so it cannot be by zero.
    if (keepAspect && width > 0.0f && height > 0.0f && texture->get_height() > 0)
    {
        const float textureAspect = static_cast<float>(texture->get_width()) / static_cast<float>(texture->get_height());
        const float screenAspect = width / height;
        if (textureAspect > screenAspect)
        {
            // The texture is wider than the screen, so bars go above and below. A 1000x500 texture
            // on 800x600 has aspect 2 and needs a height of 400, which gives a bar of 100 and the
            // inset (0, 100, 0, -200). The integer cast drops any fraction, so bars are whole
            // pixels.
            const float bar = static_cast<float>(static_cast<int32_t>((height - width / textureAspect) * 0.5f));
            inset = KemraEngine::Rect{0.0f, bar, 0.0f, -2.0f * bar};
        }
        else if (textureAspect < screenAspect)
        {
            // The texture is narrower, so the bars go left and right. A 500x500 texture on 800x600
            // needs a width of 600, which gives a bar of 100 and the inset (100, 0, -200, 0).
            const float bar = static_cast<float>(static_cast<int32_t>((width - textureAspect * height) * 0.5f));
            inset = KemraEngine::Rect{bar, 0.0f, -2.0f * bar, 0.0f};
        }
    }
    picture->set_pixelInset(inset);
}

// Both colours of ReplaceColour start as the same opaque black, so it changes nothing visible
// until one is edited. fontColour starts with alpha 0 and needs a value before RecolourByStyle is
// used.
void LabelBatchTool::Construct()
{
    toColour = fromColour = Game::MakeColor(0.0f, 0.0f, 0.0f, 1.0f);
    labelScale = Vector3(64.0f, 64.0f, 64.0f);
    fontColour = Game::MakeColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// Uses its own stack instead of recursion, so a deep tree does not use up the call stack. An
// object without a label is passed over, but its children are still visited.
template<class Step>
void LabelBatchTool::Walk(Step step)
{
    std::vector<Transform*> pending{TransformOf(this)};
    while (!pending.empty())
    {
        Transform* at = pending.back();
        pending.pop_back();
        if (!Game::IsLive(at))
            continue;
        if (UILabel* label = at->GetComponent<UILabel>(); Game::IsLive(label))
            step(label);
        // The last one pushed is popped first, hence the backward loop: children 0, 1, 2 are
        // pushed as 2, 1, 0, and the whole subtree of 0 is finished before 1 is taken.
        for (int32_t i = at->get_childCount() - 1; i >= 0; --i)
            pending.push_back(at->GetChild(i));
    }
}

void LabelBatchTool::ReplaceFont()
{
    Walk([this](UILabel* label) {
        UIFont* font = label->GetFont();
        // An unset fromFont selects the labels that have no live font. Otherwise fonts are
        // compared by name, so two separate font objects with the same name count as equal.
        const bool matches = !fromFont ? !Game::IsLive(font)
                                       : Game::IsLive(font) &&
                covane::StringToUTF8(font->get_name()) == covane::StringToUTF8(fromFont->get_name());
        if (!matches)
            return;
        label->SetFont(nullptr);
        label->SetFont(toFont.Get());
    });
}

void LabelBatchTool::ReplaceColour()
{
    Walk([this](UILabel* label) {
        if (Game::SameColor(label->GetColor(), fromColour))
            label->SetColor(toColour);
    });
}

void LabelBatchTool::RefreshLabels()
{
    // The mark comes before the read, so the text is requested from a label already flagged as
    // changed. The returned text is dropped; the call is made for its effect on the label.
    Walk([](UILabel* label) {
        label->CallMarkAsChanged();
        label->GetProcessedText();
    });
}

// Needs scaledFont, which can be assigned directly or filled from copyFont by CopyFont; without it
// no label is touched. The scale is replaced by labelScale, not multiplied, so repeated runs end
// with the same size.
void LabelBatchTool::ReplaceFontAndScale()
{
    if (!scaledFont)
        return;
    Walk([this](UILabel* label) {
        if (label->GetEffectStyle() != matchStyle)
            return;
        label->SetFont(scaledFont.Get());
        label->CallMarkAsChanged();
        label->GetProcessedText();
        TransformOf(label)->set_localScale(labelScale);
    });
}

// Selects by colourMatchStyle, which is independent of the matchStyle used for fonts, so the two
// passes can target different labels.
void LabelBatchTool::RecolourByStyle()
{
    Walk([this](UILabel* label) {
        if (label->GetEffectStyle() == colourMatchStyle)
            label->SetColor(fontColour);
    });
}

void LabelBatchTool::AddMissingComponent()
{
    Walk([](UILabel* label) {
        KemraEngine::GameObject* object = label->get_gameObject();
        // The check keeps a repeated run from adding a second companion to the same object.
        if (!Game::IsLive(object->GetComponent<UILocalizeScale>()))
            object->AddComponent<UILocalizeScale>();
    });
}

namespace
{
using namespace covane;

constexpr FieldDef kHelperFields[] = {
    COVANE_FIELD(LocalizedScaleHelper, widget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(LocalizedScaleHelper, scaleFactor, kFieldPublic),
    COVANE_FIELD(LocalizedScaleHelper, savedColour, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(LocalizedScaleHelper, savedScale, kFieldPrivate | kFieldNotSerialized),
};
// Construct is registered under the runtime's constructor name, which is how defaults such as the
// 1.5 factor reach a new object; the C++ fields have no initialisers of their own.
constexpr MethodDef kHelperMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LocalizedScaleHelper::Construct, kMethodPublic),
    COVANE_METHOD(LocalizedScaleHelper, ApplyLanguage, kMethodPublic),
    COVANE_METHOD(LocalizedScaleHelper, Start, kMethodPrivate),
};
KEMRA_GAME_CLASS(LocalizedScaleHelperClass, With(Game::DeclareGameClass("LocalizedScaleHelper",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(LocalizedScaleHelper)), kHelperFields,
    kHelperMethods))

constexpr FieldDef kTextureFields[] = {COVANE_FIELD(FullScreenTexture, keepAspect, kFieldPublic)};
constexpr MethodDef kTextureMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FullScreenTexture::Construct, kMethodPublic),
    COVANE_METHOD(FullScreenTexture, FitToScreen, kMethodPublic),
    COVANE_METHOD(FullScreenTexture, Start, kMethodPrivate),
};
KEMRA_GAME_CLASS(FullScreenTextureClass, With(Game::DeclareGameClass("FullScreenTexture", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(FullScreenTexture)), kTextureFields, kTextureMethods))

constexpr FieldDef kToolFields[] = {
    COVANE_FIELD(LabelBatchTool, fromFont, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, toFont, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, toColour, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, fromColour, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, copyFont, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, matchStyle, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, scaledFont, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, labelScale, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, colourMatchStyle, kFieldPublic),
    COVANE_FIELD(LabelBatchTool, fontColour, kFieldPublic),
};
// Walk is absent because it is a template without a single address to register, and it is reached
// only through the methods listed here.
constexpr MethodDef kToolMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LabelBatchTool::Construct, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, ReplaceFont, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, ReplaceColour, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, RefreshLabels, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, ReplaceFontAndScale, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, RecolourByStyle, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, AddMissingComponent, kMethodPublic),
    COVANE_METHOD(LabelBatchTool, CopyFont, kMethodPublic),
};
KEMRA_GAME_CLASS(LabelBatchToolClass, With(Game::DeclareGameClass("LabelBatchTool", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LabelBatchTool)), kToolFields, kToolMethods))
}
