/*
 * Buys, lists and displays store items against profile 1 and checks what the rows, the dialog and
 * the profile hold afterwards. The fixture builds a shown store with a list, a drag camera and a
 * coin tab; a typical test sets coins and counts, has the list copy a row prefab for some item
 * types, taps a row and reads the results. The order matters: the store shows before rows are
 * made, the profile is set before a row reads it, and a new row gets one frame before a tap.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/CategoryTab.h"
#include "Game/Screens/OrthoSizeFitter.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/Screens/StoreItemList.h"
#include "Game/Screens/StoreItemVariants.h"
#include "Game/Screens/StoreScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/UIKit/UIDraggableCamera.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UIViewport.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/LogCapture.h"

// A row of an item the store cannot offer: its availability row answers
// false, which no row of the game does today.
struct UnavailableStoreItem : StoreItem
{
    // Must equal the name declared in the class table below, by which the script runtime knows the
    // type.
    static constexpr const char* kScriptTypeName = "UnavailableStoreItem";
    bool IsAvailable() { return false; }
};

namespace
{
using namespace covane;
// The function is not virtual in C++; the virtual flag in this row is what makes a call through
// StoreItem end up at it.
constexpr MethodDef kUnavailableMethods[] = {
    COVANE_METHOD(UnavailableStoreItem, IsAvailable, kMethodPublic | kMethodVirtual)};
KEMRA_GAME_CLASS(UnavailableStoreItemClass, WithMethods(Game::DeclareGameClass("UnavailableStoreItem", "StoreItem",
    kTypePublic | kTypeSerializable, sizeof(UnavailableStoreItem)), kUnavailableMethods))
}

namespace screens
{
namespace
{
// Lives outside the fixture, so a test that changes it has to set it back to 1 at its end.
int32_t s_Generation = 1;

int32_t AnswerGeneration()
{
    return s_Generation;
}

// An array of the runtime's System.Int32 with the given values in order, written straight into its
// element memory. The cast holds only because that element type is a plain 32-bit integer.
covane::Array* Types(std::initializer_list<int32_t> types)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), types.size());
    size_t i = 0;
    for (int32_t type : types)
        reinterpret_cast<int32_t*>(covane::ArrayElements(array))[i++] = type;
    return array;
}

// A store with a list scrolled by a drag camera, the dialog, and row prefabs
// of the four kinds (each holding type 34); the profile is set per test.
class StoreTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            covane::RegisterInternalCallTyped("KemraEngine.iOS.Device::get_generation", &AnswerGeneration);
            s_Registered = true;
        }
        MakeWith<ProfileSelection>("Selection");
        // Purchases log their value events through the run's player id.
        MakeWith<RunController>("Run")->set_enabled(false);
        m_Store = MakeWith<ProfileStore>("Profile");
        m_Player = MakeWith<PlayerCharacter>("Player");
        m_Player->set_enabled(false);
        m_Dialog = MakeDialog(m_Table);

        KemraEngine::GameObject* screen = MakeObject("Store");
        // Inactive while it is built: the components awake together when the screen is switched on
        // below, by which time the list has its camera and the screen its tab and folders.
        screen->set_active(false);
        Add<UIPanel>(screen);
        m_Screen = Add<StoreScreen>(screen);
        m_Screen->wallpaperBaseUrl = Text("http://127.0.0.1/wallpapers/");
        m_Screen->phoneFolder = Text("phone");
        m_Screen->tabletFolder = Text("tablet");
        KemraEngine::GameObject* camera = MakeObject("ListCamera", screen);
        m_CameraOf = Add<KemraEngine::Camera>(camera);
        m_CameraOf->set_orthographicSize(100.0f);
        m_Drag = Add<UIDraggableCamera>(camera);
        m_List = MakeWith<StoreItemList>("List", screen);
        m_List->dragCamera = m_Drag;
        KemraEngine::GameObject* tabs = MakeObject("Tabs", screen);
        m_CoinTab = MakeWith<CategoryTab>("CoinTab", tabs);
        m_CoinTab->radioButtonRoot = TransformOf(tabs);
        m_CoinTab->startsChecked = false;
        m_Screen->coinTab = m_CoinTab;
        screen->set_active(true);
        m_Prefab = MakePowerupPrefab();
        // Rows are made while the store shows.
        m_Screen->CallShow();
        RunFrames(1);
        PrepareProfile(3000, 5, 2);
    }

    // Rows hide their parts by detaching them to the scene's root, where the
    // owned objects' tear-down does not reach: they go here.
    void TearDown() override
    {
        covane::Array* all = KemraEngine::Object::FindObjectsOfTypeIncludingAssets(KemraEngine::TypeOf<KemraEngine::Transform>());
        for (size_t i = 0; i < covane::ArrayLength(all); ++i)
        {
            auto* transform = static_cast<KemraEngine::Transform*>(covane::ArrayGetObject(all, i));
            // A transform without a live parent is a root, and destroying a root takes its
            // children along, so only roots are handed over.
            if (Game::IsLive(transform) && !Game::IsLive(transform->get_parent()))
                Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(transform->get_gameObject())));
        }
        ScreensTest::TearDown();
    }

    // Profile 1 has to exist before its coins and counts are set. A second call in a test
    // overwrites the coins and the count of `type` and leaves the other counts as they were.
    void PrepareProfile(int32_t coins, int32_t type, int32_t count)
    {
        m_Store->GetOrCreateProfile(1);
        m_Store->SetCoins(1, coins);
        m_Store->SetItemCount(1, type, count);
    }

    KemraEngine::GameObject* MakeRowBase(KemraEngine::GameObject* row, StoreItem* item)
    {
        UICheckbox* checkbox = Add<UICheckbox>(row);
        checkbox->functionName = Text("OnActivate");
        checkbox->startsChecked = false;
        item->priceLabel = MakeWith<UILabel>("Price", row);
        item->priceIcon = MakeWith<UISprite>("Coin", row);
        item->buttonSprite = MakeWith<UISprite>("Button", row);
        // Active, as a prefab asset is: its copies start active.
        return row;
    }

    KemraEngine::GameObject* MakePowerupPrefab()
    {
        KemraEngine::GameObject* row = MakeObject("PowerupRow");
        auto* item = Add<PowerupStoreItem>(row);
        KemraEngine::GameObject* pips = MakeObject("Pips", row);
        item->pipParent = TransformOf(pips);
        item->pip1 = MakeWith<UISprite>("Pip1", pips);
        item->pip2 = MakeWith<UISprite>("Pip2", pips);
        item->pip3 = MakeWith<UISprite>("Pip3", pips);
        item->pip4 = MakeWith<UISprite>("Pip4", pips);
        item->maxMarker = MakeWith<UISprite>("Max", pips);
        return MakeRowBase(row, item);
    }

    template<class T>
    KemraEngine::GameObject* MakePlainPrefab(const char* name)
    {
        KemraEngine::GameObject* row = MakeObject(name);
        return MakeRowBase(row, Add<T>(row));
    }

    // Null when the list has no row of that type. The cast is unchecked: T has to be the kind of
    // row that the prefab was built with.
    template<class T = StoreItem>
    T* Row(int32_t type)
    {
        return static_cast<T*>(m_List->FindItem(type));
    }

    // Two taps on the row: the first selects it, the second presses it.
    void TapTwice(StoreItem* item)
    {
        // The row's checkbox takes its state at its start.
        RunFrames(1);
        // Both rounds make the same calls; only the state left by the first makes the second one
        // buy. The selection is noted before the click, because the click can change it.
        for (int tap = 0; tap < 2; ++tap)
        {
            item->CallNoteSelection();
            item->GetComponent<UICheckbox>()->OnClick();
            item->Activate();
        }
    }

    bool Shown(UIWidget* widget) { return IsActive(widget->get_gameObject()); }
    // Each shown pip adds 1, so the result runs from 0 to 4. The marker is not counted: at level 5
    // the result is 4 and the marker has to be checked separately.
    int32_t PipsShown(PowerupStoreItem* item)
    {
        return Shown(item->pip1.Get()) + Shown(item->pip2.Get()) + Shown(item->pip3.Get()) + Shown(item->pip4.Get());
    }

    ProfileStore* m_Store = nullptr;
    PlayerCharacter* m_Player = nullptr;
    UiHelper* m_Dialog = nullptr;
    UITable* m_Table = nullptr;
    StoreScreen* m_Screen = nullptr;
    KemraEngine::Camera* m_CameraOf = nullptr;
    UIDraggableCamera* m_Drag = nullptr;
    StoreItemList* m_List = nullptr;
    CategoryTab* m_CoinTab = nullptr;
    KemraEngine::GameObject* m_Prefab = nullptr;
};

TEST_F(StoreTests, APowerupAtLevelTwoBoughtWithTwoTapsLeavesFiveHundredCoinsAndShowsThreePips)
{
    m_List->AddItems(Types({5}), m_Prefab);
    auto* row = Row<PowerupStoreItem>(5);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ("Item001Magnet", UTF8(row->get_gameObject()->get_name()));
    EXPECT_EQ(2500, row->price);
    EXPECT_EQ(2, PipsShown(row));
    TapTwice(row);
    // 3000 - 2500 = 500 coins, and the count of type 5 is the powerup's level, so it rises from 2
    // to 3.
    EXPECT_EQ(500, m_Store->GetCoins(1));
    EXPECT_EQ(3, m_Store->GetItemCount(1, 5));
    EXPECT_EQ(3, row->GetLevel());
    EXPECT_EQ(3, PipsShown(row));
    // The row has refreshed itself to the price of the step from level 3 to 4, which the 500 coins
    // left do not cover.
    EXPECT_EQ(5000, row->price);
    EXPECT_EQ("5000", UTF8(row->priceLabel->GetText()));
}

TEST_F(StoreTests, TooFewCoinsShowTheOneColumnDialogWhoseFirstButtonSelectsTheCoinTab)
{
    // 500 coins short of the price of 2500. The profile is changed before the row is made.
    PrepareProfile(2000, 5, 2);
    m_List->AddItems(Types({5}), m_Prefab);
    TapTwice(Row(5));
    EXPECT_EQ(2000, m_Store->GetCoins(1));
    EXPECT_EQ(2, m_Store->GetItemCount(1, 5));
    ASSERT_TRUE(IsActive(m_Dialog->get_gameObject()));
    EXPECT_EQ(2, TransformOf(m_Table)->get_childCount());
    EXPECT_EQ(1, m_Table->columns);
    EXPECT_FALSE(m_CoinTab->IsChecked());
    m_Dialog->OnButtonClicked(TransformOf(m_Table)->GetChild(0)->get_gameObject());
    EXPECT_TRUE(m_CoinTab->IsChecked());
}

TEST_F(StoreTests, AtLevelFiveThePriceHidesAndEveryPipAndTheMarkerShow)
{
    // Plenty of coins, so that an unchanged balance after the taps comes from the level and not
    // from a price out of reach.
    PrepareProfile(100000, 5, 5);
    m_List->AddItems(Types({5}), m_Prefab);
    auto* row = Row<PowerupStoreItem>(5);
    EXPECT_EQ(4, PipsShown(row));
    EXPECT_TRUE(Shown(row->maxMarker.Get()));
    EXPECT_FALSE(IsActive(row->priceLabel->get_gameObject()));
    EXPECT_FALSE(Shown(row->priceIcon.Get()));
    TapTwice(row);
    EXPECT_EQ(100000, m_Store->GetCoins(1));
}

TEST_F(StoreTests, AddingTypesStopsAtTheFirstOneTheListHolds)
{
    m_List->AddItems(Types({6}), m_Prefab);
    // The first add raised the flag and moved the camera. Both get values of their own here, so
    // that the stopped add can be seen to touch neither.
    m_List->repositionNow = false;
    TransformOf(m_Drag)->set_localPosition(KemraEngine::Vector3(0.0f, 7.0f, 0.0f));
    // 5 is new and gets a row; 6 is already listed and ends the add, so 7 is not reached and the
    // layout and scroll steps are skipped.
    m_List->AddItems(Types({5, 6, 7}), m_Prefab);
    EXPECT_NE(nullptr, Row(5));
    EXPECT_EQ(nullptr, Row(7));
    EXPECT_FALSE(m_List->repositionNow);
    EXPECT_EQ(7.0f, TransformOf(m_Drag)->get_localPosition().y);
    // A whole add asks for a layout and shows the list from its top.
    m_List->AddItems(Types({8}), m_Prefab);
    EXPECT_TRUE(m_List->repositionNow);
    // The camera's centre is placed one half-height of 100 below 0, so its view runs from 0 down
    // to -200.
    EXPECT_EQ(-100.0f, TransformOf(m_Drag)->get_localPosition().y);
}

// The list's panel (the table keeps none without keepWithinPanel) clips to
// the drag camera's view every frame: its centre y and twice its size.
TEST_F(StoreTests, TheListPanelClipsToTheDragCamerasViewEveryFrame)
{
    UIPanel* panel = m_Screen->GetComponent<UIPanel>();
    panel->SetClipping(1);
    panel->SetClipRange(KemraEngine::Vector4(5.0f, 0.0f, 400.0f, 10.0f));
    const struct
    {
        float cameraY;
        float size;
    } cases[] = {{-100.0f, 100.0f}, {-260.0f, 90.0f}};
    for (const auto& c : cases)
    {
        TransformOf(m_Drag)->set_localPosition(KemraEngine::Vector3(0.0f, c.cameraY, 0.0f));
        // An orthographic size is half the view's height: a size of 90 at y -260 gives a clip
        // height of 180.
        m_CameraOf->set_orthographicSize(c.size);
        RunFrames(1);
        const KemraEngine::Vector4 range = panel->GetClipRange();
        EXPECT_EQ(5.0f, range.x);
        EXPECT_EQ(c.cameraY, range.y);
        EXPECT_EQ(400.0f, range.z);
        EXPECT_EQ(2.0f * c.size, range.w);
    }
}

TEST_F(StoreTests, AnUnavailableItemIsMadeAndNamedButNeverStaysInTheList)
{
    // Both types are refused, because the answer comes from the row's class and not from the item
    // type.
    m_List->AddItems(Types({5, 6}), MakePlainPrefab<UnavailableStoreItem>("UnavailableRow"));
    EXPECT_EQ(0, TransformOf(m_List)->get_childCount());
    EXPECT_FALSE(m_List->Contains(5));
    // The list still asks for its layout, and the next available row takes
    // the first number.
    EXPECT_TRUE(m_List->repositionNow);
    m_List->AddItems(Types({7}), m_Prefab);
    ASSERT_EQ(1, TransformOf(m_List)->get_childCount());
    // Position 0 means that the name starts with Item001: the two refused rows used up no number.
    EXPECT_EQ(0u, UTF8(TransformOf(m_List)->GetChild(0)->get_gameObject()->get_name()).find("Item001"));
}

TEST_F(StoreTests, ATabSelectsItsDefaultFirstAndRemembersTheSelectionAcrossSwitches)
{
    KemraEngine::GameObject* tabs = TransformOf(m_CoinTab)->get_parent()->get_gameObject();
    auto* tab = MakeWith<CategoryTab>("PowerTab", tabs);
    tab->radioButtonRoot = TransformOf(tabs);
    tab->startsChecked = false;
    tab->itemList = m_List;
    // The default sits in the middle of the types below, so selecting it cannot be confused with
    // taking the first row.
    tab->defaultItemType = 5;
    auto* group = static_cast<CategoryTab::ItemGroup*>(covane::NewObject(covane::ClassFromFullName("CategoryTab/ItemGroup")));
    group->prefab = m_Prefab;
    group->types = Types({7, 5, 6});
    covane::ListAdd(tab->groups, &group);
    RunFrames(1);

    tab->Set(true);
    ASSERT_EQ(3, TransformOf(m_List)->get_childCount());
    // Rows keep the order of `types`, 7, 5, 6: the magnet, type 5, is neither first nor third
    // although it is the default.
    EXPECT_EQ("Item001Boost", UTF8(TransformOf(m_List)->GetChild(0)->get_name()));
    EXPECT_EQ("Item003Shield", UTF8(TransformOf(m_List)->GetChild(2)->get_name()));
    // The rows' checkboxes take their states at their start.
    RunFrames(1);
    EXPECT_EQ(5, m_List->GetSelectedItem()->GetItemType());

    // 7 is not the default, so finding it selected later proves a remembered choice.
    m_List->SelectItem(7);
    m_CoinTab->Set(true);
    EXPECT_FALSE(tab->IsChecked());
    EXPECT_EQ(0, TransformOf(m_List)->get_childCount());
    tab->Set(true);
    RunFrames(1);
    // The rows were made anew, so the choice can only have been kept as an item type, not as a
    // row.
    EXPECT_EQ(7, m_List->GetSelectedItem()->GetItemType());
}

TEST_F(StoreTests, TheBadgeHidesAtZeroAndShowsTheFixedTextAtExactlyNinetyNine)
{
    KemraEngine::GameObject* badge = MakeObject("Badge");
    UILabel* count = MakeWith<UILabel>("Count", badge);
    m_CoinTab->badge = badge;
    auto* group = static_cast<CategoryTab::ItemGroup*>(covane::NewObject(covane::ClassFromFullName("CategoryTab/ItemGroup")));
    group->prefab = m_Prefab;
    covane::ListAdd(m_CoinTab->groups, &group);
    const struct
    {
        int32_t affordable;
        bool shown;
        const char* text;
    } cases[] = {{0, false, ""}, {3, true, "3"}, {99, true, "99+"}, {100, true, "100"}};
    for (const auto& c : cases)
    {
        // Type 0 costs 500 and type 6 at level 0 250: the list repeats type 0.
        std::vector<int32_t> types(size_t(c.affordable), 0);
        group->types = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), types.size());
        for (size_t i = 0; i < types.size(); ++i)
            reinterpret_cast<int32_t*>(covane::ArrayElements(group->types))[i] = types[i];
        // Entries are counted singly and not against a shrinking balance: with 1000 coins, three
        // entries of 500 count as 3 although together they cost 1500.
        PrepareProfile(1000, 0, 0);
        m_CoinTab->UpdateBadge();
        EXPECT_EQ(c.shown, IsActive(badge)) << c.affordable;
        if (c.shown)
        {
            EXPECT_EQ(c.text, UTF8(count->GetText())) << c.affordable;
        }
    }
}

TEST_F(StoreTests, CloseStopsAWaitingLayoutAndTheNextOpeningStartsItAgain)
{
    KemraEngine::GameObject* window = MakeObject("Window", m_Screen->get_gameObject());
    m_Screen->window = window;
    m_Screen->CallOpenFrom(nullptr);
    // Five frames leave the layout still waiting, which is the state Close has to end.
    RunFrames(5);
    m_Screen->Close();
    m_Screen->CallOpenFrom(nullptr);
    EXPECT_FLOAT_EQ(ScreenBase::kSlideStartHeight, TransformOf(window)->get_localPosition().y);
    RunFrames(60);
    // The flag tells that the wait started by the second opening ran to its end within 60 frames
    // of 1/64 s, about 0.94 s.
    EXPECT_TRUE(m_Screen->panel->widgetsAreStatic);
}

// The opening lays out the two-camera rig before the slide: the store
// camera fitted to the screen and the list root (the bottom-right corner's
// parent) one screen height below it, x and z kept. (The viewport the
// corners give is seen in the store check's picture: cameras project
// nothing without a drawing surface.)
TEST_F(StoreTests, TheOpeningPutsTheListRootTwiceTheStoreCamerasSizeBelowIt)
{
    KemraEngine::GameObject* screen = m_Screen->get_gameObject();
    m_Screen->window = MakeObject("Window", screen);
    KemraEngine::GameObject* storeCamera = MakeObject("StoreCamera", screen);
    auto* camera = Add<KemraEngine::Camera>(storeCamera);
    camera->set_orthographic(true);
    camera->set_orthographicSize(1.0f);
    Add<OrthoSizeFitter>(storeCamera)->targetWidth = 480.0f;
    m_Screen->cameraObject = storeCamera;
    KemraEngine::GameObject* listRoot = MakeObject("ListRoot", screen);
    TransformOf(listRoot)->set_localPosition(KemraEngine::Vector3(12.0f, 5.0f, 3.0f));
    KemraEngine::GameObject* topLeft = MakeObject("TopLeft", listRoot);
    KemraEngine::GameObject* bottomRight = MakeObject("BottomRight", listRoot);
    auto* viewportCamera = Add<UIViewportCamera>(m_Drag->get_gameObject());
    viewportCamera->sourceCamera = camera;
    viewportCamera->topLeft = TransformOf(topLeft);
    viewportCamera->bottomRight = TransformOf(bottomRight);
    m_Screen->listCameraObject = m_Drag->get_gameObject();
    m_CameraOf->set_orthographic(true);
    const int32_t width = ResolutionFitter::GetScreenWidth();
    const int32_t height = ResolutionFitter::GetScreenHeight();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The expected size by hand: for 1136 by 640 the aspect is 1.775, 480 / 1.775 is 270.4, cut to
    // 270, and half of it is 135. Both the cast and the integer division drop fractions. The list
    // root then lands at y -270.
    const float size = static_cast<float>(static_cast<int32_t>(480.0f / aspect) / 2);

    m_Screen->CallOpenFrom(nullptr);
    EXPECT_EQ(size, camera->get_orthographicSize());
    const KemraEngine::Vector3 placed = TransformOf(listRoot)->get_localPosition();
    EXPECT_EQ(12.0f, placed.x);
    EXPECT_EQ(-2.0f * size, placed.y);
    EXPECT_EQ(3.0f, placed.z);
}

TEST_F(StoreTests, ACharacterBoughtForAllTheCoinsIsSelectedAndSaved)
{
    // The price equals the whole balance, so the purchase also covers the case of coins exactly
    // equal to the price.
    PrepareProfile(10000, 17, 0);
    m_List->AddItems(Types({17}), MakePlainPrefab<CharacterStoreItem>("CharacterRow"));
    TapTwice(Row(17));
    EXPECT_EQ(0, m_Store->GetCoins(1));
    EXPECT_EQ(1, m_Store->GetItemCount(1, 17));
    // Type 17 stands for character 1, which is stored in the profile and set on the live player
    // without a further tap.
    EXPECT_EQ(1, m_Store->GetSelectedCharacter(1));
    EXPECT_EQ(1, m_Player->characterIndex);
}

TEST_F(StoreTests, AUtilityShowsItsHelpOnlyWhenAPurchaseBringsTheCountToOne)
{
    PrepareProfile(5000, 1, 0);
    m_List->AddItems(Types({1}), MakePlainPrefab<UtilityStoreItem>("UtilityRow"));
    auto* row = Row<UtilityStoreItem>(1);
    row->countLabel = MakeWith<UILabel>("Count", row->get_gameObject());
    TapTwice(row);
    EXPECT_TRUE(IsActive(m_Dialog->get_gameObject()));
    m_Dialog->OnBack();
    // The row is still selected from the first purchase, so one activation is enough to buy: the
    // count goes from 1 to 2.
    row->Activate();
    EXPECT_EQ(2, m_Store->GetItemCount(1, 1));
    EXPECT_FALSE(IsActive(m_Dialog->get_gameObject()));
    m_Store->SetItemCount(1, 1, 12345);
    // The count was set in the profile directly, so the row is told to read it again; its label
    // stops at 9999 for 12345.
    row->SyncCount();
    EXPECT_EQ("9999", UTF8(row->countLabel->GetText()));
}

TEST_F(StoreTests, AWallpaperLinkTakesTheDeviceAndLanguageFolders)
{
    PrepareProfile(0, 22, 1);
    m_List->AddItems(Types({22}), MakePlainPrefab<WallpaperStoreItem>("WallpaperRow"));
    auto* row = Row<WallpaperStoreItem>(22);
    // 10 leads to the tablet folder. 13 is not known to the code, so the link falls back to the
    // phone folder and a message is logged.
    s_Generation = 10;
    EXPECT_EQ("http://127.0.0.1/wallpapers/tablet/en/wallpaper-b.png", UTF8(row->WallpaperLink()));
    s_Generation = 13;
    LogCapture log;
    EXPECT_EQ("http://127.0.0.1/wallpapers/phone/en/wallpaper-b.png", UTF8(row->WallpaperLink()));
    EXPECT_TRUE(log.Contains("unknown device generation 13"));
    s_Generation = 1;
}
}
}

namespace screens
{
namespace
{
TEST_F(StoreTests, APowerupNamesItsLevelAndAUtilityOnlyItsKind)
{
    const struct
    {
        KemraEngine::GameObject* prefab;
        int32_t type;
        // Both items have count 2, but only the powerup's key carries it: ItemMagnet2 against
        // ItemMegaStart.
        const char* key;
    } cases[] = {{m_Prefab, 5, "ItemMagnet2"}, {MakePlainPrefab<UtilityStoreItem>("UtilityRow"), 1, "ItemMegaStart"}};
    for (const auto& c : cases)
    {
        PrepareProfile(0, c.type, 2);
        // The label goes on the prefab before the list copies it, so that the row comes with a
        // name label of its own.
        UILabel* name = MakeWith<UILabel>("Name", c.prefab);
        Add<UILocalize>(name->get_gameObject());
        c.prefab->GetComponent<StoreItem>()->nameLabel = name;
        m_List->AddItems(Types({c.type}), c.prefab);
        StoreItem* row = Row(c.type);
        ASSERT_NE(nullptr, row) << c.key;
        EXPECT_EQ(c.key, UTF8(row->nameLabel->GetComponent<UILocalize>()->key));
    }
}
}
}
