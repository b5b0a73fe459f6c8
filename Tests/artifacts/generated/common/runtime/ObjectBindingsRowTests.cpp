// Rows of the object, component and game object natives checked here: the
// registry-locked existence query, hide flags from the flags word, the query
// settings of GetComponent, GetComponentInChildren and the list fill, the
// fast path on a destroyed component, and messages with a value.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineComponentBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineObjectBindings.h"

namespace
{
using covane::StringNew;
using kemrabindings::Receiver;

// Adds a real engine component to the bindings world. The queries ask for the script type of
// Light, and the tests compare the answer with the script object of a light they attached
// themselves, so identity is checked and not just the type.
class ObjectBindingsRowTests : public BindingsTest
{
public:
    Light& AddLight(Kemra::GameObject& gameObject)
    {
        auto* light =
            static_cast<Light*>(CreateObjectFromClassID(Light::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The light is attached and awake before the caller sees it, so a test can query for it at
        // once. Calling this twice on one game object gives it two lights.
        gameObject.AddComponentAndAwake(light);
        return *light;
    }
    static ScriptingObjectPtr LightType() { return KemraEngine::TypeOfName("KemraEngine.Light"); }
};

covane::ListObject* NewComponentList()
{
    covane::Class* component = covane::ClassFromFullName("KemraEngine.Component");
    // The generic list definition is closed over one type argument, giving a list of Component.
    // The element type is the base class on purpose of the query: the wanted type, Light, is
    // passed to the fill separately.
    covane::Class* list =
        covane::ClassInflate(covane::ClassFromFullName("System.Collections.Generic.List`1"), &component, 1);
    return covane::ListNew(list);
}
}

TEST_F(ObjectBindingsRowTests, AnInstanceIDExistsWhileItsObjectLives)
{
    Kemra::GameObject& gameObject = NewGameObject("Alive");
    // The ID is read while the object lives, because the last check needs it after the object is
    // gone and can no longer be asked.
    const int32_t id = gameObject.GetInstanceID();
    EXPECT_TRUE(Object_CUSTOM_DoesObjectWithInstanceIDExist(id));
    // Zero is not the ID of an object, so the query answers false and doesn't raise.
    EXPECT_FALSE(Object_CUSTOM_DoesObjectWithInstanceIDExist(0));
    DestroyObjectImmediate(&gameObject, true);
    EXPECT_FALSE(Object_CUSTOM_DoesObjectWithInstanceIDExist(id));
}

TEST_F(ObjectBindingsRowTests, HideFlagsAreBits14To19OfTheFlagsWord)
{
    Kemra::GameObject& gameObject = NewGameObject("Hidden");
    // The flags travel both ways: 3 is set natively and read by script, then 63 is set by script
    // and read on both sides. Bits 14 to 19 are six bits, and 63 is the largest value they hold,
    // with all of them set.
    gameObject.SetHideFlags(3);
    ScriptingObjectPtr script = ScriptingObjectFromNative(&gameObject);
    EXPECT_EQ(3, Object_Get_Custom_PropHideFlags(script));
    Object_Set_Custom_PropHideFlags(script, 63);
    EXPECT_EQ(63, Object_Get_Custom_PropHideFlags(script));
    EXPECT_EQ(63, gameObject.GetHideFlags());
}

TEST_F(ObjectBindingsRowTests, GetComponentRaisesForANullTypeAndSearchesOnlyItsGameObject)
{
    Kemra::GameObject& root = NewGameObject("Root");
    Kemra::GameObject& child = NewGameObject("Child");
    child.QueryTransform()->SetParent(root.QueryTransform(), kWorldPositionStays);
    // The light sits on the child only. A null answer for the root then proves that the search
    // doesn't go down the hierarchy, while the same query on the child finds it.
    Light& light = AddLight(child);
    ScriptingObjectPtr script = ScriptingObjectFromNative(&root);
    // A null type is an error of the caller and raises, unlike a component that is merely absent,
    // for which the next query returns null.
    const Raised raised = RaisedBy([&] { GameObject_CUSTOM_GetComponent(script, nullptr); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Type cannot be null.", raised.message);
    EXPECT_EQ(nullptr, GameObject_CUSTOM_GetComponent(script, LightType()));
    EXPECT_EQ(ScriptingObjectFromNative(&light),
        GameObject_CUSTOM_GetComponent(ScriptingObjectFromNative(&child), LightType()));
}

TEST_F(ObjectBindingsRowTests, GetComponentInChildrenPassesOverAnInactiveChildUnlessAsked)
{
    Kemra::GameObject& root = NewGameObject("Root");
    Kemra::GameObject& hidden = NewGameObject("Hidden", false);
    Kemra::GameObject& shown = NewGameObject("Shown");
    // The inactive child is attached first. When inactive children count, its light is met before
    // the other one, so the last argument alone decides the result: false gives the shown light,
    // true the hidden one.
    hidden.QueryTransform()->SetParent(root.QueryTransform(), kWorldPositionStays);
    shown.QueryTransform()->SetParent(root.QueryTransform(), kWorldPositionStays);
    Light& hiddenLight = AddLight(hidden);
    Light& shownLight = AddLight(shown);
    ScriptingObjectPtr script = ScriptingObjectFromNative(&root);
    EXPECT_EQ(ScriptingObjectFromNative(&shownLight), GameObject_CUSTOM_GetComponentInChildren(script, LightType(), false));
    EXPECT_EQ(ScriptingObjectFromNative(&hiddenLight), GameObject_CUSTOM_GetComponentInChildren(script, LightType(), true));
}

TEST_F(ObjectBindingsRowTests, TheListFillTakesTheComponentsOfTheGameObjectItself)
{
    Kemra::GameObject& gameObject = NewGameObject("Lamps");
    Light& first = AddLight(gameObject);
    Light& second = AddLight(gameObject);
    covane::ListObject* list = NewComponentList();
    // The receiver is one of the two lights, not the game object. The fill goes through its game
    // object, so the list holds the receiver itself as well as its sibling, in the order they were
    // added.
    Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectFromNative(&first), LightType(), list);
    // Stops the test on a wrong size, because the reads below index the backing array directly.
    ASSERT_EQ(2, list->_size);
    EXPECT_EQ(ScriptingObjectFromNative(&first), covane::ArrayGetObject(list->_items, 0));
    EXPECT_EQ(ScriptingObjectFromNative(&second), covane::ArrayGetObject(list->_items, 1));
}

TEST_F(ObjectBindingsRowTests, TheFastPathOnADestroyedComponentClearsItsSlotAndRaises)
{
    Kemra::GameObject& gameObject = NewGameObject("Lamp");
    Light& light = AddLight(gameObject);
    // The script object is fetched before the native light is destroyed, since it can't be looked
    // up from the light afterwards.
    ScriptingObjectPtr script = ScriptingObjectFromNative(&light);
    DestroyObjectImmediate(&light, true);
    // The native is given the address of the second element and clears the one just before it. The
    // first element therefore starts non-null, and finding null there afterwards proves the write.
    // Both must be neighbours in one array.
    ScriptingObjectPtr slot[2] = {script, nullptr};
    const Raised raised = RaisedBy([&] { Component_CUSTOM_GetComponentFastPath(script, LightType(), &slot[1]); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ(nullptr, slot[0]);
}

TEST_F(ObjectBindingsRowTests, SendMessageHandsTheValueToTheReceiver)
{
    Kemra::GameObject& gameObject = NewGameObject("Target");
    MonoBehaviour& behaviour = AddScript(gameObject, "Receiver");
    const int32_t seven = 7;
    ScriptingObjectPtr value = ScriptingBoxValue(covane::ClassFromFullName("System.Int32"), &seven);
    // The same boxed 7 is sent once through the game object and once through the component. Two
    // pings on the one receiver show that both routes arrive, and the last value shows that the
    // box was unpacked to 7.
    GameObject_CUSTOM_SendMessage(ScriptingObjectFromNative(&gameObject), StringNew("Ping"), value, 0);
    Component_CUSTOM_SendMessage(behaviour.GetInstance(), StringNew("Ping"), value, 0);
    EXPECT_EQ(2, InstanceOf<Receiver>(behaviour)->pings);
    EXPECT_EQ(7, InstanceOf<Receiver>(behaviour)->lastValue);
}
