/*
 * Drives a popup list through a small real scene: a button-sized control, a two-sprite atlas, a
 * font and a receiver that logs the messages it gets. Tests click, press keys or set the selection
 * by calling the popup's methods directly, then read back the selection, the log and the list
 * object. Frames must run in between, since the first one starts the popup and later ones play the
 * list's growing and fading. Localization is one static instance shared between tests, so the
 * fixture removes it after each test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Game/UIKit/LanguageSelection.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIAtlas.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIPopupList.h"
#include "Game/UIKit/UISprite.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Game/UIKit/ControlsFixture.h"
#include "Tests/Game/UIKit/FontFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::GameObject;
using KemraEngine::Rect;
using KemraEngine::Vector3;

// Returns a fresh heap copy on each call, so ownership passes to whoever made the internal call;
// returning the literal itself would give the caller memory that cannot be freed.
extern "C" char* PopupEnglish()
{
    return strdup("en-US");
}

constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;

class UIPopupListTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Language and country queries both answer "en-US", so the results do not depend on the
        // settings of the machine running the tests.
        covane::RegisterInternalCallTyped("__Internal::_KemraGetPreferredLanguage", &PopupEnglish);
        covane::RegisterInternalCallTyped("__Internal::Q4TGetCountry", &PopupEnglish);
        MakeEventCamera();
    }
    void TearDown() override
    {
        // The escape test leaves the scale at 0. Restoring it here rather than in that test also
        // covers an ASSERT that returns early.
        m_Time->SetTimeScale(1.0f);
        if (KemraEngine::Object::op_Implicit(Localization::s_Instance))
            KemraEngine::Object::DestroyImmediateNow(Localization::s_Instance->get_gameObject());
        // The static pointer outlives the test. Left set, it would lead the next test to an object
        // that is already destroyed.
        Localization::s_Instance = nullptr;
        // Assets are kept by instance ID rather than by pointer, because a test may destroy one
        // itself. The lookup then yields null and the asset is skipped instead of being destroyed
        // twice.
        for (int32_t asset : m_Assets)
            if (::Object* object = ::Object::IDToPointer(asset))
                DestroyObjectImmediate(object, false);
        ControlsTest::TearDown();
    }

    // A 300 x 30 control centred at world (0, y) with the given items; its
    // selection goes to the receiver. Awoken, not started.
    UIPopupList* MakePopup(std::initializer_list<const char*> items, float y = 200.0f)
    {
        GameObject* control = MakeButton("Popup", 0.0f, y, 300.0f, 30.0f);
        auto* atlas = MakeWith<UIAtlas>("Atlas");
        atlas->spriteMaterial = MaterialWithTexture(256, 256);
        // The second rectangle lies inside the first and leaves the border: 4 pixels on each side
        // here (4 + 8 + 4 = 16) and 2 for "hl". The expected background height further down counts
        // on that 4.
        AddAtlasSprite(atlas, "bg", Rect{0.0f, 0.0f, 16.0f, 16.0f}, Rect{4.0f, 4.0f, 8.0f, 8.0f});
        AddAtlasSprite(atlas, "hl", Rect{32.0f, 0.0f, 8.0f, 8.0f}, Rect{34.0f, 2.0f, 4.0f, 4.0f});
        auto* font = MakeWith<UIFont>("Font");
        font->bmFont = fontfixture::MakeData(true);
        auto* popup = control->AddComponent<UIPopupList>();
        popup->atlas = atlas;
        popup->font = font;
        popup->backgroundSprite = covane::StringNew("bg");
        popup->highlightSprite = covane::StringNew("hl");
        for (const char* item : items)
        {
            covane::String* text = covane::StringNew(item);
            covane::ListAdd(popup->items, &text);
        }
        popup->eventReceiver = MakeReceiver()->get_gameObject();
        return popup;
    }
    static std::string Selection(UIPopupList* popup) { return covane::StringToUTF8(popup->GetSelection()); }
    // The open or closing list under the control's parent.
    static KemraEngine::Transform* ListOf(UIPopupList* popup)
    {
        // The list hangs beside the control, not below it, so the search covers the control's
        // siblings. It returns the first match, so a test that makes several popups has to remove
        // each list before the next.
        KemraEngine::Transform* parent = TransformOf(popup)->get_parent();
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
        {
            KemraEngine::Transform* child = parent->GetChild(i);
            if (covane::StringToUTF8(child->get_gameObject()->get_name()) == UIPopupList::kListName)
                return child;
        }
        return nullptr;
    }
    // Creates the native object first, notes its ID for the teardown, then returns the script-side
    // object that wraps it.
    KemraEngine::TextAsset* Asset(const char* name, const std::string& text)
    {
        auto* asset = static_cast<::TextAsset*>(
            CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        asset->SetScript(text.c_str());
        m_Assets.push_back(asset->GetInstanceID());
        return static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(asset));
    }
    // Fills the shared instance in the order given, so a language's place in the argument list is
    // also its index in the array.
    Localization* WithLanguages(std::initializer_list<std::pair<const char*, const char*>> languages)
    {
        Localization* texts = Localization::get_Instance();
        texts->referenceFont = MakeWith<UIFont>("ReferenceFont");
        texts->languages = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.TextAsset"), languages.size());
        size_t i = 0;
        for (const auto& [name, text] : languages)
            covane::ArraySetObject(texts->languages, i++, Asset(name, text));
        return texts;
    }

    std::vector<int32_t> m_Assets;
};

// With one item there is nothing to choose, so a click must neither mark the popup open nor create
// a list object.
TEST_F(UIPopupListTest, AListOfOneItemDoesNotOpen)
{
    UIPopupList* popup = MakePopup({"Red"});
    RunFrames(1);
    popup->OnClick();
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(nullptr, ListOf(popup));
}

TEST_F(UIPopupListTest, TheStartSendsTheFirstItemAndSettingTheSameSelectionSendsNothing)
{
    UIPopupList* popup = MakePopup({"Red", "Green", "Blue"});
    RunFrames(1);
    EXPECT_EQ("Red", Selection(popup));
    EXPECT_EQ(std::vector<std::string>{"Receiver.OnSelectionChange(Red)"}, Received());
    // Drops the message sent by the start, so the next check sees only what setting "Red" again
    // would send.
    Received().clear();
    popup->SetSelection(covane::StringNew("Red"));
    EXPECT_TRUE(Received().empty());
    popup->SetSelection(covane::StringNew("Green"));
    EXPECT_EQ(std::vector<std::string>{"Receiver.OnSelectionChange(Green)"}, Received());
}

// At y 200 the list hangs from the control's lower edge, 200 - 15 = 185. At y -200 it has to lie
// higher than the upper edge, -185.
TEST_F(UIPopupListTest, AutoOpensBelowFromTheUpperHalfAndAboveFromTheLowerHalf)
{
    const struct
    {
        float y;
        bool above;
    } cases[] = {{200.0f, false}, {-200.0f, true}};
    for (const auto& c : cases)
    {
        UIPopupList* popup = MakePopup({"Red", "Green", "Blue"}, c.y);
        RunFrames(1);
        popup->OnClick();
        ASSERT_TRUE(popup->GetIsOpen());
        const float listY = ListOf(popup)->get_localPosition().y;
        // The control spans y - 15 to y + 15 of its parent.
        if (c.above)
            EXPECT_GT(listY, c.y + 15.0f) << c.y;
        else
            EXPECT_FLOAT_EQ(c.y - 15.0f, listY) << c.y;
        EXPECT_EQ(3, popup->LabelCount());
        // The background covers every item: 3 lines of 10 and 4 margins, plus the borders.
        const Vector3 size = TransformOf(popup->background.Get())->get_localScale();
        RunSeconds(0.2f);
        const Vector3 grown = TransformOf(popup->background.Get())->get_localScale();
        EXPECT_FLOAT_EQ(300.0f, grown.x) << "the control's width";
        // Top border 4, four margins of 4, three lines of 10 and bottom border 4 make 54.
        EXPECT_FLOAT_EQ(4.0f + 4.0f * 4.0f + 30.0f + 4.0f, grown.y);
        EXPECT_LT(size.y, grown.y) << "it grows in";
        // Destroying the control would leave its list behind, as the two are siblings, and the
        // second case could then find the wrong one.
        KemraEngine::Object::DestroyImmediateNow(ListOf(popup)->get_gameObject());
        KemraEngine::Object::DestroyImmediateNow(popup->get_gameObject());
    }
}

TEST_F(UIPopupListTest, OpeningPutsTheHighlightOnTheSelectionAndTheArrowsStopAtTheEnds)
{
    UIPopupList* popup = MakePopup({"Red", "Green", "Blue"});
    // Set before the first frame: the start must keep a selection that already exists instead of
    // replacing it with the first item.
    popup->SetSelection(covane::StringNew("Blue"));
    RunFrames(1);
    popup->OnClick();
    EXPECT_EQ(popup->LabelAt(2), popup->highlightedLabel.Get());
    RunSeconds(0.2f);
    // Clears the messages so far, so the empty log below proves that Down on the last item sends
    // nothing.
    Received().clear();
    popup->OnKey(kKeyDown);
    EXPECT_EQ("Blue", Selection(popup));
    EXPECT_TRUE(Received().empty());
    // An arrow changes the selection at once, with no confirming key. From "Blue" the steps are
    // "Green", "Red" and then "Red" again, with no wrap to the end.
    popup->OnKey(kKeyUp);
    EXPECT_EQ("Green", Selection(popup));
    RunSeconds(0.2f);
    popup->OnKey(kKeyUp);
    EXPECT_EQ("Red", Selection(popup));
    RunSeconds(0.2f);
    popup->OnKey(kKeyUp);
    EXPECT_EQ("Red", Selection(popup));
}

// Game time stands still from before the opening, so the fade can only run on real time. Escape
// makes GetIsOpen false at once, while the list object is still there after 0.1 s and gone after
// 0.2 s.
TEST_F(UIPopupListTest, EscapeClosesAndTheListGoesAfterAFifteenthOfRealTimeAlsoWhenTheGameIsFrozen)
{
    UIPopupList* popup = MakePopup({"Red", "Green", "Blue"});
    RunFrames(1);
    m_Time->SetTimeScale(0.0f);
    popup->OnClick();
    RunSeconds(0.2f);
    popup->OnKey(kKeyEscape);
    EXPECT_FALSE(popup->GetIsOpen());
    ASSERT_NE(nullptr, ListOf(popup)) << "fading out";
    RunSeconds(0.1f);
    EXPECT_NE(nullptr, ListOf(popup));
    RunSeconds(0.1f);
    EXPECT_EQ(nullptr, ListOf(popup));
}

// Items act as keys: "Red" reads "Red" in English and "Rouge" in French. The shown label has to
// change on the switch alone, without a new selection, and a list opened afterwards uses the new
// language too.
TEST_F(UIPopupListTest, LocalisedSelectionsFollowTheLanguage)
{
    Localization* texts = WithLanguages({{"English", "Red = Red\n"}, {"French", "Red = Rouge\n"}});
    texts->SetCurrentLanguage(covane::StringNew("English"));
    UIPopupList* popup = MakePopup({"Red", "Green"});
    // Set before the first frame, so the text written by the start is already a localised one.
    popup->isLocalized = true;
    UILabel* shown = MakeWith<UILabel>("Shown");
    shown->SetFont(popup->font.Get());
    popup->textLabel = shown;
    RunFrames(1);
    EXPECT_EQ("Red", covane::StringToUTF8(shown->GetText()));
    texts->SetCurrentLanguage(covane::StringNew("French"));
    EXPECT_EQ("Rouge", covane::StringToUTF8(shown->GetText()));
    popup->OnClick();
    EXPECT_EQ("Rouge", covane::StringToUTF8(popup->LabelAt(0)->GetText()));
}

TEST_F(UIPopupListTest, TheLanguageSelectionListsTheLiveLanguagesAndSwitchesOnAChoice)
{
    Localization* texts =
        WithLanguages({{"English", "Red = Red\n"}, {"French", "Red = Rouge\n"}, {"German", "Red = Rot\n"}});
    texts->SetCurrentLanguage(covane::StringNew("German"));
    // Destroys only the native half of the French asset. Slot 1 still holds a script reference, so
    // the language list has to test whether the object is alive, not just whether the slot is
    // null.
    DestroyObjectImmediate(static_cast<::Object*>(
        ScriptingObjectGetCachedPtr(static_cast<KemraEngine::Object*>(covane::ArrayGetObject(texts->languages, 1)))),
        false);
    UIPopupList* popup = MakePopup({"Kept"});
    popup->get_gameObject()->AddComponent<LanguageSelection>();
    RunFrames(1);
    // "Kept" is gone: the two live languages replace the items the popup had. The selection is the
    // current language, German, and not the first item.
    ASSERT_EQ(2, popup->ItemCount());
    EXPECT_EQ("English", covane::StringToUTF8(popup->ItemAt(0)));
    EXPECT_EQ("German", covane::StringToUTF8(popup->ItemAt(1)));
    EXPECT_EQ("German", Selection(popup));
    popup->SetSelection(covane::StringNew("English"));
    EXPECT_EQ("English", covane::StringToUTF8(texts->GetCurrentLanguage()));
}

// Nothing here may call Localization::get_Instance, which hands out an instance even after the
// teardown cleared it. Without one the popup keeps its own items and starts on the first.
TEST_F(UIPopupListTest, WithoutALocalisationTheLanguageSelectionKeepsTheItems)
{
    UIPopupList* popup = MakePopup({"One", "Two"});
    popup->get_gameObject()->AddComponent<LanguageSelection>();
    RunFrames(1);
    EXPECT_EQ(2, popup->ItemCount());
    EXPECT_EQ("One", Selection(popup));
}
}
}
