#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Game/UIKit/ByteReader.h"
#include "Game/UIKit/Localization.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
// What the device reports through the plug-in glue in these tests.
std::string s_PreferredLanguage;
std::string s_Country;
extern "C" char* FakePreferredLanguage()
{
    return strdup(s_PreferredLanguage.c_str());
}
extern "C" char* FakeCountry()
{
    return strdup(s_Country.c_str());
}

std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::map<std::string, std::string> MapOf(covane::DictionaryObject* map)
{
    std::map<std::string, std::string> out;
    for (int32_t i = 0; i < map->_count; ++i)
        out[UTF8(static_cast<covane::String*>(covane::ArrayGetObject(map->_keys, static_cast<size_t>(i))))] =
            UTF8(static_cast<covane::String*>(covane::ArrayGetObject(map->_values, static_cast<size_t>(i))));
    return out;
}

std::map<std::string, std::string> Read(const std::string& text)
{
    return MapOf(ByteReader(BytesOf(text)).ReadDictionary());
}

class LocalizationTest : public UIKitTest
{
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        covane::RegisterInternalCallTyped("__Internal::_KemraGetPreferredLanguage", &FakePreferredLanguage);
        covane::RegisterInternalCallTyped("__Internal::Q4TGetCountry", &FakeCountry);
        s_PreferredLanguage = "en-US";
        s_Country = "US";
    }
    void TearDown() override
    {
        if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        Localization::s_Instance = nullptr;
        for (::TextAsset* asset : m_Assets)
            DestroyObjectImmediate(asset, false);
        UIKitTest::TearDown();
    }
    KemraEngine::TextAsset* Asset(const char* name, const std::string& text)
    {
        auto* asset = static_cast<::TextAsset*>(
            CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        asset->SetScript(text.c_str());
        m_Assets.push_back(asset);
        return static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(asset));
    }
    // The localisation with language files for English and French.
    Localization* WithLanguages()
    {
        Localization* texts = Localization::get_Instance();
        texts->languages = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.TextAsset"), 2);
        covane::ArraySetObject(texts->languages, 0, Asset("English", "Play = Play\nCoins = Coins\n"));
        covane::ArraySetObject(texts->languages, 1, Asset("French", "Play = Jouer\n"));
        return texts;
    }

    std::vector<::TextAsset*> m_Assets;
};
}

TEST_F(LocalizationTest, DictionaryLinesFollowTheSplitRules)
{
    const std::map<std::string, std::string> expected = {{"a", "1"}, {"b", "2"}, {"d", "e = f"}};
    EXPECT_EQ(expected, Read("a = 1\r\n\r\nb=2\r\n=x\r\nc=\r\nd = e = f\r\n"));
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
        ASSERT_EQ(1u, map.size()) << row.line;
        EXPECT_EQ(row.value, map.at(row.key)) << row.line;
    }
    for (const char* skipped : {"nothing", "=x", "c=", "====", ""})
        EXPECT_TRUE(Read(skipped).empty()) << skipped;
}

TEST_F(LocalizationTest, ARepeatedKeyLogsOneErrorAndKeepsTheFirstValue)
{
    LogCapture log;
    const auto map = Read("k = 1\nk = 2\n");
    EXPECT_EQ("1", map.at("k"));
    EXPECT_EQ(1u, log.CountContaining("repeats the key \"k\""));
}

TEST_F(LocalizationTest, ReadLineSkipsControlBytesAndEndsAtLineBreaks)
{
    const char text[] = "\x01\x1f\tone\rtwo\n\n\x7f three";
    ByteReader reader(BytesOf(std::string(text, sizeof text - 1)));
    EXPECT_EQ("one", reader.ReadLine().value());
    EXPECT_EQ("two", reader.ReadLine().value());
    EXPECT_EQ("\x7f three", reader.ReadLine().value());
    EXPECT_FALSE(reader.CanRead());
    EXPECT_FALSE(reader.ReadLine().has_value());
    EXPECT_FALSE(ByteReader().CanRead());
}

TEST_F(LocalizationTest, AMissingKeyAnswersTheSameObject)
{
    Localization* texts = Localization::get_Instance();
    covane::String* key = covane::StringNew("Nowhere");
    EXPECT_EQ(key, texts->Get(key));
    EXPECT_EQ(texts, Localization::get_Instance());
}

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
    EXPECT_STREQ(LanguageAt(7).name, Localization::LanguageOfTag("pt-PT"));
    EXPECT_STREQ(LanguageAt(7).name, Localization::LanguageOfTag("ptBR"));
    for (const char* variant : {"pt-BR", "PT-br", "pT-Br"})
        EXPECT_STREQ(LanguageAt(6).name, Localization::LanguageOfTag(variant)) << variant;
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
        texts->currentLanguage = covane::StringNew(LanguageAt(i).name);
        texts->UpdateNumberFormat();
        codes.insert(UTF8(texts->GetLanguageCode()));
        EXPECT_EQ(LanguageAt(i).altCode, UTF8(texts->GetAltLanguageCode()));
        ASSERT_NE(nullptr, texts->GetNumberFormat()) << LanguageAt(i).culture;
        EXPECT_STREQ(LanguageAt(i).culture, texts->GetNumberFormat()->cultureName);
    }
    EXPECT_EQ(12u, codes.size());
    texts->currentLanguage = covane::StringNew("Klingon");
    texts->UpdateNumberFormat();
    EXPECT_EQ("en", UTF8(texts->GetLanguageCode()));
    EXPECT_EQ(kDefaultAltCode, UTF8(texts->GetAltLanguageCode()));
    EXPECT_EQ("1.234.567", covane::FormatGrouped(*covane::FindCulture("de-DE"), 1234567));
    EXPECT_EQ("-12,345", covane::FormatGrouped(*covane::FindCulture("en-US"), -12345));
}

TEST_F(LocalizationTest, TheDeviceLanguageLoadsWithItsCultureAndCountry)
{
    s_PreferredLanguage = "fr-CA";
    s_Country = "CA";
    Localization* texts = WithLanguages();
    EXPECT_EQ("French", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ("Jouer", UTF8(texts->Get(covane::StringNew("Play"))));
    EXPECT_EQ("CA", UTF8(texts->GetCountry()));
    EXPECT_STREQ("fr-FR", texts->GetNumberFormat()->cultureName);
    EXPECT_TRUE(texts->LoadLanguage(covane::StringNew("eNgLiSh")));
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
    EXPECT_FALSE(texts->LoadLanguage(covane::StringNew("German")));
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ("Coins", UTF8(texts->Get(covane::StringNew("Coins"))));
}

TEST_F(LocalizationTest, WithoutADetectedAssetTheStartingLanguageThenTheFirstAssetHold)
{
    s_PreferredLanguage = "ja-JP";
    Localization* texts = WithLanguages();
    texts->startingLanguage = covane::StringNew("french");
    EXPECT_EQ("French", UTF8(texts->GetCurrentLanguage()));

    KemraEngine::Object::DestroyImmediateNow(texts->get_gameObject());
    Localization::s_Instance = nullptr;
    texts = WithLanguages();
    EXPECT_EQ("English", UTF8(texts->GetCurrentLanguage()));
}

TEST_F(LocalizationTest, AlwaysUsingAnUnmatchedStartingLanguageKeepsTheDictionaryEmpty)
{
    Localization* texts = WithLanguages();
    texts->alwaysUseStartingLanguage = true;
    texts->startingLanguage = covane::StringNew("Elvish");
    EXPECT_EQ("Elvish", UTF8(texts->GetCurrentLanguage()));
    EXPECT_EQ(0, texts->GetDictionary()->_count);
}
}
