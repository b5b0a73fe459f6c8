// The game's widget extensions: loaded elements and their show routine,
// options saved in the preferences, position keepers, the numbered sprite
// cycler and the parent finder.
#include <string>
#include <vector>

#include "Game/Screens/ObjectiveLevel.h"
#include "Game/Screens/UiPrefabLoader.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UICheckbox.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILoadedElements.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UIPositionKeepers.h"
#include "Game/UIKit/UISavedOptions.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UISpriteCycler.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UITexture.h"
#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tests/Support/LogCapture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::GameObject;
using KemraEngine::PlayerPrefs;
using KemraEngine::Vector3;

covane::String* S(const std::string& text)
{
    return covane::StringNew(text.c_str());
}

// Each channel has its own non-fatal check, so one failing call reports every wrong channel,
// labelled with `what`. The float comparison allows for rounding in the last bits only.
void ExpectColor(Color expected, Color actual, const std::string& what)
{
    EXPECT_FLOAT_EQ(expected.r, actual.r) << what;
    EXPECT_FLOAT_EQ(expected.g, actual.g) << what;
    EXPECT_FLOAT_EQ(expected.b, actual.b) << what;
    EXPECT_FLOAT_EQ(expected.a, actual.a) << what;
}

// Takes an absolute tolerance of 1e-5 per axis, which absorbs the rounding in scaled values such
// as 20 x 1.15.
void ExpectVector(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// Shared base for the widget tests. Stored preferences and the localisation singleton would
// outlive a test, so keys are registered through `Key` and both are cleared at tear-down.
class GameWidgetTest : public UIKitTest
{
protected:
    void TearDown() override
    {
        // A key may be listed several times, as the int option test does once per case; the
        // repeats merely delete it again.
        for (const char* key : m_Keys)
            PlayerPrefs::DeleteKey(S(key));
        // The engine's own object test comes first, because `get_gameObject` needs an instance
        // that exists. Tests that made no loader may have none.
        if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        // Cleared after the destruction so that the next test's `get_Instance` cannot meet a
        // pointer to a destroyed object.
        Localization::s_Instance = nullptr;
        UIKitTest::TearDown();
    }

    // A key the test stores; removed at tear-down.
    covane::String* Key(const char* key)
    {
        // Keeps the pointer and not the characters, so the argument has to live until tear-down.
        // String literals and the constant key names do.
        m_Keys.push_back(key);
        return S(key);
    }

    // A checkbox with a check mark, awoken, not started.
    UICheckbox* MakeCheckbox(const char* name, GameObject* parent = nullptr, GameObject* group = nullptr)
    {
        GameObject* object = MakeObject(name, parent);
        QuadWidget* mark = MakeWith<QuadWidget>("Mark", object);
        mark->set_material(Material());
        auto* checkbox = object->AddComponent<UICheckbox>();
        checkbox->checkSprite = mark;
        // Boxes given the same group object share one radio root, which makes them exclude each
        // other. Without a group the box toggles on its own.
        if (group != nullptr)
            checkbox->radioButtonRoot = TransformOf(group);
        return checkbox;
    }

    // A loader over a level of `keys`, over a localisation that keeps its starting
    // language (no device to ask) and has no texts: keys answer themselves.
    UiPrefabLoader* MakeLoader(const std::vector<const char*>& keys)
    {
        // The language settings go in before any loader runs, so the texts shown later do not
        // depend on the machine running the tests.
        Localization* texts = Localization::get_Instance();
        texts->alwaysUseStartingLanguage = true;
        texts->startingLanguage = S("English");
        auto* level = MakeWith<ObjectiveLevel>("Loader");
        // The array must have its slots before the loop writes into them by index.
        level->ResizeKeys(static_cast<int32_t>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
            covane::ArraySetObject(level->keys, i, S(keys[i]));
        // The loader goes on the same object as the level and after it, with the keys already
        // filled in. A loader on an object without a level only logs an error, as the index test
        // shows with "Alone".
        return level->get_gameObject()->AddComponent<UiPrefabLoader>();
    }

    // A loaded label over `label` and `localize`, its references set before
    // it wakes, as a scene sets them.
    UILoadedLabel* AddLoadedLabel(GameObject* object, UILabel* label, UILocalize* localize)
    {
        // On an active object `AddComponent` wakes the component at once, before the two
        // references could be set, and it would log both as missing. Activating the object again
        // wakes it with them in place. The object ends up active whatever it was before.
        object->set_active(false);
        auto* loaded = object->AddComponent<UILoadedLabel>();
        loaded->label = label;
        loaded->localize = localize;
        object->set_active(true);
        return loaded;
    }

    std::vector<const char*> m_Keys;
};

TEST_F(GameWidgetTest, AnIntOptionShowsTheStoredIntegerAndAnInvertedOneNeverSaves)
{
    struct Case
    {
        int32_t stored;
        bool inverted;
        bool checked;
    };
    // Plain options show 1 as checked and 0 or 2 as unchecked. Inverted ones swap the reading: 1
    // is unchecked and 2 is checked.
    const Case cases[] = {{1, false, true}, {0, false, false}, {2, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& c : cases)
    {
        PlayerPrefs::SetInt(Key("test.int"), c.stored);
        UICheckbox* checkbox = MakeCheckbox("Box");
        // Begins at the opposite of the expected state, so the check passes only if `Start` really
        // wrote the field.
        checkbox->startsChecked = !c.checked;
        auto* option = checkbox->get_gameObject()->AddComponent<UISavedIntOption>();
        option->key = S("test.int");
        option->inverted = c.inverted;
        option->Start();
        EXPECT_EQ(c.checked, checkbox->startsChecked) << c.stored << " " << c.inverted;
        // Activates with the opposite state. For stored 2 and not inverted, the box was unchecked,
        // so `OnActivate(true)` stores 1; an inverted option with stored 2 still reads 2
        // afterwards. The default of -1 tells a missing key from a stored 0.
        option->OnActivate(!c.checked);
        EXPECT_EQ(c.inverted ? c.stored : (c.checked ? 0 : 1), PlayerPrefs::GetInt(S("test.int"), -1))
            << c.stored << " " << c.inverted;
    }
}

TEST_F(GameWidgetTest, ANamedSliderStoresItsOnTextOnlyAtExactlyOne)
{
    GameObject* object = MakeObject("Music");
    UISlider* slider = MakeWith<UISlider>("Slider", object);
    auto* option = object->AddComponent<UISavedNamedSlider>();
    option->onText = S("on");
    option->offText = S("off");
    option->alsoSaveRunOptions = true;
    // The preference key is the option object's name, Music, behind the prefix "UIOption.". All
    // three keys are registered because `alsoSaveRunOptions` makes each change write the two run
    // options as well.
    Key("UIOption.Music");
    Key(SavedOptionKeys::kRunOptionA);
    Key(SavedOptionKeys::kRunOptionB);
    // Nobody assigned the slider here, so the option has to have found it on its child object. The
    // test stops if it did not, since everything below works through it.
    ASSERT_EQ(slider, option->slider.Get());
    // 0.999 lies just under the limit and has to store the off text: the value is compared with 1,
    // not rounded to it.
    const std::pair<float, const char*> cases[] = {{1.0f, "on"}, {0.999f, "off"}, {0.0f, "off"}};
    for (const auto& [value, stored] : cases)
    {
        slider->SetValue(value);
        // The sender is null, so the stored text must come from the option's own slider.
        option->OnSliderChanged(nullptr);
        for (const char* key : {"UIOption.Music", SavedOptionKeys::kRunOptionA, SavedOptionKeys::kRunOptionB})
            EXPECT_EQ(stored, covane::StringToUTF8(PlayerPrefs::GetString(S(key), S("")))) << value << " " << key;
    }
    // Restoring: the on text sets the slider to 1, anything else to 0.
    PlayerPrefs::SetString(S("UIOption.Music"), S("on"));
    // The loop left the slider at 0, so a value of 1 can only come from this restore.
    option->Start();
    EXPECT_FLOAT_EQ(1.0f, slider->GetValue());
}

TEST_F(GameWidgetTest, AGroupOptionChecksTheStoredChildAndKeepsOneClickRegistration)
{
    GameObject* group = MakeObject("Quality");
    UICheckbox* low = MakeCheckbox("Low", group, group);
    UICheckbox* high = MakeCheckbox("High", group, group);
    auto* option = group->AddComponent<UISavedOption>();
    low->startsChecked = true;
    // One frame runs the pending `Start` calls, which check Low and hook the option to the clicks
    // of its children.
    RunFrames(1);
    ASSERT_TRUE(low->GetIsChecked());
    // Nothing stored yet: the clicks still save.
    high->get_gameObject()->SendMessage(S("OnClick"), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
    EXPECT_EQ("High", covane::StringToUTF8(PlayerPrefs::GetString(Key("UIOption.Quality"), S(""))));

    // High is the checked box after the click, so storing Low makes the restore change both boxes.
    PlayerPrefs::SetString(S("UIOption.Quality"), S("Low"));
    // Started twice on purpose: each start registers the click handler, and a second registration
    // must not pile up on the first.
    option->Start();
    option->Start();
    EXPECT_TRUE(low->GetIsChecked());
    EXPECT_FALSE(high->GetIsChecked());
    using L = UIEventListener;
    L* listener = L::Get(high->get_gameObject());
    // Removing one handler from the list yields what remains. A doubled registration would leave
    // one behind, so null proves there was exactly one.
    EXPECT_EQ(nullptr, L::Remove(listener->onClick, L::Handler<L::VoidHandler>(option, "OnCheckboxClicked")));

    // A stored name of no child unchecks what it may: the group keeps its member.
    PlayerPrefs::SetString(S("UIOption.Quality"), S("Ultra"));
    option->Start();
    EXPECT_TRUE(low->GetIsChecked());
    EXPECT_FALSE(high->GetIsChecked());
}

TEST_F(GameWidgetTest, ASingleCheckboxOptionStoresItsStateAsAWord)
{
    UICheckbox* checkbox = MakeCheckbox("Sound");
    auto* option = checkbox->get_gameObject()->AddComponent<UISavedOption>();
    // An explicit key name replaces the one built from the object's name.
    option->keyName = Key("test.sound");
    RunFrames(1);
    checkbox->SetIsChecked(false);
    option->Save();
    EXPECT_EQ(SavedOptionKeys::kFalseWord, covane::StringToUTF8(PlayerPrefs::GetString(S("test.sound"), S(""))));
    PlayerPrefs::SetString(S("test.sound"), S(SavedOptionKeys::kTrueWord));
    // The box was unchecked above, so the stored true word is what checks it here.
    option->Start();
    EXPECT_TRUE(checkbox->GetIsChecked());
}

// Adds a sprite with numbered frames and a reader that turns the frames shown into a string of
// digits, so that a whole animation can be compared at once.
class UISpriteCyclerTest : public GameWidgetTest
{
protected:
    UISpriteCycler* MakeCycler(int32_t first, int32_t count, float fps, bool pingPong)
    {
        auto* atlas = MakeWith<UIAtlas>("Atlas");
        atlas->spriteMaterial = MaterialWithTexture(64, 64);
        // Ten sprites, f0 to f9. They share one rectangle because the tests read the sprite's name
        // and not its picture.
        for (int i = 0; i < 10; ++i)
        {
            UIAtlas::SpriteEntry* entry = UIAtlas::SpriteEntry::New();
            entry->name = S("f" + std::to_string(i));
            entry->outer = entry->inner = KemraEngine::Rect{0.0f, 0.0f, 4.0f, 4.0f};
            covane::ListAdd(atlas->spriteList, &entry);
        }
        // Each call makes a new sprite and points `m_Sprite` at it, so `Frames` reads the cycler
        // made last.
        m_Sprite = MakeWith<UISprite>("Sprite");
        m_Sprite->SetAtlas(atlas);
        // f9 lies outside every range the tests use, so a 9 in the result means the cycler has not
        // touched the sprite.
        m_Sprite->SetSpriteName(S("f9"));
        auto* cycler = m_Sprite->get_gameObject()->AddComponent<UISpriteCycler>();
        cycler->prefix = S("f");
        cycler->firstFrame = first;
        cycler->frameCount = count;
        cycler->framesPerSecond = fps;
        cycler->pingPong = pingPong;
        return cycler;
    }

    // Runs `count` frames and appends one digit for each, dropping the one-letter prefix. Names
    // must stay within f0 to f9 to keep one character per frame. A later call carries on where the
    // last one stopped.
    std::string Frames(int count)
    {
        std::string shown;
        for (int i = 0; i < count; ++i)
        {
            RunFrames(1);
            shown += covane::StringToUTF8(m_Sprite->GetSpriteName()).substr(1);
        }
        return shown;
    }

    UISprite* m_Sprite = nullptr;
};

TEST_F(UISpriteCyclerTest, LoopingAndPingPongNumbering)
{
    // Far above the frame rate: one frame a frame, never more.
    MakeCycler(3, 4, 1000.0f, false);
    // First 3 and count 4 give 3, 4, 5, 6, then back to 3. The interval of 1/1000 s is much
    // shorter than a frame, yet no number is skipped.
    EXPECT_EQ("3456345", Frames(7));
}

TEST_F(UISpriteCyclerTest, PingPongShowsTheTopNumberAndComesBack)
{
    MakeCycler(3, 4, 1000.0f, true);
    // Ping-pong climbs to first + count, here 3 + 4 = 7, one above the looping top of 6. Both ends
    // show for a single frame, so the pattern repeats after eight frames.
    EXPECT_EQ("34567654345", Frames(11));
}

TEST_F(UISpriteCyclerTest, AFrameIntervalIsOneOverTheRate)
{
    // 16 a second over frames of 1/64 s: every fourth frame (the first at
    // once, the timer starting at 0).
    MakeCycler(0, 3, 16.0f, false);
    // The number changes on frames 1, 4, 8 and 12. That is why the first 0 lasts three frames
    // while 1 and 2 last four.
    EXPECT_EQ("000111122220", Frames(12));
}

TEST_F(UISpriteCyclerTest, ZeroRateNeverChangesAndZeroFramesStayOnTheFirst)
{
    MakeCycler(3, 4, 0.0f, false);
    EXPECT_EQ("9999", Frames(4));
    UISpriteCycler* still = MakeCycler(5, 0, 10.0f, false);
    // 100 frames of 1/64 s are about 1.56 s, some fifteen intervals of 0.1 s, so the number had
    // many chances to move away from 5.
    EXPECT_EQ(std::string(100, '5'), Frames(100));
    EXPECT_EQ(5, still->currentFrame);
}

TEST_F(UISpriteCyclerTest, HideWhenDoneDisablesTheSpriteAfterOnePass)
{
    UISpriteCycler* cycler = MakeCycler(1, 2, 1000.0f, false);
    cycler->hideWhenDone = true;
    // 1 and 2 make the pass; the third frame ends it. The sprite is then disabled but keeps the
    // name f2, so the digits go on reading 2 while the cycler's own counter is back at 1.
    EXPECT_EQ("1222", Frames(4));
    EXPECT_FALSE(m_Sprite->get_enabled());
    EXPECT_EQ(1, cycler->currentFrame);
    EXPECT_EQ(1, cycler->step);
}

TEST_F(GameWidgetTest, TheParentFinderFlagsTheNearestTableAndStopsAtTheRoot)
{
    GameObject* top = MakeObject("Top");
    auto* table = top->AddComponent<UITable>();
    GameObject* middle = MakeObject("Middle", top);
    auto* finder = MakeWith<UIParentFinder>("Leaf", middle);
    // Cleared just before the search, so a flag raised during set-up cannot pass for the finder's
    // work. The table is two levels above the leaf.
    table->repositionNow = false;
    finder->Find(finder->get_gameObject());
    EXPECT_TRUE(table->repositionNow);

    auto* lonely = MakeWith<UIParentFinder>("Lonely", MakeObject("Bare"));
    // No ancestor has a table, so the search must end at the root without one. The frame
    // afterwards shows that the component still follows its value.
    lonely->Find(lonely->get_gameObject());
    lonely->value = 1.0f;
    RunFrames(1);
    EXPECT_FLOAT_EQ(1.0f, lonely->lastValue);
}

TEST_F(GameWidgetTest, PositionKeepersPutBackWhatTheyRecorded)
{
    GameObject* object = MakeObject("Panel");
    TransformOf(object)->set_localPosition(Vector3(1.0f, 2.0f, 3.0f));
    auto* reset = object->AddComponent<UIPositionReset>();
    auto* offset = object->AddComponent<UIPositionOffset>();
    // The keepers record the position in this frame, so it has to be set before and moved only
    // afterwards.
    RunFrames(1);
    // The tween lasts a whole second and cannot finish in the single frame run below. If it is
    // gone by then, the keepers removed it.
    TweenScale::Begin(object, 1.0f, Vector3(2.0f, 2.0f, 2.0f));
    TransformOf(object)->set_localPosition(Vector3(5.0f, 6.0f, 7.0f));
    offset->RestoreY();
    ExpectVector(Vector3(5.0f, 2.0f, 7.0f), TransformOf(object)->get_localPosition(), "y");
    reset->RestorePosition();
    ExpectVector(Vector3(1.0f, 2.0f, 3.0f), TransformOf(object)->get_localPosition(), "position");
    // Destroying a component takes effect at the end of the frame, so one has to pass before
    // looking for it. The lookup by base type finds a tween of any kind.
    RunFrames(1);
    EXPECT_EQ(nullptr, object->GetComponent<UITweener>());
}

TEST_F(GameWidgetTest, ResetGivesTheWidgetWhiteAndTheLabelItsStartColour)
{
    UITexture* texture = MakeWith<UITexture>("Picture");
    texture->SetColor(Game::MakeColor(0.5f, 0.2f, 0.1f, 0.7f));
    auto* widget = texture->get_gameObject()->AddComponent<UILoadedWidget>();
    EXPECT_EQ(UIWidget::Center, texture->GetPivot());
    texture->SetColor(Game::MakeColor(0.0f, 0.0f, 1.0f, 1.0f));
    // White is neither the colour the picture began with nor the blue set last, so this element
    // does not restore a recorded colour as the label does.
    widget->Reset();
    ExpectColor(Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f), texture->GetColor(), "widget");

    GameObject* object = MakeObject("Title");
    UILabel* label = object->AddComponent<UILabel>();
    label->SetColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f));
    UILocalize* localize = object->AddComponent<UILocalize>();
    // Capture has to begin before the component is added, because it wakes, and reports its
    // missing references, inside `AddComponent`.
    LogCapture log;
    auto* loaded = object->AddComponent<UILoadedLabel>();
    EXPECT_EQ(1u, log.CountContaining("UILoadedLabel has no label: Title"));
    EXPECT_EQ(1u, log.CountContaining("UILoadedLabel has no localize component: Title"));
    // The element sits on Slot while its label is on Title, so it works through its references. It
    // records the label's colour on waking, before the red is set.
    loaded = AddLoadedLabel(MakeObject("Slot"), label, localize);
    label->SetColor(Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f));
    loaded->Reset();
    ExpectColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f), label->GetColor(), "label");
    EXPECT_FALSE(loaded->HasContent());
}

TEST_F(GameWidgetTest, TheShowRoutineLoadsThenTweensInTwoTimedSteps)
{
    GameObject* object = MakeObject("Title");
    TransformOf(object)->set_localScale(Vector3(20.0f, 20.0f, 1.0f));
    UILabel* label = object->AddComponent<UILabel>();
    label->SetFont(MakeWith<UIFont>("Font"));
    label->SetColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f));
    UILocalize* localize = object->AddComponent<UILocalize>();
    UILoadedLabel* loaded = AddLoadedLabel(object, label, localize);
    // Zero-based, so 1 selects KEY_B, the second of the two keys.
    loaded->index = 1;
    UiPrefabLoader* loader = MakeLoader({"KEY_A", "KEY_B"});

    auto* routine = static_cast<UIFlagHolder::ShowRoutine*>(loaded->CallShowRoutine(loader));
    EXPECT_EQ(routine, routine->GetEnumerator());
    // The first request hands out the routine itself; a second one gets a separate copy at step 0,
    // so two walks cannot disturb each other.
    UIFlagHolder::ShowRoutine* copy = routine->GetEnumerator();
    EXPECT_NE(routine, copy);
    EXPECT_EQ(0, copy->step);

    // The test steps the routine by hand and does not wait. This step loads the text and starts
    // both tweens; the start scale (20, 20, 1) gives 0.5 x 20 = 10 and 1.15 x 20 = 23.
    ASSERT_TRUE(routine->MoveNext());
    EXPECT_EQ("KEY_B", covane::StringToUTF8(label->GetText()));
    EXPECT_TRUE(loaded->HasContent());
    auto* tint = object->GetComponent<TweenColor>();
    auto* grow = object->GetComponent<TweenScale>();
    ASSERT_NE(nullptr, tint);
    ASSERT_NE(nullptr, grow);
    ExpectColor(Game::MakeColor(1.0f, 1.0f, 0.0f, 0.0f), tint->from, "from transparent yellow");
    ExpectColor(Game::MakeColor(1.0f, 1.0f, 0.0f, 1.0f), tint->to, "to opaque yellow");
    ExpectVector(Vector3(10.0f, 10.0f, 0.5f), grow->from, "from half scale");
    ExpectVector(Vector3(23.0f, 23.0f, 1.15f), grow->to, "to 1.15 x");
    EXPECT_FLOAT_EQ(1.0f, tint->duration);
    EXPECT_EQ(UITweener::kEaseOut, tint->easing);
    EXPECT_EQ(UITweener::kEaseOut, grow->easing);
    auto* wait = static_cast<KemraEngine::WaitForSeconds*>(routine->get_Current());
    // The wait is 0.1 s longer than the 1 s tweens, so they can finish before the next step reuses
    // them.
    EXPECT_FLOAT_EQ(1.1f, wait->seconds);

    // The second step retargets the same two tween components, so the pointers taken above stay
    // valid. The colour tween changes to ease-in while the scale tween keeps ease-out.
    ASSERT_TRUE(routine->MoveNext());
    ExpectColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f), tint->to, "back to the start colour");
    ExpectVector(Vector3(20.0f, 20.0f, 1.0f), grow->to, "back to the start scale");
    EXPECT_FLOAT_EQ(0.5f, tint->duration);
    EXPECT_EQ(UITweener::kEaseIn, tint->easing);
    EXPECT_EQ(UITweener::kEaseOut, grow->easing);
    EXPECT_FLOAT_EQ(1.0f, static_cast<KemraEngine::WaitForSeconds*>(routine->get_Current())->seconds);

    EXPECT_FALSE(routine->MoveNext());
    EXPECT_EQ(UIFlagHolder::ShowRoutine::kFinished, routine->step);
    EXPECT_THROW(routine->Reset(), covane::ExceptionCarrier);
    // Disposing a copy that was never advanced finishes it, so `MoveNext` returns false instead of
    // loading again.
    copy->Dispose();
    EXPECT_FALSE(copy->MoveNext());
}

TEST_F(GameWidgetTest, TheLoaderRefusesAnIndexPastItsKeys)
{
    GameObject* object = MakeObject("Title");
    UILabel* label = object->AddComponent<UILabel>();
    label->SetFont(MakeWith<UIFont>("Font"));
    UILocalize* localize = object->AddComponent<UILocalize>();
    localize->key = S("BEFORE");
    UiPrefabLoader* loader = MakeLoader({"KEY_A"});
    LogCapture log;
    // One key makes 0 the last valid index. Index 1 is logged and leaves the old key in place.
    loader->LoadLocalized(localize, 1);
    EXPECT_EQ(1u, log.CountContaining("index 1"));
    EXPECT_EQ("BEFORE", covane::StringToUTF8(localize->key));
    loader->LoadLocalized(localize, 0);
    EXPECT_EQ("KEY_A", covane::StringToUTF8(localize->key));
    loader->LoadLocalized(nullptr, 0);
    // The level was given keys but no materials, so even index 0 is out of range for a texture.
    loader->LoadTexture(MakeWith<UITexture>("Picture"), 0);
    EXPECT_EQ(1u, log.CountContaining("material at index 0"));

    auto* alone = MakeWith<UiPrefabLoader>("Alone");
    alone->LoadLocalized(localize, 0);
    EXPECT_EQ(1u, log.CountContaining("no objective level on Alone"));
}

// A screen that hides itself on waking fills and resets its elements before
// they wake: they record their start on that first use and keep what it
// loaded when they wake later.
TEST_F(GameWidgetTest, AnElementUsedBeforeItWakesRecordsItsStartThenAndKeepsItsContent)
{
    GameObject* screen = MakeObject("Screen");
    screen->set_active(false);
    GameObject* object = MakeObject("Slot", screen);
    TransformOf(object)->set_localScale(Vector3(2.0f, 2.0f, 1.0f));
    UILabel* label = object->AddComponent<UILabel>();
    label->SetFont(MakeWith<UIFont>("Font"));
    label->SetColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f));
    auto* loaded = object->AddComponent<UILoadedLabel>();
    // The inactive screen keeps the new component from waking, so the references can be set
    // directly without `AddLoadedLabel`.
    loaded->label = label;
    loaded->localize = object->AddComponent<UILocalize>();

    // This load is the first use and records scale (2, 2, 1) and the label's colour. The changes
    // after it must therefore be undone by `Reset`.
    loaded->Load(MakeLoader({"KEY_A"}));
    TransformOf(object)->set_localScale(Vector3(5.0f, 5.0f, 1.0f));
    label->SetColor(Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f));
    loaded->Reset();
    ExpectVector(Vector3(2.0f, 2.0f, 1.0f), TransformOf(object)->get_localScale(), "start scale");
    ExpectColor(Game::MakeColor(0.3f, 0.4f, 0.5f, 1.0f), label->GetColor(), "start colour");
    // Now the element wakes for the first time. The text is checked after both the reset and the
    // waking, so neither may lose the loaded key.
    screen->set_active(true);
    EXPECT_EQ("KEY_A", covane::StringToUTF8(label->GetText()));
}
}
}
