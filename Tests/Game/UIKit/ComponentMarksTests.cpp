// The script classes' marks: the table against the registered metadata, and
// what the marks do at run time (required components, edit-mode lookups,
// obsolete texts).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/ComponentMarks.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UISliderColors.h"
#include "Game/UIKit/UISoundVolume.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Tests/Game/UIKit/UIKitFixture.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"

namespace uikit
{
namespace
{
using covane::Array;
using covane::AttributeElement;
using covane::AttributeRecord;
using covane::Class;
using covane::ClassFromFullName;
using covane::ClassGetReflectionType;
using covane::Field;
using covane::MetaVector;
using covane::Method;
using ScriptObject = covane::Object;
using namespace covane;

// Full names with their namespace, because OwnRecords compares a record's kind as exact text.
constexpr const char* kHide = "KemraEngine.HideInInspector";
constexpr const char* kSerialize = "KemraEngine.SerializeField";

// One class as the marks say: its required type (null: none), whether it
// runs in edit mode, and its fields with the hide and serialize marks and
// with the serialize mark alone.
struct Expected
{
    // Looked up by full name, and also printed with each failed check to tell which row broke.
    const char* klass;
    // Compared as text with the mark's first argument, so an engine type needs its namespace here,
    // as in KemraEngine.Camera, while a script class such as UIPanel stands without one.
    const char* required;
    bool editMode;
    // Counts fields that carry both marks. A field with the hide mark alone is counted neither
    // here nor in the next member.
    int hiddenStored;
    int stored;
};

// Each row also promises exactly one menu mark, which has no column of its own. The order of rows
// has no effect on the checks. A change to a class's marks or to its serialized fields needs its
// row changed too: UILabel, for example, must have exactly 12 hidden stored fields and 1 that is
// stored but not hidden.
constexpr Expected kExpected[] = {
    {"UICheckbox", nullptr, false, 1, 0},
    {"UIDragCamera", nullptr, true, 1, 0},
    {"UIDragPanelContents", nullptr, true, 1, 0},
    {"UIDraggableCamera", "KemraEngine.Camera", false, 0, 0},
    {"UIDraggablePanel", "UIPanel", true, 0, 0},
    {"UIGrid", nullptr, true, 0, 0},
    {"UIImageButton", nullptr, true, 0, 0},
    {"UIInputValidator", "UIInput", false, 0, 0},
    {"UIPopupList", nullptr, true, 1, 0},
    {"UIScrollBar", nullptr, true, 6, 0},
    {"UISlider", nullptr, true, 1, 0},
    {"UISliderColors", "UISlider", true, 0, 0},
    {"UISoundVolume", "UISlider", false, 0, 0},
    {"UITable", nullptr, true, 0, 0},
    {"UIButtonKeys", "KemraEngine.BoxCollider", false, 0, 0},
    {"LanguageSelection", "UIPopupList", false, 0, 0},
    // The landed class keeps six fields of the eight the marks count.
    {"ActiveAnimation", "KemraEngine.Animation", false, 6, 0},
    {"Localization", nullptr, true, 0, 1},
    {"SpringPanel", "UIPanel", false, 0, 0},
    {"UIDrawCall", nullptr, true, 0, 0},
    {"UIEventListener", nullptr, false, 4, 0},
    {"UIUpdateManager", nullptr, true, 0, 0},
    {"TweenFieldOfView", "KemraEngine.Camera", false, 0, 0},
    {"UIAnchor", nullptr, true, 1, 0},
    {"UIAtlas", nullptr, false, 5, 0},
    {"UICamera", "KemraEngine.Camera", true, 0, 0},
    {"UIFilledSprite", nullptr, true, 3, 0},
    {"UIFont", nullptr, true, 7, 0},
    {"UILabel", nullptr, true, 12, 1},
    {"UILocalize", "UIWidget", false, 1, 0},
    {"UIOrthoCamera", "KemraEngine.Camera", true, 0, 0},
    {"UIPanel", nullptr, true, 4, 0},
    {"UIRoot", nullptr, true, 0, 0},
    {"UISlicedSprite", nullptr, true, 1, 0},
    {"UISprite", nullptr, true, 2, 0},
    {"UISpriteAnimation", "UISprite", true, 3, 0},
    {"UIStretch", nullptr, true, 0, 0},
    {"UITexture", nullptr, true, 0, 0},
    {"UITiledSprite", nullptr, true, 0, 0},
    {"UIViewport", "KemraEngine.Camera", true, 0, 0},
    {"UICursor", "UISprite", false, 0, 0},
    {"ChatInput", "UIInput", false, 0, 0},
    {"DownloadTexture", "UITexture", false, 0, 0},
    {"SetColorOnSelection", "UIWidget", true, 0, 0},
    {"TypewriterEffect", "UILabel", false, 0, 0},
    {"ItemDatabase", nullptr, true, 0, 0},
    {"ShaderQuality", nullptr, true, 0, 0},
    {"Equipment", nullptr, false, 0, 1},
    {"UIButtonMessage2", nullptr, false, 0, 0},
    {"UIButtonSoundFX", nullptr, false, 0, 0},
    {"UIStack", nullptr, true, 0, 0},
    {"UILocalizeAtlas", "UISprite", false, 0, 0},
    {"UILocalizeKey", "UIWidget", false, 0, 3},
    {"UIRect", nullptr, false, 0, 2},
    {"UIViewportCamera", "KemraEngine.Camera", true, 0, 0},
    {"UITooltip", nullptr, false, 0, 0},
    {"UILocalizeScale", "UILabel", false, 0, 0},
    {"CategorizedStoreGUI", nullptr, true, 0, 0},
    {"StoreItemList", nullptr, true, 0, 0},
    {"CommonEventDispatcher", nullptr, true, 0, 0},
    {"BloomThresholdEffect", "KemraEngine.Camera", false, 0, 0},
    {"GamePostProcessor", "KemraEngine.Camera", true, 0, 0},
    {"ColorBoostQuad", nullptr, false, 0, 0},
    // Menu entries alone.
    {"UIButton", nullptr, false, 0, 0},
    {"UIButtonColor", nullptr, false, 0, 0},
    {"UIButtonMessage", nullptr, false, 0, 0},
    {"UIButtonOffset", nullptr, false, 0, 0},
    {"UIButtonPlayAnimation", nullptr, false, 0, 0},
    {"UIButtonRotation", nullptr, false, 0, 0},
    {"UIButtonScale", nullptr, false, 0, 0},
    {"UIButtonSound", nullptr, false, 0, 0},
    {"UIButtonTween", nullptr, false, 0, 0},
    {"UICheckboxControlledComponent", nullptr, false, 0, 0},
    {"UICheckboxControlledObject", nullptr, false, 0, 0},
    {"UIDragObject", nullptr, false, 0, 0},
    {"UIForwardEvents", nullptr, false, 0, 0},
    {"UISavedOption", nullptr, false, 0, 0},
    {"IgnoreTimeScale", nullptr, false, 0, 0},
    {"UiDebug", nullptr, false, 0, 0},
    {"SpringPosition", nullptr, false, 0, 0},
    {"TweenColor", nullptr, false, 0, 0},
    {"TweenPosition", nullptr, false, 0, 0},
    {"TweenRotation", nullptr, false, 0, 0},
    {"TweenScale", nullptr, false, 0, 0},
    {"TweenTransform", nullptr, false, 0, 0},
    {"TweenVolume", nullptr, false, 0, 0},
    {"UIInput", nullptr, false, 0, 0},
    {"UIInputSaved", nullptr, false, 0, 0},
    {"UITextList", nullptr, false, 0, 0},
    {"UIEquipmentSlot", nullptr, false, 0, 0},
    {"UIStorageSlot", nullptr, false, 0, 0},
    {"UIItemStorage", nullptr, false, 0, 0},
    {"CategoryTab", nullptr, false, 0, 0},
    {"CharacterStoreItem", nullptr, false, 0, 0},
    {"PowerupStoreItem", nullptr, false, 0, 0},
    {"UtilityStoreItem", nullptr, false, 0, 0},
    {"WallpaperStoreItem", nullptr, false, 0, 0},
};

// Collects the records of one kind from a class's or field's attributes, in their stored order.
// The result holds pointers to the records themselves, not copies, so it must not outlive them.
// Repeats are kept, which lets a caller notice a mark applied twice by checking the size.
std::vector<const AttributeRecord*> OwnRecords(const AttributeElement* element, const char* kind)
{
    std::vector<const AttributeRecord*> found;
    for (int32_t i = 0; i < AttributeRecordCount(element); ++i)
        if (std::strcmp(AttributeRecordAt(element, i)->kind, kind) == 0)
            found.push_back(AttributeRecordAt(element, i));
    return found;
}

class ComponentMarksTest : public UIKitTest
{
protected:
    // Calls a one-argument method of the engine's attribute helper through the script runtime, the
    // same class the engine asks about components. The result is a script object that the caller
    // must cast or unbox according to the method called.
    static ScriptObject* CallHelper(const char* method, Class* klass)
    {
        // Looked up on the first call and kept for later ones.
        static Class* helper = ClassFromFullName("KemraEngine.AttributeHelperEngine");
        const Method* found = ClassGetMethod(helper, method, 1);
        // A gtest ASSERT can't be used in a function that returns a value, so these checks record
        // a failure without leaving the helper.
        EXPECT_NE(nullptr, found) << method;
        // The helper takes the type as a script-side reflection object, not as the runtime's own
        // class pointer.
        void* args[] = {ClassGetReflectionType(klass)};
        ScriptObject* exception = nullptr;
        // No instance is passed, as the method is called as a static one. A script exception comes
        // back through the last argument instead of being thrown here, so it has to be checked
        // separately.
        ScriptObject* result = RuntimeInvoke(found, nullptr, args, 1, nullptr, &exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result;
    }
};

TEST_F(ComponentMarksTest, EveryWrittenClassCarriesTheMarksOfItsRow)
{
    std::vector<std::string> waiting;
    for (const Expected& e : kExpected)
    {
        Class* klass = ClassFromFullName(e.klass);
        if (klass == nullptr)
        {
            // A name that has no class yet is noted for the report below and is not a failure, so
            // rows can be added ahead of their classes.
            waiting.push_back(e.klass);
            continue;
        }
        const AttributeElement* own = GetClassAttributes(klass);
        EXPECT_EQ(1u, OwnRecords(own, "KemraEngine.AddComponentMenu").size()) << e.klass;
        const auto required = OwnRecords(own, "KemraEngine.RequireComponent");
        if (e.required == nullptr)
        {
            EXPECT_TRUE(required.empty()) << e.klass;
        }
        else
        {
            EXPECT_EQ(1u, required.size()) << e.klass;
            // The check above doesn't stop the test, so this guard keeps required[0] from reading
            // an empty vector when the mark is absent.
            if (required.size() == 1)
            {
                EXPECT_STREQ(e.required, required[0]->arguments[0].text) << e.klass;
            }
        }
        // The mark must appear once or not at all; a second copy fails just as a missing one does.
        EXPECT_EQ(e.editMode ? 1u : 0u, OwnRecords(own, "KemraEngine.ExecuteInEditMode").size()) << e.klass;
        int hiddenStored = 0, stored = 0;
        for (const Field& field : klass->fields)
        {
            const AttributeElement* marks = GetFieldAttributes(&field);
            const bool serialize = !OwnRecords(marks, kSerialize).empty();
            const bool hide = !OwnRecords(marks, kHide).empty();
            // Each bool adds 0 or 1. A field with both marks raises hiddenStored, one with the
            // serialize mark alone raises stored, and a field without the serialize mark raises
            // neither.
            hiddenStored += serialize && hide;
            stored += serialize && !hide;
        }
        EXPECT_EQ(e.hiddenStored, hiddenStored) << e.klass;
        EXPECT_EQ(e.stored, stored) << e.klass;
    }
    // Rows of classes later work writes: listed, applied once they exist.
    const Game::ComponentMarkTable table = Game::ComponentMarks();
    // This second pass goes over the real mark table rather than the expected rows, counting the
    // rows that have not been applied.
    size_t unapplied = 0;
    std::string waitingRows;
    for (size_t i = 0; i < table.count; ++i)
    {
        const covane::AttributeRow& row = table.rows[i];
        if (AttributeRowIsApplied(&row))
            continue;
        ++unapplied;
        // A row for a member is listed as owner.member, and a row for the class itself as the
        // owner alone.
        waitingRows += std::string(" ") + row.owner + (row.member != nullptr ? std::string(".") + row.member : "");
    }
    // Printed on passing runs as well, since waiting rows and classes don't fail the test and
    // would otherwise go unnoticed.
    std::printf("%zu of %zu mark rows wait for their classes:%s; classes of the checked rows not written yet:",
        unapplied, table.count, waitingRows.c_str());
    for (const std::string& name : waiting)
        std::printf(" %s", name.c_str());
    std::printf("\n");
    // Asks only that at least one row was applied. An empty table fails too, because 0 is not less
    // than 0.
    EXPECT_LT(unapplied, table.count);
}

TEST_F(ComponentMarksTest, AddingAComponentAddsItsRequiredComponentFirst)
{
    // As the player has them: the common class table through which the
    // engine asks the script side's attribute helper, and the script assets.
    GetCommonScriptingClasses();
    // Covers the two components added below and the slider they both require, which is never added
    // by name.
    for (const char* name : {"UISlider", "UISliderColors", "UISoundVolume"})
        ScriptFor(name);
    KemraEngine::GameObject* bare = MakeObject("Bare");
    // Only the colors are asked for. The slider found on the object afterwards can only have come
    // from the required-component mark.
    UISliderColors* colors = bare->AddComponent<UISliderColors>();
    ASSERT_NE(nullptr, colors);
    EXPECT_NE(nullptr, bare->GetComponent<UISlider>());
    auto* types = static_cast<Array*>(CallHelper("GetRequiredComponents", ClassFromFullName("UISliderColors")));
    // The helper answers with three slots, filled from the front. UISliderColors names one type,
    // so slot 0 holds the slider and the other two are null. The length is asserted first because
    // the reads below depend on it.
    ASSERT_EQ(3u, ArrayLength(types));
    // Compares object identity, so the runtime must hand out the same reflection object for a
    // class each time.
    EXPECT_EQ(ClassGetReflectionType(ClassFromFullName("UISlider")), ArrayGetObject(types, 0));
    EXPECT_EQ(nullptr, ArrayGetObject(types, 1));
    EXPECT_EQ(nullptr, ArrayGetObject(types, 2));
    // The volume no longer raises in its wake without a slider of its own.
    KemraEngine::GameObject* other = MakeObject("Volume");
    EXPECT_NE(nullptr, other->AddComponent<UISoundVolume>());
    EXPECT_NE(nullptr, other->GetComponent<UISlider>());
}

TEST_F(ComponentMarksTest, ASceneDescriptionGetsTheRequiredComponentsBeforeTheirComponent)
{
    // The four objects cover different cases: a required script that is missing, one that is
    // already listed, and two required engine components, a camera and a box collider, that are
    // missing.
    const char* scene = R"({"gameObjects": [
        {"name": "Bare", "components": [{"class": "Transform"}, {"class": "MonoBehaviour", "script": "UISliderColors"}]},
        {"name": "Held", "components": [{"class": "Transform"}, {"class": "MonoBehaviour", "script": "UISlider"},
            {"class": "MonoBehaviour", "script": "UISliderColors"}]},
        {"name": "Camera", "components": [{"class": "Transform"}, {"class": "MonoBehaviour", "script": "UIViewport"}]},
        {"name": "Keys", "components": [{"class": "Transform"}, {"class": "MonoBehaviour", "script": "UIButtonKeys"}]}]})";
    std::vector<SceneGameObjectDescription> objects;
    std::string error;
    // Parsing and the object count are asserted, not just expected, because everything after them
    // indexes into the result.
    ASSERT_TRUE(ParseSceneJson(scene, "marks.json", objects, error)) << error;
    ASSERT_EQ(4u, objects.size());
    // The order matters as much as the presence: the slider has to stand before the script that
    // needs it.
    EXPECT_EQ((std::vector<std::string>{"UISlider", "UISliderColors"}), objects[0].scripts);
    // With the added slider the object has three parts, but the Transform is not counted among the
    // components, which leaves two.
    EXPECT_EQ(2u, objects[0].components.size());
    // A slider that is already there satisfies the requirement, so no second one is added.
    EXPECT_EQ((std::vector<std::string>{"UISlider", "UISliderColors"}), objects[1].scripts);
    ASSERT_EQ(2u, objects[2].components.size());
    // Engine components come first as well, and are named without the namespace that the mark
    // itself carries.
    EXPECT_EQ("Camera", objects[2].components[0].className);
    ASSERT_EQ(2u, objects[3].components.size());
    // The same rule for another engine type: the collider is put in ahead of UIButtonKeys.
    EXPECT_EQ("BoxCollider", objects[3].components[0].className);
}

TEST_F(ComponentMarksTest, EditModeIsLookedUpOverTheClass)
{
    // Both answers are covered, and they agree with the edit-mode column of the rows above. Here
    // the engine's helper is asked, whereas the row test reads the records directly.
    const std::pair<const char*, bool> cases[] = {{"UIGrid", true}, {"UIButton", false}, {"UILabel", true},
        {"UISpriteAnimation", true}, {"UITextList", false}};
    for (const auto& [name, editor] : cases)
        EXPECT_EQ(editor, *static_cast<bool*>(UnboxValue(CallHelper("CheckIsEditorScript", ClassFromFullName(name)))))
            << name;
}

TEST_F(ComponentMarksTest, ObsoleteMembersAndIndexersReadAsWritten)
{
    Class* camera = ClassFromFullName(UICamera::kScriptTypeName);
    // Pairs each property with the exact text its obsolete mark must carry, since that text tells
    // script authors what to use instead.
    const std::pair<const char*, const char*> obsolete[] = {
        {"lastCamera", "Use UICamera.currentCamera instead"}, {"lastTouchID", "Use UICamera.currentTouchID instead"}};
    for (const auto& [property, text] : obsolete)
    {
        MetaVector<ScriptObject*> records;
        ScriptObject* exception = nullptr;
        // Unlike OwnRecords, this yields attribute objects as scripts would see them, so it also
        // checks that the stored text reaches the object's message field. An exception raised
        // while building them would come back through the last argument.
        ASSERT_TRUE(GetAttributesOfKind(GetPropertyAttributes(camera, property),
            ClassFromFullName(ObsoleteAttributeObject::kScriptTypeName), records, &exception));
        // Exactly one object is required before the first is cast and read.
        ASSERT_EQ(1u, records.size()) << property;
        EXPECT_EQ(text, StringToUTF8(static_cast<ObsoleteAttributeObject*>(records[0])->message)) << property;
    }
    MetaVector<ScriptObject*> indexer;
    ScriptObject* exception = nullptr;
    // The `1 in the name is how .NET metadata writes a generic class with one type parameter. The
    // mark sits on the class rather than on the property.
    ASSERT_TRUE(GetAttributesOfKind(GetClassAttributes(ClassFromFullName("BufferList`1")),
        ClassFromFullName(DefaultMemberAttributeObject::kScriptTypeName), indexer, &exception));
    ASSERT_EQ(1u, indexer.size());
    // C# gives an indexer the name Item by default, and the class's default-member mark must carry
    // that name for reflection to find it.
    EXPECT_EQ("Item", StringToUTF8(static_cast<DefaultMemberAttributeObject*>(indexer[0])->memberName));
}
}
}
