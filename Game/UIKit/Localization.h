#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIFont.h"
#include "Platform/ScriptRuntime/Cultures.h"
#include "ScriptAPI/core/TextAsset.h"

// Every text the player reads, from the dictionary of one language file; the
// language is the device's preferred one unless chosen. Also the number
// format of the language's culture and the device's country.
struct Localization : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Localization";
    static constexpr const char* kObjectName = "Localization";
    // The message every object receives after a language loaded.
    static constexpr const char* kLocalizeMessage = "OnLocalize";

    covane::String* startingLanguage;
    bool alwaysUseStartingLanguage;
    covane::Array* languages;  // KemraEngine.TextAsset[]
    // Key to text of the current language (Dictionary`2<String,String>).
    covane::DictionaryObject* dictionary;
    covane::String* currentLanguage;
    // The font every label prints through; its replacement is the font of
    // the current language.
    KemraEngine::Ref<UIFont> referenceFont;
    // Resource paths of the fonts: the default one, then those of the font
    // languages B, A, C, D.
    covane::String* defaultFontPath;
    covane::String* fontPathB;
    covane::String* fontPathA;
    covane::String* fontPathC;
    covane::String* fontPathD;
    // The fonts loaded from those paths, kept while in use.
    KemraEngine::Ref<UIFont> defaultFont;
    KemraEngine::Ref<UIFont> fontB;
    KemraEngine::Ref<UIFont> fontA;
    KemraEngine::Ref<UIFont> fontC;
    KemraEngine::Ref<UIFont> fontD;
    // The culture whose number format is in use.
    covane::String* numberFormat;
    covane::String* country;

    static Localization* s_Instance;

    void Construct();
    void Awake();
    void OnEnable();
    void OnDestroy();
    // Never null: made on a new game object that survives scene loads when
    // none exists.
    static Localization* get_Instance();

    covane::String* GetCurrentLanguage();
    void SetCurrentLanguage(covane::String* name);
    bool LoadLanguage(covane::String* name);
    void Load(KemraEngine::TextAsset* asset);
    // The key itself (the same object) when the language lacks it; null
    // raises NullReferenceException.
    covane::String* Get(covane::String* key);
    // Sets (or replaces) the current language's text of a key.
    void Set(covane::String* key, covane::String* text);
    covane::DictionaryObject* GetDictionary() { return dictionary; }
    const covane::NumberFormat* GetNumberFormat();
    covane::String* GetCountry() { return country; }
    covane::String* GetLanguageCode();
    covane::String* GetAltLanguageCode();
    void RefreshCountry();
    static covane::String* GetDeviceCountry();
    static covane::String* DetectLanguage();
    static covane::String* DetectDeviceLanguage();
    // The language a preferred-language tag selects.
    static const char* LanguageOfTag(const std::string& tag);

    void UpdateNumberFormat();
    // Points the reference font at the current language's font (loaded on
    // first use), then lets go of the others. No reference font raises
    // NullReferenceException.
    void UpdateFont();
    // Drops every cached font but the one in use and asks the engine to
    // unload what nothing references any more.
    void ReleaseUnusedFonts();
};

// The one table of the languages: asset name, code, the device codes that
// select it, culture, second code, and whether its labels need their own font.
namespace localization
{
struct Language
{
    const char* name;
    const char* code;
    const char* detection;        // two lower-case letters, or null
    const char* extraDetection;   // a second code, or null
    const char* culture;
    const char* altCode;
};
constexpr int kLanguageCount = 12;
constexpr int kDefaultLanguage = 11;
const Language& LanguageAt(int index);
// Index in the table, or -1.
int IndexOfLanguage(const std::string& name);
constexpr const char* kVariantTag = "pt-BR";
constexpr const char* kDefaultCulture = "en-US";
constexpr const char* kDefaultAltCode = "eng";
// The lower-cased languages whose labels use fonts of their own (A, B, C, D):
// each takes the font of its letter's path.
constexpr const char* kFontLanguages[4] = {"japanese", "korean", "russian", "chinese"};
}
