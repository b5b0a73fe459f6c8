/*
 * Checks how configuration text, stored prompt preferences, date text and quality levels turn into
 * answers. The fixture swaps the wall clock for a settable number and empties the player
 * preferences before and after a test, so a test passes time by adding to s_WallNow. The table and
 * the localisation are reached through statics, which GetText consults; what a test has created by
 * then decides which source answers, and TearDown clears both statics.
 */
#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/PrefsStore.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/ScriptRuntime/DateTime.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Resources.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
double s_WallNow = 0.0;
double FakeNow()
{
    return s_WallNow;
}
constexpr double kDay = 86400.0;

covane::String* Text(const char* text)
{
    return covane::StringNew(text);
}

std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}

class ConfigurationTest : public GameplayTest
{
protected:
    void SetUp() override
    {
        GameplayTest::SetUp();
        PlayerPrefsDeleteAll();
        s_WallNow = 1.7e9;
        covane::SetWallClockFunction(&FakeNow);
    }
    void TearDown() override
    {
        // Unhooks FakeNow, which would otherwise go on giving this test's time to whatever runs
        // next.
        covane::SetWallClockFunction(nullptr);
        PlayerPrefsDeleteAll();
        // The localisation makes its own object on first use: it goes with the test.
        if (Game::IsLive(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        GameplayTest::TearDown();
        // These statics outlive the test's objects, so they are cleared to keep the next test from
        // reaching a destroyed component.
        ConfigTable::Instance = nullptr;
        Localization::s_Instance = nullptr;
    }
    template<class T>
    T* Add(const char* className)
    {
        ::MonoBehaviour& native = AddScript(NewGameObject(className), className);
        return static_cast<T*>(native.GetInstance());
    }
    PrefsStore* Prompt(int32_t minUses, int32_t minDays)
    {
        PrefsStore* prompt = Add<PrefsStore>("PrefsStore");
        prompt->keyPrefix = Text("Rate");
        prompt->minUses = minUses;
        prompt->minDays = minDays;
        return prompt;
    }
    ConfigTable* TableOf(const char* text)
    {
        // Adding the component without a text asset logs an error; it is expected here and
        // captured so that it stays out of the calling test's own counts.
        LogCapture quiet;
        ConfigTable* table = Add<ConfigTable>("ConfigTable");
        ConfigTable::ParseInto(table->table, text);
        return table;
    }
};
}

TEST_F(ConfigurationTest, LinesSplitAtEveryEqualsSignIntoExactlyTwoTrimmedParts)
{
    // "Two=a=b" splits into three parts and "NoSign" into one, so neither is stored. The value of
    // the first "Last" holds a written-out backslash and r, which the parser drops, giving "xy".
    ConfigTable* table = TableOf("  Title  =  Run Far \r\nTwo=a=b\nNoSign\n=empty key\nLast=x\\ry\r\nLast=second\n");
    EXPECT_EQ("Run Far", UTF8(ConfigTable::GetText(Text("Title"))));
    EXPECT_EQ("xy", UTF8(ConfigTable::GetText(Text("Last"))));  // the first of a repeated key holds
    EXPECT_EQ("empty key", UTF8(ConfigTable::GetText(Text(""))));
    // Title, the line that begins with its sign, and one Last make three entries; the repeated
    // Last adds none.
    EXPECT_EQ(3, table->table->_count);
    LogCapture log;
    EXPECT_EQ("Two", UTF8(ConfigTable::GetText(Text("Two"))));
    EXPECT_EQ(1u, log.CountContaining("Config key \"Two\" is not in the configuration table"));
}

TEST_F(ConfigurationTest, TheLocalisationIsPreferredAndWithoutATableTheKeyAnswers)
{
    EXPECT_EQ("Title", UTF8(ConfigTable::GetText(Text("Title"))));
    TableOf("Title=From table\n");
    EXPECT_EQ("From table", UTF8(ConfigTable::GetText(Text("Title"))));
    // Asking for the instance creates the localisation, and from here on it answers in place of
    // the table.
    Localization::get_Instance()->Set(Text("Title"), Text("Localised"));
    LogCapture log;
    EXPECT_EQ("Localised", UTF8(ConfigTable::GetText(Text("Title"))));
    // A key unknown to the localisation comes back as itself. Had the lookup fallen through to the
    // table, the table's missing-key message would have been logged.
    EXPECT_EQ("Other", UTF8(ConfigTable::GetText(Text("Other"))));
    EXPECT_EQ(0u, log.CountContaining("configuration table"));  // the table is never read
}

TEST_F(ConfigurationTest, TheTableLoadsFromItsTextAssetAndWithoutOneLogsAnError)
{
    {
        LogCapture log;
        Add<ConfigTable>("ConfigTable");
        EXPECT_EQ(1u, log.CountContaining("The configuration table has no text asset"));
    }
    auto* asset = static_cast<::TextAsset*>(
        CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetScript("Greeting = hello\n");
    // The component registered itself as the instance although its first load found no asset, so
    // it can be given one now and loaded by hand.
    ConfigTable* table = ConfigTable::Instance;
    table->textAsset = static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(asset));
    table->Load();
    EXPECT_EQ("hello", UTF8(ConfigTable::GetText(Text("Greeting"))));
    DestroyObjectImmediate(asset, false);
}

TEST_F(ConfigurationTest, APromptIsDueByUsesOrDaysAfterARestartAndNeverAfterNever)
{
    PrefsStore* prompt = Prompt(3, 2);
    EXPECT_TRUE(prompt->ShouldShow());  // nothing stored, default state 0
    // Restart leaves the default state and begins counting uses and days anew.
    prompt->Restart();
    for (int use = 1; use <= 3; ++use)
    {
        // Asked before the use is recorded, so the passes see 0, 1 and 2 uses, each below the
        // minimum of 3.
        EXPECT_FALSE(prompt->ShouldShow()) << use;
        prompt->RecordUse();
    }
    EXPECT_TRUE(prompt->ShouldShow());
    prompt->Restart();
    // 1.99 days is 171936 s, short of the 172800 s that two days need; the 864 s added next reach
    // the limit exactly, and reaching it is enough. The second Restart also dropped the three
    // uses, or the prompt would be due already.
    s_WallNow += 1.99 * kDay;
    EXPECT_FALSE(prompt->ShouldShow());
    s_WallNow += 0.01 * kDay;  // days are fractional
    EXPECT_TRUE(prompt->ShouldShow());
    prompt->SetNeverState();
    s_WallNow += 400 * kDay;
    // Five uses and 400 days exceed both minimums, so the stored state alone holds the prompt
    // back.
    for (int use = 0; use < 5; ++use)
        prompt->RecordUse();
    EXPECT_FALSE(prompt->ShouldShow());
    prompt->SetShowState();
    EXPECT_TRUE(prompt->ShouldShow());
}

TEST_F(ConfigurationTest, ASpoiledStoredDateCountsAsNoneWithAWarning)
{
    PrefsStore* prompt = Prompt(100, 1);
    prompt->Restart();
    // Overwrites the date stored by Restart; the key is the prefix "Rate" followed by "Since". Ten
    // days on, a readable date would make the prompt due, while the 100 uses required keep the
    // other condition out of play.
    KemraEngine::PlayerPrefs::SetString(Text("RateSince"), Text("garbage"));
    s_WallNow += 10 * kDay;
    LogCapture log;
    EXPECT_FALSE(prompt->IsTimeDue());
    EXPECT_FALSE(prompt->ShouldShow());
    // One warning comes from IsTimeDue and one from ShouldShow, which reads the date again.
    EXPECT_EQ(2u, log.CountContaining("\"garbage\" is unreadable"));
}

TEST_F(ConfigurationTest, AnUnknownStateAssertsAndAnswersFalse)
{
    PrefsStore* prompt = Prompt(0, 0);
    KemraEngine::PlayerPrefs::SetInt(Text("RateState"), 7);
    LogCapture log;
    EXPECT_FALSE(prompt->ShouldShow());
    EXPECT_TRUE(log.Contains("Unknown prompt state 7"));
}

TEST_F(ConfigurationTest, TheDateTextFormRoundTripsAndRefusesOtherText)
{
    // The input is in seconds since 1970, and the text form drops the .75, so parsing it back
    // gives whole seconds.
    EXPECT_EQ("2024-02-29 13:05:09", covane::DateTimeToText(1709211909.75));
    EXPECT_EQ(1709211909.0, covane::DateTimeParse("2024-02-29 13:05:09").value());
    EXPECT_EQ("1970-01-01 00:00:00", covane::DateTimeToText(0.0));
    // 2023 has no 29 February, and month 13 and hour 24 are out of range. The last text has a
    // leading space but one digit fewer, so its length is right and a length check alone would
    // accept it.
    for (const char* bad : {"", "garbage", "2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01 24:00:00",
             "2024-01-01 00:00:00x", " 2024-01-01 00:00:0"})
        EXPECT_FALSE(covane::DateTimeParse(bad).has_value()) << bad;
}

TEST_F(ConfigurationTest, QualityLevelsFollowTheGenerationAndStayInRange)
{
    const struct
    {
        // Some generations get the level below the top: 11 of 6 levels gives 4, and of 2 levels
        // gives 0. With 1 level that would be -1, so the result is held at 0, as it is when there
        // are no levels at all.
        int32_t generation, levels, level;
    } cases[] = {
        {11, 6, 4}, {8, 6, 0}, {0, 6, 5}, {10, 6, 4}, {15, 6, 4}, {1, 6, 0}, {9, 6, 0}, {12, 6, 5}, {16, 6, 5},
        {10001, 6, 5}, {11, 1, 0}, {0, 0, 0}, {11, 0, 0}, {0, 1, 0}, {11, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, DeviceQualityPreset::QualityLevelOf(c.generation, c.levels))
            << c.generation << " of " << c.levels;
}
}

namespace gameplay
{
TEST_F(ConfigurationTest, ScriptsLoadResourcesByPathAndAskForTheUnusedOnesToGo)
{
    // A path with no resource gives null and raises nothing, so callers can test the result.
    EXPECT_EQ(nullptr, KemraEngine::Resources::Load(Text("NoSuchLanguage"), KemraEngine::TypeOf<KemraEngine::TextAsset>()));
    KemraEngine::AsyncOperation* unloading = KemraEngine::Resources::UnloadUnusedAssets();
    ASSERT_NE(nullptr, unloading);
    RunFrames(2);
}
}
