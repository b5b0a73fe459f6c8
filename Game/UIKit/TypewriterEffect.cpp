/*
 * Reveals a label's text one character at a time. The first Update finds the label, wraps its
 * whole text and keeps the result in fullText; from then on a growing piece of that text is put
 * back into the label, paced by nextChar. When offset reaches the end, the component destroys
 * itself.
 */
#include "Game/UIKit/TypewriterEffect.h"

#include <algorithm>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "ScriptAPI/core/Time.h"

namespace
{
bool EndsASentence(char16_t unit)
{
    return unit == u'.' || unit == u'?' || unit == u'!' || unit == u'\n';
}
}

void TypewriterEffect::Update()
{
    if (!Game::IsLive(label))
    {
        label = GetComponent<UILabel>();
        if (!Game::IsLive(label))
            Game::RaiseNullReference();
        label->SetEncoding(false);
        label->SetSymbolStyle(UIFont::None);
        const float scaleX = static_cast<KemraEngine::Transform*>(label->get_transform())->get_localScale().x;
        UIFont* font = label->GetFont();
        if (!Game::IsLive(font))
            Game::RaiseNullReference();
        // Wrapping the full text once keeps a half typed word from jumping to the next line as it
        // grows. The width is divided by the label's scale, so 400 at a scale of 20 gives 20.
        fullText = font->WrapText(label->GetText(), static_cast<float>(label->GetLineWidth()) / scaleX,
            label->GetMaxLineCount(), false, UIFont::None);
    }
    if (offset >= covane::StringLength(fullText))
    {
        KemraEngine::Object::DestroyNow(this);
        return;
    }
    const float now = KemraEngine::Time::get_time();
    if (nextChar > now)
        return;
    // A rate of zero or less becomes 1, which keeps the division below valid.
    charsPerSecond = std::max(1, charsPerSecond);
    float delay = 1.0f / static_cast<float>(charsPerSecond);
    // This is the character about to appear, so the longer pause follows it: at 40 per second, 0.1
    // seconds instead of 0.025.
    if (EndsASentence(covane::StringChars(fullText)[offset]))
        delay *= 4.0f;
    // Counted from now, not from the time that was due, so a slow frame is not caught up and each
    // Update adds at most one character.
    nextChar = now + delay;
    ++offset;
    label->SetText(covane::StringNewUTF16(covane::StringChars(fullText), static_cast<size_t>(offset)));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TypewriterEffect, charsPerSecond, kFieldPublic),
    COVANE_FIELD(TypewriterEffect, label, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TypewriterEffect, fullText, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TypewriterEffect, offset, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TypewriterEffect, nextChar, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TypewriterEffect::Construct, kMethodPublic),
    COVANE_METHOD(TypewriterEffect, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TypewriterEffectClass, With(Game::DeclareGameClass("TypewriterEffect", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TypewriterEffect)), kFields, kMethods))
}
