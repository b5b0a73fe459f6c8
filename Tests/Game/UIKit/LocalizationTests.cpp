/*
 * Exercises localisation from the bytes of a language file up to the widgets that show the texts.
 * LocalizationTest replaces the two device calls and looks after the assets and the resource
 * table; the fixtures built on it add font resources, or labels with a measurable width.
 * Localization::s_Instance is shared state: get_Instance makes or finds the object on demand, and
 * TearDown clears it. The language is chosen when it is first asked for, so a test sets the device
 * values, language files and starting language before that.
 */
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Game/UIKit/ByteReader.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UILocalizeAtlas.h"
#include "Game/UIKit/UILocalizeKey.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "Game/UIKit/UISprite.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace uikit
{
namespace
{
// What the device reports through the plug-in glue in these tests.
std::string s_PreferredLanguage;
std::string s_Country;
extern "C" char* FakePreferredLanguage()
{
    // A fresh heap copy, so that the answer does not point into the buffer of a std::string that a
    // later test reassigns.
    return strdup(s_PreferredLanguage.c_str());
}
extern "C" char* FakeCountry()
{
    return strdup(s_Country.c_str());
}

// Null becomes a visible marker, which keeps it apart from the empty string and lets a failed
// comparison print instead of crash.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Walks the two parallel arrays by index and relies on the entries lying packed at their front.
// The std::map sorts by key, so the order of insertion plays no part in a comparison.
std::map<std::string, std::string> MapOf(covane::DictionaryObject* map)
{
    std::map<std::string, std::string> out;
    for (int32_t i = 0; i < map->_count; ++i)
        out[UTF8(static_cast<covane::String*>(covane::ArrayGetObject(map->_keys, static_cast<size_t>(i))))] =
            UTF8(static_cast<covane::String*>(covane::ArrayGetObject(map->_values, static_cast<size_t>(i))));
    return out;
}

// Each call parses with a reader of its own, so no position carries over from one text to the
// next.
std::map<std::string, std::string> Read(const std::string& text)
{
    return MapOf(ByteReader(BytesOf(text)).ReadDictionary());
}

// Each test starts as an American English device with neither a localisation nor a resource table.
// Both are made when first needed, and TearDown takes down whichever exist.
class LocalizationTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        covane::RegisterInternalCallTyped("__Internal::_KemraGetPreferredLanguage", &FakePreferredLanguage);
        covane::RegisterInternalCallTyped("__Internal::Q4TGetCountry", &FakeCountry);
        // Reset for each test, as the strings outlive the fixture. A test for another device
        // overwrites them before it makes the localisation.
        s_PreferredLanguage = "en-US";
        s_Country = "US";
    }
    void TearDown() override
    {
        // The test may have destroyed the object already, so the pointer is checked for a live
        // object and not just for null.
        if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        // Cleared even when nothing was destroyed here, since a stale pointer would otherwise
        // reach the next test.
        Localization::s_Instance = nullptr;
        // Looked up again: the unused-asset walk may have unloaded some.
        for (int32_t asset : m_Assets)
            if (::Object* object = ::Object::IDToPointer(asset))
                DestroyObjectImmediate(object, false);
        if (m_Resources != nullptr)
        {
            // The table leaves the context first, so that the manager slot never points at a
            // destroyed object.
            SetManagerInContext(kResourceManager, nullptr);
            DestroyObjectImmediate(m_Resources, false);
            m_Resources = nullptr;
        }
        UIKitTest::TearDown();
    }
    // The font every label of the scene prints through.
    UIFont* ReferenceFont() { return MakeWith<UIFont>("ReferenceFont"); }
    // The player data's resource table answering `holder` for `path`.
    void PutResource(const char* path, int32_t instanceID)
    {
        // Made with the first resource and reused for later ones, so a test without resources runs
        // without a table.
        if (m_Resources == nullptr)
        {
            m_Resources = static_cast<ResourceManager*>(
                CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_TRUE(SetManagerInContext(kResourceManager, m_Resources));
        }
        m_Resources->GetContainer().insert({EngineString(path), PPtr<::Object>::FromInstanceID(instanceID)});
    }
    // A font as a resource: a game object holding it, stored under `path`.
    // A persistent one is a prefab of an asset file, which the unused-asset
    // walk may unload.
    UIFont* FontResource(const char* path, const char* name, bool persistent = false)
    {
        KemraEngine::GameObject* holder = MakeObject(name);
        UIFont* font = holder->AddComponent<UIFont>();
        if (persistent)
        {
            // The mark belongs to a single object and does not spread to its parts, so the game
            // object, its transform and the font each get it.
            for (KemraEngine::Object* part : {static_cast<KemraEngine::Object*>(holder),
                     static_cast<KemraEngine::Object*>(TransformOf(holder)), static_cast<KemraEngine::Object*>(font)})
                NativeOf(part)->SetIsPersistent(1);
        }
        // The path leads to the game object, not to the font; whoever loads it has to look for the
        // UIFont component on the result.
        PutResource(path, NativeOf(holder)->GetInstanceID());
        return font;
    }
    static ::Object* NativeOf(KemraEngine::Object* object)
    {
        return static_cast<::Object*>(ScriptingObjectGetCachedPtr(object));
    }
    KemraEngine::TextAsset* Asset(const char* name, const std::string& text)
    {
        auto* asset = static_cast<::TextAsset*>(
            CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        asset->SetScript(text.c_str());
        // The ID is kept and not the pointer, because an ID can still be looked up after the
        // object has gone.
        m_Assets.push_back(asset->GetInstanceID());
        return static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(asset));
    }
    // The localisation with language files for English and French.
    Localization* WithLanguages()
    {
        // English stands first, which makes it the last resort when nothing else matches. French
        // lacks "Coins", so the two dictionaries differ in size as well as in text.
        Localization* texts = Localization::get_Instance();
        texts->referenceFont = ReferenceFont();
        texts->languages = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.TextAsset"), 2);
        covane::ArraySetObject(texts->languages, 0, Asset("English", "Play = Play\nCoins = Coins\n"));
        covane::ArraySetObject(texts->languages, 1, Asset("French", "Play = Jouer\n"));
        return texts;
    }

    std::vector<int32_t> m_Assets;
    ResourceManager* m_Resources = nullptr;
};
}

// A line splits into at most two parts at its equals signs, and empty parts are dropped before
// they count. Thus "d = e = f" gives the value "e = f", "a==b" gives a and b, and "c=" has a
// single part and is skipped. Key and value are trimmed.
TEST_F(LocalizationTest, DictionaryLinesFollowTheSplitRules)
{
    const std::map<std::string, std::string> expected = {{"a", "1"}, {"b", "2"}, {"d", "e = f"}};
    EXPECT_EQ(expected, Read("a = 1\r\n\r\nb=2\r\n=x\r\nc=\r\nd = e = f\r\n"));
    // The same lines with bare line feeds, and with no line break after the last one, must read
    // alike.
    EXPECT_EQ(expected, Read("a = 1\n\nb=2\n=x\nc=\nd = e = f"));
    const struct
    {
        const char* line;
        const char* key;
        const char* value;
    } rows[] = {
        {"a==b", "a", "b"}, {"=a=b", "a", "b"}, {"a=b=", "a", "b="}, {"\t\t  key  =  value ", "key", "value"},
        {"k=\xC3\xA9t\xC3\xA9", "k", "\xC3\xA9t\xC3\xA9"}, {"k=a\xFF" "b", "k", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& row : rows)
    {
        const auto map = Read(row.line);
        // Guards the lookup below, where at() would throw for a missing key.
        ASSERT_EQ(1u, map.size()) << row.line;
        EXPECT_EQ(row.value, map.at(row.key)) << row.line;
    }
    for (const char* skipped : {"nothing", "=x", "c=", "====", ""})
        EXPECT_TRUE(Read(skipped).empty()) << skipped;
}

// The repeated line is neither fatal nor silent: "k = 2" leaves the value at 1 and puts one error
// in the log.
TEST_F(LocalizationTest, ARepeatedKeyLogsOneErrorAndKeepsTheFirstValue)
{
    LogCapture log;
    const auto map = Read("k = 1\nk = 2\n");
    EXPECT_EQ("1", map.at("k"));
    EXPECT_EQ(1u, log.CountContaining("repeats the key \"k\""));
}

TEST_F(LocalizationTest, ReadLineSkipsControlBytesAndEndsAtLineBreaks)
{
    // Bytes below 0x20 are skipped at the start of a line, and that covers line breaks, so the
    // blank line after "two" yields no line of its own. 0x7f is above that range and stays in the
    // text.
    const char text[] = "\x01\x1f\tone\rtwo\n\n\x7f three";
    // The size less one leaves out the terminating zero, which would otherwise be read as part of
    // the data.
    ByteReader reader(BytesOf(std::string(text, sizeof text - 1)));
    EXPECT_EQ("one", reader.ReadLine().value());
    EXPECT_EQ("two", reader.ReadLine().value());
    EXPECT_EQ("\x7f three", reader.ReadLine().value());
    // At the end ReadLine has no value, as opposed to an empty line. A reader made without bytes
    // is at its end from the start.
    EXPECT_FALSE(reader.CanRead());
    EXPECT_FALSE(reader.ReadLine().has_value());
    EXPECT_FALSE(ByteReader().CanRead());
}

TEST_F(LocalizationTest, AMissingKeyAnswersTheSameObject)
{
    Localization* texts = Localization::get_Instance();
    covane::String* key = covane::StringNew("Nowhere");
    // Compares pointers: the key object itself comes back, so a missing text shows its key and
    // nothing new is allocated.
    EXPECT_EQ(key, texts->Get(key));
    EXPECT_EQ(texts, Localization::get_Instance());
    // Lost track of, the live one is found again rather than a second made.
    Localization::s_Instance = nullptr;
    EXPECT_EQ(texts, Localization::get_Instance());
}

// For most entries the region does not matter, as the made-up "-XX" shows, while an extra
// detection is tried as a whole tag. Entry 7 is left out of the loop and checked below with full
// tags, because Portuguese has two entries.
TEST_F(LocalizationTest, TagsSelectTheLanguagesOfTheTable)
{
    using namespace localization;
    for (int i = 0; i < kLanguageCount; ++i)
    {
        const Language& language = LanguageAt(i);
        if (language.detection != nullptr && i != 7)
        {
            EXPECT_STREQ(language.name, Localization::LanguageOfTag(std::string(language.detection) + "-XX")) << i;
        }
        if (language.extraDetection != nullptr)
        {
            EXPECT_STREQ(language.name, Localization::LanguageOfTag(language.extraDetection)) << i;
        }
    }
    // Entry 6 needs the complete "pt-BR", in any case; "pt-PT" and even "ptBR" without the hyphen
    // fall to entry 7.
    EXPECT_STREQ(LanguageAt(7).name, Localization::LanguageOfTag("pt-PT"));
    EXPECT_STREQ(LanguageAt(7).name, Localization::LanguageOfTag("ptBR"));
    for (const char* variant : {"pt-BR", "PT-br", "pT-Br"})
        EXPECT_STREQ(LanguageAt(6).name, Localization::LanguageOfTag(variant)) << variant;
    // Unknown, empty and one-letter tags take the default language, so a tag may be shorter than a
    // language code.
    for (const char* other : {"xx-YY", "", "e", "C"})
        EXPECT_STREQ(LanguageAt(kDefaultLanguage).name, Localization::LanguageOfTag(other)) << other;
    // The host's locale variables, as the shell turns them into a tag.
    EXPECT_STREQ(LanguageAt(6).name, Localization::LanguageOfTag(KemraLanguageFromLocale("pt_BR.UTF-8")));
    EXPECT_STREQ(LanguageAt(kDefaultLanguage).name, Localization::LanguageOfTag(KemraLanguageFromLocale("C")));
}

TEST_F(LocalizationTest, CodesCulturesAndSecondCodesComeFromTheOneTable)
{
    using namespace localization;
    Localization* texts = Localization::get_Instance();
    std::set<std::string> codes;
    for (int i = 0; i < kLanguageCount; ++i)
    {
        // Writing the field skips the loading of a language, so the number format has to be
        // refreshed by hand before it is read.
        texts->currentLanguage = covane::StringNew(LanguageAt(i).name);
        texts->UpdateNumberFormat();
        codes.insert(UTF8(texts->GetLanguageCode()));
        EXPECT_EQ(LanguageAt(i).altCode, UTF8(texts->GetAltLanguageCode()));
        ASSERT_NE(nullptr, texts->GetNumberFormat()) << LanguageAt(i).culture;
        EXPECT_STREQ(LanguageAt(i).culture, texts->GetNumberFormat()->cultureName);
    }
    // The set holds each code once, so languages that share a code count together.
    EXPECT_EQ(12u, codes.size());
    // A language outside the table falls back to the code "en" and the default second code instead
    // of giving null.
    texts->currentLanguage = covane::StringNew("Klingon");
    texts->UpdateNumberFormat();
    EXPECT_EQ("en", UTF8(texts->GetLanguageCode()));
    EXPECT_EQ(kDefaultAltCode, UTF8(texts->GetAltLanguageCode()));
    // Digits are grouped in threes from the right with the culture's separator, and a minus sign
    // stays in front of the first group: -12345 gives "-12,345".
    EXPECT_EQ("1.234.567", covane::FormatGrouped(*covane::FindCulture("de-DE"), 1234567));
    EXPECT_EQ("-12,345", covane::FormatGrouped(*covane::FindCulture("en-US"), -12345));
}

// The device tag "fr-CA" picks the language by its "fr". The culture comes from the language's own
// entry and stays fr-FR, while the country is asked for separately and is CA.
TEST_F(LocalizationTest, TheDeviceLanguageLoadsWithItsCultureAndCountry)
{
    s_PreferredLanguage = "fr-CA";
    s_Country = "CA";
    Localization* texts = WithLanguages();
    EXPECT_EQ("French", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ("Jouer", UTF8(texts->Get(covane::StringNew("Play"))));
    EXPECT_EQ("CA", UTF8(texts->GetCountry()));
    EXPECT_STREQ("fr-FR", texts->GetNumberFormat()->cultureName);
    // Names match without regard to case, and the current language then takes the spelling of the
    // asset, not that of the argument.
    EXPECT_TRUE(texts->LoadLanguage(covane::StringNew("eNgLiSh")));
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
    // A language without an asset answers false and leaves the loaded one in place.
    EXPECT_FALSE(texts->LoadLanguage(covane::StringNew("German")));
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ("Coins", UTF8(texts->Get(covane::StringNew("Coins"))));
}

// Japanese is detected but has no asset. The starting language is tried next, and "french" finds
// the asset "French" despite its case; without one, the first asset in the list, English, is
// taken.
TEST_F(LocalizationTest, WithoutADetectedAssetTheStartingLanguageThenTheFirstAssetHold)
{
    s_PreferredLanguage = "ja-JP";
    Localization* texts = WithLanguages();
    texts->startingLanguage = covane::StringNew("french");
    EXPECT_EQ("French", UTF8(texts->GetCurrentLanguage()));

    KemraEngine::Object::DestroyImmediateNow(texts->get_gameObject());
    // Without this the static would still hold the destroyed object. The second localisation
    // starts afresh, with no starting language set.
    Localization::s_Instance = nullptr;
    texts = WithLanguages();
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
}

// The device language has an asset, yet the flag passes it over. The unmatched name stays the
// current language and nothing is loaded, so the dictionary has no entries.
TEST_F(LocalizationTest, AlwaysUsingAnUnmatchedStartingLanguageKeepsTheDictionaryEmpty)
{
    Localization* texts = WithLanguages();
    texts->alwaysUseStartingLanguage = true;
    texts->startingLanguage = covane::StringNew("Elvish");
    EXPECT_EQ("Elvish", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ(0, texts->GetDictionary()->_count);
}
}

namespace uikit
{
// The languages that switch fonts and one that does not, a path for each
// font (the resources answer in any case).
class LocalizationFontTest : public LocalizationTest
{
protected:
    Localization* WithFonts()
    {
        Localization* texts = Localization::get_Instance();
        texts->referenceFont = ReferenceFont();
        const char* names[] = {"English", "Japanese", "Korean", "Russian", "Chinese"};
        texts->languages = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.TextAsset"), 5);
        // The asset's name is what LoadLanguage compares with, so each asset is named after its
        // language.
        for (size_t i = 0; i < 5; ++i)
            covane::ArraySetObject(texts->languages, i, Asset(names[i], std::string("Name = ") + names[i] + "\n"));
        texts->defaultFontPath = covane::StringNew("Fonts/Default");
        texts->fontPathA = covane::StringNew("Fonts/A");
        texts->fontPathB = covane::StringNew("Fonts/B");
        texts->fontPathC = covane::StringNew("Fonts/C");
        texts->fontPathD = covane::StringNew("Fonts/D");
        return texts;
    }
    std::vector<UIFont*> Caches(Localization* texts)
    {
        // This order, default then A to D, is the one that the cache numbers in the tests count
        // by.
        return {texts->defaultFont.Get(), texts->fontA.Get(), texts->fontB.Get(), texts->fontC.Get(), texts->fontD.Get()};
    }
};

// The order of the rows matters: going from one font language to another and back checks that the
// font before is let go, and that a released one can be loaded again by its path.
TEST_F(LocalizationFontTest, EachFontLanguageTakesItsOwnFontAndTheOthersTheDefaultOne)
{
    Localization* texts = WithFonts();
    UIFont* fallback = FontResource("fonts/default", "DefaultFont");
    UIFont* a = FontResource("fonts/a", "FontA");
    UIFont* b = FontResource("fonts/b", "FontB");
    UIFont* c = FontResource("fonts/c", "FontC");
    UIFont* d = FontResource("fonts/d", "FontD");
    // The font table spells the name in lower case while the asset is called "Japanese", so the
    // first row passes only if case is ignored; the later row "japanese" tests the argument the
    // same way.
    ASSERT_STREQ("japanese", localization::kFontLanguages[0]);
    const struct
    {
        const char* language;
        UIFont* font;
        size_t cache;  // in the order default, A, B, C, D
    } rows[] = {
        {"Japanese", a, 1}, {"English", fallback, 0}, {"Korean", b, 2}, {"Russian", c, 3}, {"Chinese", d, 4},
        {"japanese", a, 1}, {"English", fallback, 0},
    };
    for (const auto& row : rows)
    {
        ASSERT_TRUE(texts->LoadLanguage(covane::StringNew(row.language))) << row.language;
        EXPECT_EQ(row.font, texts->referenceFont->GetReplacement()) << row.language;
        const std::vector<UIFont*> caches = Caches(texts);
        for (size_t i = 0; i < caches.size(); ++i)
        {
            // Only the font in use stays cached; the others are released.
            EXPECT_EQ(i == row.cache ? row.font : nullptr, caches[i]) << row.language << " cache " << i;
        }
    }
    // Gone with the localisation, it no longer chooses the labels' font.
    UIFont* reference = texts->referenceFont.Get();
    KemraEngine::Object::DestroyImmediateNow(texts->get_gameObject());
    Localization::s_Instance = nullptr;
    EXPECT_EQ(nullptr, reference->GetReplacement());
}

// A language still loads when its font does not. Neither a game object without a UIFont nor a
// resource of another type nor an unknown path may leave the former font in place.
TEST_F(LocalizationFontTest, APathOfAnotherTypeOrOfNothingGivesNoFont)
{
    Localization* texts = WithFonts();
    UIFont* fallback = FontResource("fonts/default", "DefaultFont");
    // Fonts/A names an atlas, Fonts/B a text asset, Fonts/C nothing.
    UIAtlas* atlas = MakeWith<UIAtlas>("NotAFont");
    PutResource("fonts/a", NativeOf(atlas->get_gameObject())->GetInstanceID());
    PutResource("fonts/b", NativeOf(Asset("Fonts", "not a font"))->GetInstanceID());
    for (const char* language : {"Japanese", "Korean", "Russian"})
    {
        // Each round begins with the default font in place, so the null afterwards comes from this
        // load and is not left over from the round before.
        ASSERT_TRUE(texts->LoadLanguage(covane::StringNew("English")));
        ASSERT_EQ(fallback, texts->referenceFont->GetReplacement());
        ASSERT_TRUE(texts->LoadLanguage(covane::StringNew(language)));
        EXPECT_EQ(nullptr, texts->referenceFont->GetReplacement()) << language;
        for (UIFont* cache : Caches(texts))
            EXPECT_EQ(nullptr, cache) << language;
    }
}

TEST_F(LocalizationFontTest, TheReleasedFontIsUnloadedWhileTheOneInUseStays)
{
    Localization* texts = WithFonts();
    UIFont* fallback = FontResource("fonts/default", "DefaultFont", true);
    UIFont* a = FontResource("fonts/a", "FontA", true);
    // The IDs are taken while the objects exist; after an unload the pointers could no longer be
    // asked for them.
    const int32_t fallbackID = NativeOf(fallback)->GetInstanceID();
    const int32_t aID = NativeOf(a)->GetInstanceID();
    const int32_t aHolderID = NativeOf(a->get_gameObject())->GetInstanceID();
    ASSERT_TRUE(texts->LoadLanguage(covane::StringNew("Japanese")));
    ASSERT_EQ(a, texts->referenceFont->GetReplacement());
    // The font is followed by its ID from here on, since the pointer may dangle once the walk has
    // unloaded it.
    a = nullptr;
    ASSERT_TRUE(texts->LoadLanguage(covane::StringNew("English")));
    ASSERT_EQ(fallback, texts->referenceFont->GetReplacement());
    // The unload runs on the preload queue, in real time.
    for (int frame = 0; frame < 200 && ::Object::IDToPointer(aID) != nullptr; ++frame)
    {
        RunFrames(1);
        SleepBriefly();
    }
    EXPECT_EQ(nullptr, ::Object::IDToPointer(aID)) << "nothing holds the Japanese font any more";
    EXPECT_EQ(nullptr, ::Object::IDToPointer(aHolderID));
    EXPECT_NE(nullptr, ::Object::IDToPointer(fallbackID)) << "the reference font prints through it";
    EXPECT_TRUE(Game::IsLive(texts->defaultFont));
    EXPECT_EQ(fallback, texts->referenceFont->GetReplacement());
}
}

// Each vector argument is evaluated once, so a getter may be passed, and the loop makes the macro
// a single statement. A tolerance of 0 demands equal components.
#define EXPECT_VECTOR_NEAR(expected, actual, tolerance) \
    do                                                  \
    {                                                   \
        const KemraEngine::Vector3 e_ = (expected);     \
        const KemraEngine::Vector3 a_ = (actual);       \
        EXPECT_NEAR(e_.x, a_.x, tolerance);             \
        EXPECT_NEAR(e_.y, a_.y, tolerance);             \
        EXPECT_NEAR(e_.z, a_.z, tolerance);             \
    } while (false)

namespace uikit
{
namespace
{
// A label of the test whose text takes `textUnits` at scale 1 and wraps at
// `wrapWidth`: at x scale s it prints ceil(textUnits x s / wrapWidth) lines,
// at most its line limit. It counts how often it was measured.
struct MeasuredLabel : UILabel
{
    static constexpr const char* kScriptTypeName = "UIKitTestMeasuredLabel";
    float textUnits;
    float wrapWidth;
    int32_t maxLines;
    int32_t measurements;
    float fontSize;
    bool hasFont;

    void Construct()
    {
        // The base constructor runs first, then the test's own defaults. The fields not set here
        // are filled in by the tests that depend on them.
        UILabel::Construct();
        wrapWidth = 100.0f;
        fontSize = 20.0f;
        hasFont = true;
    }
    KemraEngine::Vector2 get_relativeSize()
    {
        ++measurements;
        // The scale is read anew at each measurement, so a narrower scale shows in the very next
        // result.
        const float scale = static_cast<KemraEngine::Transform*>(get_transform())->get_localScale().x;
        // With 12 units and a width of 100, scale 17 gives ceil(2.04) = 3 lines and scale 16 gives
        // ceil(1.92) = 2.
        float lines = std::ceil(textUnits * scale / wrapWidth);
        // A limit of 0 means none. With a limit of 2, a text of 3 lines reports 2, so the overflow
        // cannot be seen while the limit is in force.
        if (maxLines > 0)
            lines = std::min(lines, static_cast<float>(maxLines));
        // The height is the number of lines and at least 1, even for a text of no units.
        return KemraEngine::Vector2(1.0f, std::max(lines, 1.0f));
    }
};

using namespace covane;
constexpr FieldDef kMeasuredFields[] = {
    COVANE_FIELD(MeasuredLabel, textUnits, kFieldPublic),
    COVANE_FIELD(MeasuredLabel, wrapWidth, kFieldPublic),
    COVANE_FIELD(MeasuredLabel, maxLines, kFieldPublic),
    COVANE_FIELD(MeasuredLabel, measurements, kFieldPublic),
    COVANE_FIELD(MeasuredLabel, fontSize, kFieldPublic),
    COVANE_FIELD(MeasuredLabel, hasFont, kFieldPublic),
};
// The size getter is declared virtual so that code holding a plain UILabel reaches this
// measurement. The constructor is listed under the name by which the runtime looks for it.
constexpr MethodDef kMeasuredMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MeasuredLabel::Construct, kMethodPublic),
    COVANE_METHOD(MeasuredLabel, get_relativeSize, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kMeasured = With(DeclareClass("Game.dll", "", "UIKitTestMeasuredLabel", "UILabel",
    kTypePublic | kTypeSerializable, sizeof(MeasuredLabel)), kMeasuredFields, kMeasuredMethods);
COVANE_REGISTER_CLASS(MeasuredLabel, kMeasured)

MeasuredLabel* Measured(UILabel* label)
{
    return KemraEngine::ScriptCast<MeasuredLabel>(label);
}
// Three callbacks through which the fit reads the line limit, sets it, and asks for font size and
// spacing. The first two need a MeasuredLabel; the third answers false for another label or one
// without a font, and the fit then raises a null reference.
const UILocalizeScale::LabelLines kMeasuredLines = {
    [](UILabel* label) { return Measured(label)->maxLines; },
    [](UILabel* label, int32_t count) { Measured(label)->maxLines = count; },
    [](UILabel* label, float* size, float* spacing) {
        MeasuredLabel* measured = Measured(label);
        if (measured == nullptr || !measured->hasFont)
            return false;
        *size = measured->fontSize;
        *spacing = 0.0f;
        return true;
    },
};

class LocalizeWidgetTest : public LocalizationTest
{
protected:
    void SetUp() override
    {
        LocalizationTest::SetUp();
        // The callbacks and the report path are static members, so TearDown has to take them back
        // or they would act on the tests that follow.
        UILocalizeScale::SetLabelLines(&kMeasuredLines);
        UILocalizeScale::reportPath = covane::StringNew((m_ReportFolder + "/scales.txt").c_str());
        // A report left by an earlier test or run would otherwise be read as this test's own.
        std::remove((m_ReportFolder + "/scales.txt").c_str());
    }
    void TearDown() override
    {
        UILocalizeScale::SetLabelLines(nullptr);
        UILocalizeScale::reportPath = nullptr;
        LocalizationTest::TearDown();
    }
    Localization* WithTexts()
    {
        // Both files hold the same five keys with different values, so a change of language is
        // visible in each of them.
        Localization* texts = Localization::get_Instance();
        texts->referenceFont = ReferenceFont();
        texts->languages = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.TextAsset"), 2);
        covane::ArraySetObject(texts->languages, 0,
            Asset("English", "Play = Play\nFlag = flag_en\nMenu = Menu\nArt = art_en\nWide = Wide\n"));
        covane::ArraySetObject(texts->languages, 1,
            Asset("French", "Play = Jouer\nFlag = flag_fr\nMenu = Carte\nArt = art_fr\nWide = Large\n"));
        return texts;
    }
    UILabel* Label(const char* name, const char* sceneText)
    {
        UILabel* label = MakeWith<UILabel>(name, m_Root);
        label->SetText(covane::StringNew(sceneText));
        return label;
    }
    template<class T>
    T* Add(KemraEngine::Component* on)
    {
        return on->get_gameObject()->AddComponent<T>();
    }
    KemraEngine::Transform* TransformOfLabel(UILabel* label) { return TransformOf(label); }
    std::string Report()
    {
        std::string text;
        // A missing file reads as the empty string, so "nothing reported" needs no case of its
        // own.
        if (FILE* file = std::fopen((m_ReportFolder + "/scales.txt").c_str(), "r"))
        {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

    std::string m_ReportFolder = ::testing::TempDir();
};
}

// The localiser takes the scene text as its key once and holds on to it. Were the key read from
// the label again after the switch to French, it would be "Jouer", which the dictionary does not
// have, and the way back to "Play" would be lost.
TEST_F(LocalizeWidgetTest, ALabelWithoutKeyLocalisesByItsSceneTextAndKeepsItAsKey)
{
    Localization* texts = WithTexts();
    UILabel* label = Label("Caption", "Play");
    UILocalize* localize = Add<UILocalize>(label);
    // One frame lets the components start, which is when the first text is set.
    RunFrames(1);
    EXPECT_EQ("Play", UTF8(label->GetText()));
    EXPECT_EQ("Play", UTF8(localize->key));
    texts->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ("Jouer", UTF8(label->GetText()));
    EXPECT_EQ("Play", UTF8(localize->key));
    EXPECT_EQ("French", UTF8(localize->language));
    texts->SetCurrentLanguage(covane::StringNew("English"));
    EXPECT_EQ("Play", UTF8(label->GetText()));
}

// With neither key nor text, the object's name "Menu" serves as the key. For a sprite, the
// dictionary's value is taken as the name of the sprite to show, so each language can have its own
// picture.
TEST_F(LocalizeWidgetTest, AKeylessEmptyLabelTakesItsObjectNameAndASpriteItsName)
{
    WithTexts();
    UILabel* label = Label("Menu", "");
    Add<UILocalize>(label);
    UISprite* sprite = MakeWith<UISprite>("Badge", m_Root);
    Add<UILocalize>(sprite)->key = covane::StringNew("Flag");
    RunFrames(1);
    EXPECT_EQ("Menu", UTF8(label->GetText()));
    EXPECT_EQ("flag_en", UTF8(sprite->GetSpriteName()));
    Localization::get_Instance()->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ("Carte", UTF8(label->GetText()));
    EXPECT_EQ("flag_fr", UTF8(sprite->GetSpriteName()));
}

TEST_F(LocalizeWidgetTest, AWidgetEnabledAfterALanguageChangeCatchesUp)
{
    Localization* texts = WithTexts();
    UILabel* label = Label("Caption", "Play");
    UILocalize* localize = Add<UILocalize>(label);
    RunFrames(1);
    // Component and object are both switched off, so the change to French passes the label by and
    // it still reads "Play".
    localize->set_enabled(false);
    label->get_gameObject()->set_active(false);
    texts->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ("Play", UTF8(label->GetText()));  // inactive objects miss the broadcast
    label->get_gameObject()->set_active(true);
    // On enabling, the recorded language, English, differs from the current one, and the label is
    // localised at once without another broadcast.
    localize->set_enabled(true);
    EXPECT_EQ("Jouer", UTF8(label->GetText()));
    // Marking records the language without touching the text.
    label->SetText(covane::StringNew("typed"));
    texts->SetCurrentLanguage(covane::StringNew("English"));
    EXPECT_EQ("Play", UTF8(label->GetText()));
    texts->SetCurrentLanguage(covane::StringNew("French"));
    label->SetText(covane::StringNew("typed"));
    localize->MarkLanguage(texts);
    // The recorded language equals the current one, so the call leaves the typed text alone.
    localize->OnLocalize(texts);
    EXPECT_EQ("typed", UTF8(label->GetText()));
}

// A key applies when both language code and country match, in any case: "FR" with "ca" fits a
// French device in CA. The second key fits too, but its value is empty and the first one's text is
// shown.
TEST_F(LocalizeWidgetTest, ACountryTextReplacesTheDictionaryForItsCountryAndLanguage)
{
    s_Country = "CA";
    Localization* texts = WithTexts();
    UILabel* label = Label("Caption", "Play");
    Add<UILocalize>(label);
    const struct
    {
        const char* code;
        const char* country;
        const char* value;
    } keys[] = {{"FR", "ca", "Jouer (CA)"}, {"fr", "CA", ""}, {"fr", "BE", "Jouer (BE)"}, {"de", "CA", "Spielen"}};
    std::vector<UILocalizeKey*> made;
    for (const auto& k : keys)
    {
        UILocalizeKey* key = Add<UILocalizeKey>(label);
        key->languageCode = covane::StringNew(k.code);
        key->country = covane::StringNew(k.country);
        key->value = covane::StringNew(k.value);
        made.push_back(key);
    }
    RunFrames(1);
    EXPECT_EQ("Play", UTF8(label->GetText()));  // English: no key matches
    texts->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ("Jouer (CA)", UTF8(label->GetText()));
    EXPECT_EQ("Jouer (CA)", UTF8(made[0]->GetValue(texts)));
    // A key for another country answers null, not an empty text, and so does a key asked without a
    // localisation.
    EXPECT_EQ(nullptr, made[2]->GetValue(texts));
    EXPECT_EQ(nullptr, made[0]->GetValue(nullptr));
}

// The dictionary's value for "Art" is a resource path: "art_en" in English, which the table lacks,
// and "art_fr" in French. A failed load leaves the sprite without an atlas.
TEST_F(LocalizeWidgetTest, TheAtlasOfTheLanguageIsLoadedAndAMissingOneLeavesNone)
{
    WithTexts();
    // The player data's resource table, holding only the French atlas.
    auto* resources = static_cast<ResourceManager*>(
        CreateObjectFromClassID(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kResourceManager, resources));
    UIAtlas* french = MakeWith<UIAtlas>("FrenchArt");
    resources->GetContainer().insert(
        {EngineString("art_fr"), PPtr<::Object>::FromInstanceID(french->get_gameObject()->GetInstanceID())});
    UISprite* sprite = MakeWith<UISprite>("Banner", m_Root);
    Add<UILocalizeAtlas>(sprite)->key = covane::StringNew("Art");
    RunFrames(1);
    EXPECT_FALSE(Game::IsLive(sprite->atlas));  // no "art_en" resource
    Localization::get_Instance()->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ(french, sprite->atlas.Get());
    // This table belongs to the test and not to the fixture's m_Resources, so it is taken out of
    // the context and destroyed here.
    SetManagerInContext(kResourceManager, nullptr);
    DestroyObjectImmediate(resources, false);
}

TEST_F(LocalizeWidgetTest, TheTableScaleOfTheCurrentLanguageAndKeyApplies)
{
    WithTexts();
    UILabel* label = Label("Caption", "Play");
    UILocalize* localize = Add<UILocalize>(label);
    localize->key = covane::StringNew("Wide");
    UILocalizeScale* fit = Add<UILocalizeScale>(label);
    // A row that is not uniform sets x alone; a uniform one sets x and y to the same scale.
    auto item = [](const char* key, float scale, bool uniform) {
        auto* made = static_cast<UILocalizeScale::Item*>(covane::NewObject(covane::ClassFromFullName("UILocalizeScale/Item")));
        made->key = covane::StringNew(key);
        made->scale = scale;
        made->uniform = uniform;
        return made;
    };
    auto entry = [](const char* language, std::vector<UILocalizeScale::Item*> items) {
        auto* made = static_cast<UILocalizeScale::Entry*>(covane::NewObject(covane::ClassFromFullName("UILocalizeScale/Entry")));
        made->language = covane::StringNew(language);
        made->items = covane::ArrayNew(covane::ClassFromFullName("UILocalizeScale/Item"), items.size());
        for (size_t i = 0; i < items.size(); ++i)
            covane::ArraySetObject(made->items, i, items[i]);
        return made;
    };
    // English appears twice. The search passes over "Play" within the first English entry, finds
    // "Wide" with 22 and never gets to the 99 of the second.
    fit->entries = covane::ArrayNew(covane::ClassFromFullName("UILocalizeScale/Entry"), 3);
    covane::ArraySetObject(fit->entries, 0, entry("French", {item("Wide", 18.0f, true)}));
    covane::ArraySetObject(fit->entries, 1, entry("English", {item("Play", 30.0f, false), item("Wide", 22.0f, false)}));
    covane::ArraySetObject(fit->entries, 2, entry("English", {item("Wide", 99.0f, false)}));
    TransformOf(label)->set_localScale(KemraEngine::Vector3(40.0f, 24.0f, 1.0f));
    RunFrames(1);
    // The first matching item of the first matching entry; y kept.
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(22.0f, 24.0f, 1.0f), TransformOf(label)->get_localScale(), 0.0f);
    // French has a uniform row, so 18 now goes into both x and y, while z keeps its 1.
    Localization::get_Instance()->SetCurrentLanguage(covane::StringNew("French"));
    fit->ApplyTable();
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(18.0f, 18.0f, 1.0f), TransformOf(label)->get_localScale(), 0.0f);
    // Without a localiser nothing applies.
    localize->key = covane::StringNew("Other");
    TransformOf(label)->set_localScale(KemraEngine::Vector3(5.0f, 6.0f, 1.0f));
    fit->ApplyTable();
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(5.0f, 6.0f, 1.0f), TransformOf(label)->get_localScale(), 0.0f);
}

// The fit lowers the x scale by 1 at a time: 20, 19, 18 and 17 all give 3 lines and 16 gives 2. At
// 15 or below it stops, whether the text fits or not, so 15.5 takes one step and ends at 14.5.
TEST_F(LocalizeWidgetTest, FittingNarrowsInWholeStepsUntilTheTextKeepsItsLineLimit)
{
    WithTexts();
    MeasuredLabel* label = MakeWith<MeasuredLabel>("Caption", m_Root);
    UILocalizeScale* fit = Add<UILocalizeScale>(label);
    const struct
    {
        float scale;
        float textUnits;
        int32_t maxLines;
        float fitted;
        bool measured;
    } cases[] = {
        // 12 units wrap at 100: 3 lines down to x 17, 2 lines at x 16.
        {20.0f, 12.0f, 2, 16.0f, true},
        {15.5f, 100.0f, 2, 14.5f, true},   // overflows: one step, then below the narrowest
        {15.0f, 100.0f, 2, 15.0f, false},  // at the narrowest: not measured
        {30.0f, 1.0f, 2, 30.0f, true},     // fits as it is
        {40.0f, 100.0f, 0, 15.0f, true},   // no limit: one line fits, two never do
    };
    for (const auto& c : cases)
    {
        label->textUnits = c.textUnits;
        label->maxLines = c.maxLines;
        // Zeroed for each case, to tell a fit that measured from one that returned its starting
        // scale at once.
        label->measurements = 0;
        TransformOf(label)->set_localScale(KemraEngine::Vector3(c.scale, 20.0f, 1.0f));
        EXPECT_FLOAT_EQ(c.fitted, fit->FitWidth()) << c.scale << " " << c.textUnits;
        EXPECT_EQ(c.measured, label->measurements > 0) << c.scale;
        // The label ends as it was.
        EXPECT_EQ(c.maxLines, label->maxLines);
        EXPECT_VECTOR_NEAR(KemraEngine::Vector3(c.scale, 20.0f, 1.0f), TransformOf(label)->get_localScale(), 0.0f);
    }
}

TEST_F(LocalizeWidgetTest, FittingWithoutALabelOrAFontIsANullReference)
{
    UILocalizeScale* bare = MakeWith<UILocalizeScale>("Bare", m_Root);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { bare->FitWidth(); }).className);
    MeasuredLabel* label = MakeWith<MeasuredLabel>("Fontless", m_Root);
    label->hasFont = false;
    UILocalizeScale* fit = Add<UILocalizeScale>(label);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { fit->FitWidth(); }).className);
    // The font is given back so that the next failure is due to the removed callbacks and not to
    // this flag.
    label->hasFont = true;
    // Without stand-ins the label answers for itself, and it has no font.
    UILocalizeScale::SetLabelLines(nullptr);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { fit->FitWidth(); }).className);
    // Without a localiser the table has nothing to apply.
    TransformOf(bare)->set_localScale(KemraEngine::Vector3(3.0f, 4.0f, 1.0f));
    bare->ApplyTable();
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(3.0f, 4.0f, 1.0f), TransformOf(bare)->get_localScale(), 0.0f);
}

// The check compares the scale that the table would give with the one that the fit finds, and
// reports a difference in one line that leads with the object's path.
TEST_F(LocalizeWidgetTest, ATableThatDisagreesWithTheFitIsReportedWithThePath)
{
    WithTexts();
    KemraEngine::GameObject* screen = MakeObject("Store");
    MeasuredLabel* label = MakeWith<MeasuredLabel>("Title", screen);
    Add<UILocalize>(label)->key = covane::StringNew("Wide");
    UILocalizeScale* fit = Add<UILocalizeScale>(label);
    label->textUnits = 12.0f;
    label->maxLines = 2;
    TransformOf(label)->set_localScale(KemraEngine::Vector3(20.0f, 20.0f, 1.0f));
    RunFrames(1);
    std::string path;
    // Run through RaisedBy so that an exception appears as a failed assertion with its message
    // instead of ending the test.
    const Raised raised = RaisedBy([&] { path = UTF8(fit->GetPath()); });
    ASSERT_EQ("", raised.className) << raised.message;
    EXPECT_EQ("Store/Title", path);

    // No table row: the table leaves x 20, the fit says 16.
    EXPECT_TRUE(fit->CheckAgainstTable());
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(20.0f, 20.0f, 1.0f), TransformOf(label)->get_localScale(), 0.0f);
    EXPECT_EQ(path + ": key \"Wide\" in English has the scale 20 in its table but fits at 16\n", Report());

    auto* item = static_cast<UILocalizeScale::Item*>(covane::NewObject(covane::ClassFromFullName("UILocalizeScale/Item")));
    item->key = covane::StringNew("Wide");
    // Off by 0.005 from the fitted 16, which counts as agreement: the check answers false and adds
    // no second line.
    item->scale = 16.005f;
    auto* entry = static_cast<UILocalizeScale::Entry*>(covane::NewObject(covane::ClassFromFullName("UILocalizeScale/Entry")));
    entry->language = covane::StringNew("English");
    entry->items = covane::ArrayNew(covane::ClassFromFullName("UILocalizeScale/Item"), 1);
    covane::ArraySetObject(entry->items, 0, item);
    fit->entries = covane::ArrayNew(covane::ClassFromFullName("UILocalizeScale/Entry"), 1);
    covane::ArraySetObject(fit->entries, 0, entry);
    EXPECT_FALSE(fit->CheckAgainstTable());
    const std::string report = Report();
    EXPECT_EQ(1, std::count(report.begin(), report.end(), '\n'));
}

// The load changes the dictionary first, then tells the widgets, and touches the reference font
// last. An exception there therefore leaves the new language in force and does not roll it back.
TEST_F(LocalizeWidgetTest, ALoadWithoutAReferenceFontRaisesOnceTheTextsHaveChanged)
{
    Localization* texts = WithTexts();
    UILabel* label = Label("Caption", "Play");
    Add<UILocalize>(label);
    RunFrames(1);
    ASSERT_EQ("Play", UTF8(label->GetText()));
    // Taken away only after a first load has succeeded, so the exception belongs to the switch to
    // French.
    texts->referenceFont = nullptr;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { texts->SetCurrentLanguage(covane::StringNew("French")); }).className);
    // The dictionary and the broadcast took effect before the font switch.
    EXPECT_EQ("French", UTF8(texts->currentLanguage));
    EXPECT_EQ("Jouer", UTF8(texts->Get(covane::StringNew("Play"))));
    EXPECT_EQ("Jouer", UTF8(label->GetText()));
}
}
