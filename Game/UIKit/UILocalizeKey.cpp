/*
 * Holds one override text and hands it out when the localisation's country and language code both
 * match its own. UILocalize::GetText asks the components on an object in turn and prefers such a
 * text to the dictionary's.
 */
#include "Game/UIKit/UILocalizeKey.h"

#include <cwctype>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"

namespace
{
// Codes and countries are compared as the invariant culture does: letter by
// letter in lower case.
bool EqualsIgnoringCase(covane::String* a, covane::String* b)
{
    const int32_t length = covane::StringLength(a);
    // Two nulls are equal, while one null or a difference in length is not. Past this point both
    // strings exist and share a length, so one index can walk them together.
    if (a == nullptr || b == nullptr || length != covane::StringLength(b))
        return a == nullptr && b == nullptr;
    const char16_t* x = covane::StringChars(a);
    const char16_t* y = covane::StringChars(b);
    for (int32_t i = 0; i < length; ++i)
        if (x[i] != y[i] && std::towlower(static_cast<wint_t>(x[i])) != std::towlower(static_cast<wint_t>(y[i])))
            return false;
    return true;
}
}

void UILocalizeKey::Construct()
{
    languageCode = covane::StringNew("");
    country = covane::StringNew("");
    value = covane::StringNew("");
}

covane::String* UILocalizeKey::GetValue(Localization* localization)
{
    if (!Game::IsLive(localization))
        return nullptr;
    // Both parts must match: the right language in another country gives null. The value is
    // returned even when empty, and GetText skips it then.
    if (EqualsIgnoringCase(country, localization->GetCountry()) &&
        EqualsIgnoringCase(languageCode, localization->GetLanguageCode()))
        return value;
    return nullptr;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UILocalizeKey, languageCode, kFieldPublic),
    COVANE_FIELD(UILocalizeKey, country, kFieldPublic),
    COVANE_FIELD(UILocalizeKey, value, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalizeKey::Construct, kMethodPublic),
    COVANE_METHOD(UILocalizeKey, GetValue, kMethodPublic),
};
KEMRA_GAME_CLASS(UILocalizeKeyClass, With(Game::DeclareGameClass("UILocalizeKey", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UILocalizeKey)), kFields, kMethods))
}
