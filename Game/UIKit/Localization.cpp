/*
 * Holds the key-to-text dictionary of one language and derives from that language its number
 * format, its codes and the font the labels use. GetCurrentLanguage chooses a language on first
 * need and hands it to SetCurrentLanguage, which goes through LoadLanguage to Load. Load stores
 * the language name first, because the number format and font are looked up by it, then fills the
 * dictionary, tells the scene and switches the font. Get reads whatever dictionary is in place and
 * starts no loading itself. The instance is shared through s_Instance, which Awake, OnEnable,
 * OnDestroy and get_Instance keep up to date.
 */
#include "Game/UIKit/Localization.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Game/GameNative.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/ByteReader.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Resources.h"

// Tested with op_Implicit instead of a plain null check where it matters whether the object still
// lives, since the pointer can outlast a destroyed one.
Localization* Localization::s_Instance = nullptr;

namespace localization
{
namespace
{
// Row order is part of the contract: kDefaultLanguage points at row 11 (English), and
// LanguageOfTag addresses rows 6 and 7 by number. A row added or moved means changing those
// numbers as well as kLanguageCount.
constexpr Language kLanguages[kLanguageCount] = {
    {"French", "fr", "fr", nullptr, "fr-FR", "fre"},
    {"German", "de", "de", nullptr, "de-DE", "ger"},
    {"Italian", "it", "it", nullptr, "it-IT", "ita"},
    {"Spanish", "es", "es", nullptr, "es-ES", "spa"},
    {"Japanese", "ja", "ja", nullptr, "ja-JP", "jpn"},
    {"Korean", "ko", "ko", nullptr, "ko-KR", "kor"},
    // Selected by "pt" only when the whole tag is the variant tag.
    {"Brazilian", "pb", nullptr, nullptr, "pt-BR", "pob"},
    {"Portuguese", "pt", "pt", nullptr, "pt-BR", "por"},
    {"Russian", "ru", "ru", nullptr, "ru-RU", "rus"},
    {"Chinese", "zh", "zh", "cn", "zh-CN", "chi"},
    // The culture is the second detection code's own text.
    {"Norwegian", "no", "no", "nb", "nb", "nor"},
    {"English", "en", "en", nullptr, "en-US", "eng"},
};
}

// No range check: the index must be 0 to 11, so callers replace the -1 of IndexOfLanguage with the
// default before coming here.
const Language& LanguageAt(int index)
{
    return kLanguages[index];
}

// Case matters here, unlike in LoadLanguage: "French" gives 0 but "french" gives -1. Language
// files therefore need the exact spelling of the table to get their own culture and codes.
int IndexOfLanguage(const std::string& name)
{
    for (int i = 0; i < kLanguageCount; ++i)
        if (name == kLanguages[i].name)
            return i;
    return -1;
}
}

namespace
{
using localization::kLanguageCount;

Game::NativeSlot<char*()> s_GetCountry;
Game::NativeSlot<char*()> s_GetPreferredLanguage;

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which the bytes of non-ASCII UTF-8 would be where char is signed.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Null turns into an empty string, so callers can compare or look up the result without a check of
// their own.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}

bool IsEmpty(covane::String* text)
{
    return covane::StringLength(text) == 0;
}

void Log(const std::string& text)
{
    KemraEngine::Debug::Log(covane::StringNew(text.c_str()));
}
}

void Localization::Construct()
{
    // An empty dictionary from the start lets Get hand back keys before any language has loaded.
    dictionary = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(
        "System.Collections.Generic.Dictionary`2<System.String,System.String>")));
    country = covane::StringNew("");
}

void Localization::Awake()
{
    // The second test matters when get_Instance found this object before its Awake ran: it is
    // already registered, yet still has to be marked to survive scene loads and must not destroy
    // itself as a copy.
    if (!KemraEngine::Object::op_Implicit(s_Instance) || s_Instance == this)
    {
        s_Instance = this;
        KemraEngine::Object::DontDestroyOnLoad(get_gameObject());
        return;
    }
    // One localisation across scene loads: a later copy removes itself.
    KemraEngine::Object::DestroyNow(get_gameObject());
}

// Fills the slot when the registered instance is gone, for example when this component is enabled
// again later; a live instance is left in place.
void Localization::OnEnable()
{
    if (!KemraEngine::Object::op_Implicit(s_Instance))
        s_Instance = this;
}

void Localization::OnDestroy()
{
    // Only the registered instance clears the slot, so a copy that Awake removed does not
    // unregister the one that stays.
    if (s_Instance == this)
        s_Instance = nullptr;
    // Labels would otherwise keep printing through a font this one chose.
    if (Game::IsLive(referenceFont))
        referenceFont->SetReplacement(nullptr);
}

// Tries the registered instance, then one found in the scene, then makes one. Nothing here gives a
// made instance any language files, so its lookups return the keys until files or texts are set.
Localization* Localization::get_Instance()
{
    if (KemraEngine::Object::op_Implicit(s_Instance))
        return s_Instance;
    // A scene's own localisation (with its language files) comes first.
    if (Localization* found = KemraEngine::Object::FindObjectOfType<Localization>(); KemraEngine::Object::op_Implicit(found))
    {
        // Stored at once, so the next call takes the short way even if the found object's Awake
        // has not run yet.
        s_Instance = found;
        return found;
    }
    KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(kObjectName));
    KemraEngine::Object::DontDestroyOnLoad(holder);
    // Awake of the added component sets the instance.
    Localization* made = KemraEngine::ScriptCast<Localization>(
        holder->AddComponent(KemraEngine::TypeOf<Localization>()));
    s_Instance = made;
    return made;
}

// Chooses only while no language is set, in this order: the device's language, startingLanguage,
// the first language file. On a Swedish device detection falls back to "English"; without a file
// of that name startingLanguage is tried next. The result can still be empty when no file matches.
covane::String* Localization::GetCurrentLanguage()
{
    // The fixed language wins over any earlier choice on every call, and its name is returned
    // whether or not a file for it was found.
    if (alwaysUseStartingLanguage)
    {
        SetCurrentLanguage(startingLanguage);
        return startingLanguage;
    }
    if (IsEmpty(currentLanguage))
    {
        // A name without a matching file leaves currentLanguage as it was, so testing it for
        // emptiness again tells whether the attempt worked.
        SetCurrentLanguage(DetectLanguage());
        if (IsEmpty(currentLanguage))
            SetCurrentLanguage(startingLanguage);
        if (IsEmpty(currentLanguage) && languages != nullptr && covane::ArrayLength(languages) > 0)
        {
            auto* first = static_cast<KemraEngine::TextAsset*>(covane::ArrayGetObject(languages, 0));
            if (KemraEngine::Object::op_Implicit(first))
                SetCurrentLanguage(first->get_name());
        }
    }
    return currentLanguage;
}

void Localization::SetCurrentLanguage(covane::String* name)
{
    if (languages == nullptr)
        return;
    // Choosing the current language again skips parsing, the message and the font work. The
    // comparison is exact, so a different letter case goes on to LoadLanguage and loads the file
    // anew.
    if (currentLanguage != nullptr && name != nullptr && covane::StringEquals(currentLanguage, name))
        return;
    LoadLanguage(name);
}

// Returns true once a file whose name matches, in any letter case, is loaded. An unknown name
// gives false and keeps the old dictionary and language.
bool Localization::LoadLanguage(covane::String* name)
{
    // An empty name swaps in an empty dictionary, after which Get returns the keys themselves; the
    // loop below is then skipped.
    if (IsEmpty(name))
        dictionary = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(
            "System.Collections.Generic.Dictionary`2<System.String,System.String>")));
    const std::string wanted = Lower(UTF8(name));
    const size_t count = languages != nullptr ? covane::ArrayLength(languages) : 0;
    for (size_t i = 0; i < count && !wanted.empty(); ++i)
    {
        auto* asset = static_cast<KemraEngine::TextAsset*>(covane::ArrayGetObject(languages, i));
        if (KemraEngine::Object::op_Implicit(asset) && Lower(UTF8(asset->get_name())) == wanted)
        {
            Load(asset);
            return true;
        }
    }
    return false;
}

void Localization::Load(KemraEngine::TextAsset* asset)
{
    // Must come first, as UpdateNumberFormat and UpdateFont both read it. It takes the file's own
    // spelling, not the one asked for.
    currentLanguage = asset->get_name();
    UpdateNumberFormat();
    RefreshCountry();
    covane::Array* bytes = asset->get_bytes();
    // The bytes are copied out of the managed array into a buffer that the reader takes over; a
    // file without bytes leaves it empty.
    std::vector<uint8_t> data;
    if (bytes != nullptr)
    {
        const auto* begin = reinterpret_cast<const uint8_t*>(covane::ArrayElements(bytes));
        data.assign(begin, begin + covane::ArrayLength(bytes));
    }
    // Replaced before the message goes out, so that receivers asking for their texts already get
    // the new language.
    dictionary = ByteReader(std::move(data)).ReadDictionary();
    UiTools::BroadcastWith(covane::StringNew(kLocalizeMessage), this);
    // Comes last because it raises when there is no reference font; by then the texts are in place
    // and the message has been sent.
    UpdateFont();
}

covane::String* Localization::Get(covane::String* key)
{
    if (key == nullptr)
        covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The find gives a position in the dictionary's value array, or a negative number for a
    // missing key. A missing "Play" thus comes back as "Play", which keeps untranslated text
    // visible.
    const int32_t index = covane::DictionaryFind(dictionary, &key);
    return index >= 0 ? static_cast<covane::String*>(covane::ArrayGetObject(dictionary->_values, static_cast<size_t>(index)))
                      : key;
}

// The change lasts until the next Load, which replaces the whole dictionary, and sends no message,
// so text already shown is not refreshed from here.
void Localization::Set(covane::String* key, covane::String* text)
{
    const int32_t index = covane::DictionaryFind(dictionary, &key);
    if (index >= 0)
    {
        // An existing entry is overwritten in its slot; the add below runs only for a key that is
        // absent.
        covane::ArraySetObject(dictionary->_values, static_cast<size_t>(index), text);
        return;
    }
    covane::DictionaryAdd(dictionary, &key, &text);
}

// Null until a language has loaded, since only UpdateNumberFormat sets the culture name; callers
// have to allow for that.
const covane::NumberFormat* Localization::GetNumberFormat()
{
    return numberFormat != nullptr ? covane::FindCulture(UTF8(numberFormat)) : nullptr;
}

// A language outside the table, or none at all, reports the default row's code "en". "Brazilian"
// gives "pb" and "Portuguese" gives "pt".
covane::String* Localization::GetLanguageCode()
{
    const int index = localization::IndexOfLanguage(UTF8(currentLanguage));
    return covane::StringNew(localization::LanguageAt(index >= 0 ? index : localization::kDefaultLanguage).code);
}

// Same lookup for the second code: "Brazilian" gives "pob", an unknown language "eng".
covane::String* Localization::GetAltLanguageCode()
{
    const int index = localization::IndexOfLanguage(UTF8(currentLanguage));
    return covane::StringNew(index >= 0 ? localization::LanguageAt(index).altCode : localization::kDefaultAltCode);
}

void Localization::RefreshCountry()
{
    country = GetDeviceCountry();
}

// Never gives null: a missing native text becomes an empty string.
covane::String* Localization::GetDeviceCountry()
{
    covane::String* text = Game::TakeNativeText(s_GetCountry.Get("__Internal::Q4TGetCountry")());
    return text != nullptr ? text : covane::StringNew("");
}

// Only reports the language; selecting it is left to the caller, as GetCurrentLanguage does.
covane::String* Localization::DetectLanguage()
{
    Log("Detecting the device language");
    covane::String* language = DetectDeviceLanguage();
    Log("Device language: " + UTF8(language));
    return language;
}

// Maps a tag to a table name by its first two letters: "fr-CA" gives "French", "nb-NO" gives
// "Norwegian" through the second code, and "sv-SE", which no row knows, gives "English".
const char* Localization::LanguageOfTag(const std::string& tag)
{
    using namespace localization;
    // A tag too short to hold a code speaks the default language.
    if (tag.size() < 2)
        return LanguageAt(kDefaultLanguage).name;
    const std::string code = Lower(tag.substr(0, 2));
    // Portuguese is the one language where the rest of the tag counts. "pt-BR" in any letter case
    // gives row 6, "Brazilian"; "pt-PT" and plain "pt" give row 7.
    if (code == LanguageAt(7).detection)
        return LanguageAt(Lower(tag) == Lower(kVariantTag) ? 6 : 7).name;
    for (int i = 0; i < kLanguageCount; ++i)
    {
        const Language& language = LanguageAt(i);
        // The null checks are needed because comparing a std::string with a null pointer is
        // undefined. They also keep row 6, which has no detection code, out of this loop.
        if ((language.detection != nullptr && code == language.detection) ||
            (language.extraDetection != nullptr && code == language.extraDetection))
            return language.name;
    }
    return LanguageAt(kDefaultLanguage).name;
}

covane::String* Localization::DetectDeviceLanguage()
{
    // A null text becomes an empty tag, which LanguageOfTag answers with the default language.
    covane::String* tagText = Game::TakeNativeText(s_GetPreferredLanguage.Get("__Internal::_KemraGetPreferredLanguage")());
    const std::string tag = UTF8(tagText);
    Log("Device language code " + Lower(tag.substr(0, std::min<size_t>(2, tag.size()))) + " of \"" + tag + "\"");
    return covane::StringNew(LanguageOfTag(tag));
}

// Has to run after currentLanguage changes. "Norwegian" gives "nb"; a name outside the table gives
// "en-US".
void Localization::UpdateNumberFormat()
{
    const int index = localization::IndexOfLanguage(UTF8(currentLanguage));
    numberFormat = covane::StringNew(index >= 0 ? localization::LanguageAt(index).culture : localization::kDefaultCulture);
}

void Localization::UpdateFont()
{
    const std::string language = UTF8(currentLanguage);
    const std::string lower = Lower(language);
    if (KemraEngine::Debug::get_isDebugBuild())
        Log("Font for the language " + language + " (" + lower + ")");
    using localization::kFontLanguages;
    // Pairs a cache member with its resource path. The cache is held by pointer so that a font
    // loaded below lands in the member itself.
    struct Choice
    {
        KemraEngine::Ref<UIFont>* cache;
        covane::String* path;
    };
    // Every language without a font of its own keeps this default. "Japanese", lower-cased, equals
    // kFontLanguages[0] and so takes fontA and fontPathA.
    Choice choice = {&defaultFont, defaultFontPath};
    if (lower == kFontLanguages[0])
        choice = {&fontA, fontPathA};
    else if (lower == kFontLanguages[1])
        choice = {&fontB, fontPathB};
    else if (lower == kFontLanguages[2])
        choice = {&fontC, fontPathC};
    else if (lower == kFontLanguages[3])
        choice = {&fontD, fontPathD};
    // Loads only when the cached font is gone. ReleaseUnusedFonts empties the other caches after
    // each switch, so going back to an earlier font loads it again.
    if (!Game::IsLive(*choice.cache))
        *choice.cache = KemraEngine::ScriptCast<UIFont>(
            KemraEngine::Resources::Load(choice.path, KemraEngine::TypeOf<UIFont>()));
    if (!Game::IsLive(referenceFont))
        Game::RaiseNullReference();
    // A font that failed to load clears the replacement, so the previous language's font does not
    // stay on.
    referenceFont->SetReplacement(Game::IsLive(*choice.cache) ? choice.cache->Get() : nullptr);
    ReleaseUnusedFonts();
}

void Localization::ReleaseUnusedFonts()
{
    // What counts as in use is the reference font's replacement, not the current language. Without
    // a reference font this is null and all five caches are emptied.
    UIFont* inUse = Game::IsLive(referenceFont) ? referenceFont->GetReplacement() : nullptr;
    for (KemraEngine::Ref<UIFont>* cache : {&defaultFont, &fontC, &fontB, &fontA, &fontD})
        if (Game::IsLive(*cache) && cache->Get() != inUse)
            *cache = nullptr;
    // Must follow the loop: a font still held by a cache would count as used and stay in memory.
    KemraEngine::Resources::UnloadUnusedAssets();
}

namespace
{
using namespace covane;

// The flags part the settings stored with the scene from state rebuilt at run time. The array and
// the dictionary spell out their types because their C++ types do not name the elements.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(Localization, startingLanguage, kFieldPublic),
    COVANE_FIELD(Localization, alwaysUseStartingLanguage, kFieldPublic),
    COVANE_FIELD_TYPED(Localization, languages, "KemraEngine.TextAsset[]", kFieldPublic),
    COVANE_FIELD_TYPED(Localization, dictionary, "System.Collections.Generic.Dictionary`2<System.String,System.String>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, currentLanguage, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, referenceFont, kFieldPublic),
    COVANE_FIELD(Localization, defaultFontPath, kFieldPublic),
    COVANE_FIELD(Localization, fontPathB, kFieldPublic),
    COVANE_FIELD(Localization, fontPathA, kFieldPublic),
    COVANE_FIELD(Localization, fontPathC, kFieldPublic),
    COVANE_FIELD(Localization, fontPathD, kFieldPublic),
    COVANE_FIELD(Localization, defaultFont, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, fontB, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, fontA, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, fontC, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, fontD, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, numberFormat, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(Localization, country, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(Localization, s_Instance, kFieldPrivate),
};
// Awake, OnEnable and OnDestroy are listed so that the engine can call them by name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Localization::Construct, kMethodPublic),
    COVANE_METHOD(Localization, Awake, kMethodPrivate),
    COVANE_METHOD(Localization, OnEnable, kMethodPrivate),
    COVANE_METHOD(Localization, OnDestroy, kMethodPrivate),
    COVANE_METHOD(Localization, get_Instance, kMethodPublic),
    COVANE_METHOD(Localization, GetCurrentLanguage, kMethodPublic),
    COVANE_METHOD(Localization, SetCurrentLanguage, kMethodPublic),
    COVANE_METHOD(Localization, Get, kMethodPublic),
    COVANE_METHOD(Localization, Set, kMethodPublic),
    COVANE_METHOD(Localization, GetCountry, kMethodPublic),
    COVANE_METHOD(Localization, GetLanguageCode, kMethodPublic),
    COVANE_METHOD(Localization, GetAltLanguageCode, kMethodPublic),
    COVANE_METHOD(Localization, RefreshCountry, kMethodPublic),
    COVANE_METHOD(Localization, DetectLanguage, kMethodPublic),
    COVANE_METHOD(Localization, UpdateFont, kMethodPublic),
    COVANE_METHOD(Localization, ReleaseUnusedFonts, kMethodPublic),
};
KEMRA_GAME_CLASS(LocalizationClass, With(Game::DeclareGameClass("Localization", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Localization)), kFields, kMethods))
}
