/*
 * Sends messages by method name to script components and checks who receives them and in which
 * order. The Receiver components note "<object name>.<method>" in a shared list, which the tests
 * compare with the expected lines and empty between sends. Broadcasts run from an object down
 * through its children, upward sends run from it to the root, and plain sends stay on the one
 * object. Several receivers destroy objects while the send is still under way, which shows where
 * delivery stops and where it goes on.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Tests/Support/GameObjectChain.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Mono/ScriptingObject.h"

using namespace scriptapitests;
using ScriptGameObject = KemraEngine::GameObject;
using KemraEngine::SendMessageOptions;

namespace
{
class MessageTests : public ScriptAPITest
{
};

// Commas inside a bare braced list would split the arguments of EXPECT_EQ. Inside the parentheses
// of this call they do not, and an empty list works as well.
std::vector<std::string> Expect(std::initializer_list<const char*> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}
}

TEST_F(MessageTests, AMessageWithoutReceiverIsDroppedSilently)
{
    ScriptGameObject* target = NewGameObject("Target");
    Add<Receiver>(target);
    LogCapture capture;
    // The target has a Receiver but no method of this name. Even with RequireReceiver nothing is
    // written to the log.
    target->SendMessage(Text("NoSuchMethod"), nullptr, SendMessageOptions::RequireReceiver);
    target->BroadcastMessageNamed(Text("NoSuchMethod"));
    EXPECT_EQ(0u, capture.Count());
    EXPECT_TRUE(ReceivedMessages().empty());
}

TEST_F(MessageTests, MessagesReachActiveGameObjectsOnly)
{
    ScriptGameObject* root = NewGameObject("Root");
    ScriptGameObject* child = NewGameObject("Child");
    ScriptGameObject* grandchild = NewGameObject("Grandchild");
    SetParent(child, root);
    SetParent(grandchild, child);
    Receiver* rootReceiver = Add<Receiver>(root);
    Add<Receiver>(child);
    Receiver* grandchildReceiver = Add<Receiver>(grandchild);

    // The message starts at the component's own GameObject and visits a parent before its
    // children.
    rootReceiver->BroadcastMessageWithValue(Text("PingWith"), Text("v"));
    EXPECT_EQ(Expect({"Root.PingWith(v)", "Child.PingWith(v)", "Grandchild.PingWith(v)"}), ReceivedMessages());
    ReceivedMessages().clear();
    grandchildReceiver->SendMessageUpwardsNamed(Text("Ping"));
    EXPECT_EQ(Expect({"Grandchild.Ping", "Child.Ping", "Root.Ping"}), ReceivedMessages());
    ReceivedMessages().clear();
    // Grandchild's own active flag is untouched, but it lies below an inactive object, so the
    // broadcast misses it as well. A direct send to the inactive child is dropped too, which
    // leaves Root as the one receiver.
    child->set_active(false);
    root->BroadcastMessageNamed(Text("Ping"));
    child->SendMessage(Text("Ping"), nullptr, SendMessageOptions::ReceiverOptional);
    EXPECT_EQ(Expect({"Root.Ping"}), ReceivedMessages());
}

TEST_F(MessageTests, LongAndNonAsciiNamesReachTheirReceiversAndNoOther)
{
    ScriptGameObject* root = NewGameObject("Root");
    ScriptGameObject* child = NewGameObject("Child");
    SetParent(child, root);
    Receiver* receiver = Add<Receiver>(root);
    Add<Receiver>(child);
    const char* longName = "PingUnderANameLongerThanSixtyThreeCharactersThatStillReachesItsReceiver";
    // Every way a script sends by name, with the names that take the long road
    // and names that differ from a receiver's only past the first 63 characters
    // or in their non-ASCII character.
    const struct
    {
        // The receiving methods note plain "Ping" whatever their own name is, so the expected
        // lines do not repeat the name sent. The third name differs from the long one just in its
        // last letter, and the fourth has the bytes C3 AE where the second has C3 AF; neither may
        // reach a receiver.
        const char* name;
        std::vector<std::string> broadcast;
    } rows[] = {
        {longName, Expect({"Root.Ping", "Child.Ping"})},
        {"P\xC3\xAFng", Expect({"Root.Ping", "Child.Ping"})},
        {"PingUnderANameLongerThanSixtyThreeCharactersThatStillReachesItsReceiveR", Expect({})},
        {"P\xC3\xAEng", Expect({})},
    };
    for (const auto& row : rows)
    {
        ReceivedMessages().clear();
        root->BroadcastMessageNamed(Text(row.name));
        EXPECT_EQ(row.broadcast, ReceivedMessages()) << row.name;
        ReceivedMessages().clear();
        receiver->SendMessage(Text(row.name), nullptr, SendMessageOptions::ReceiverOptional);
        // A plain send does not go down to Child, so the expected result is the broadcast's first
        // line, or nothing where the broadcast found no receiver.
        EXPECT_EQ(row.broadcast.empty() ? Expect({}) : Expect({"Root.Ping"}), ReceivedMessages()) << row.name;
    }
}

TEST_F(MessageTests, AReceiverDestroyingItsGameObjectEndsTheSendThere)
{
    ScriptGameObject* target = NewGameObject("Target");
    // Two receivers sit on the same GameObject. The first destroys it, so the second must not be
    // called, and the list holds one line instead of two.
    Add<Receiver>(target);
    Add<Receiver>(target);
    target->SendMessageWithOptions(Text("DestroySelf"), SendMessageOptions::RequireReceiver);
    EXPECT_EQ(Expect({"Target.DestroySelf"}), ReceivedMessages());
    // The pointer itself is still not null here. Ref compares equal to null because the engine
    // object behind it is gone.
    EXPECT_TRUE(KemraEngine::Ref<ScriptGameObject>(target) == nullptr);
}

TEST_F(MessageTests, AnEnumeratorResultStartsACoroutine)
{
    ScriptGameObject* target = NewGameObject("Target");
    Add<Receiver>(target);
    target->SendMessageWithOptions(Text("Routine"), SendMessageOptions::RequireReceiver);
    EXPECT_EQ(Expect({"Target.Routine"}), ReceivedMessages());
    // The test runs no frame, so this one step was taken within the send itself: the coroutine
    // starts at once and not on the next frame.
    EXPECT_EQ(1, RoutineSteps());
}

TEST_F(MessageTests, ABroadcastSkipsTheSubtreeItsReceiverDestroys)
{
    ScriptGameObject* root = NewGameObject("Root");
    ScriptGameObject* doomed = NewGameObject("Doomed");
    ScriptGameObject* doomedChild = NewGameObject("DoomedChild");
    ScriptGameObject* sibling = NewGameObject("Sibling");
    // Doomed is parented first, which makes it the first child, the one that Root's receiver
    // destroys.
    SetParent(doomed, root);
    SetParent(doomedChild, doomed);
    SetParent(sibling, root);
    Add<Receiver>(root);
    Add<Receiver>(doomedChild);
    Add<Receiver>(sibling);
    root->BroadcastMessageNamed(Text("DestroyFirstChild"));
    // DoomedChild has a receiver but was destroyed before the broadcast got to it. Sibling comes
    // later under the same parent and still has to be reached.
    EXPECT_EQ(Expect({"Root.DestroyFirstChild", "Sibling.DestroyFirstChild"}), ReceivedMessages());
}

// The broadcast keeps its own stack: a hierarchy far deeper than the native
// stack could take in recursion gets the message at every level.
TEST_F(MessageTests, ABroadcastReachesEveryLevelOfAVeryDeepChain)
{
    constexpr int kDepth = 100000;
    const std::vector<Kemra::GameObject*> chain = BuildGameObjectChain(kDepth);
    // The links at the top and at the bottom are checked first, so that a wrongly built chain is
    // not taken for a fault of the broadcast.
    ASSERT_EQ(&chain.front()->QueryTransform()->GetChild(0), chain[1]->QueryTransform());
    ASSERT_EQ(chain[kDepth - 2]->QueryTransform(), chain.back()->QueryTransform()->GetParent());
    // A receiver at every level, named by its depth.
    for (int i = 0; i < kDepth; ++i)
    {
        Kemra::GameObject* level = chain[static_cast<size_t>(i)];
        level->SetName(("L" + std::to_string(i)).c_str());
        ASSERT_NE(nullptr, Add<Receiver>(static_cast<ScriptGameObject*>(ScriptingObjectFromNative(level)))) << i;
    }

    auto* top = static_cast<ScriptGameObject*>(ScriptingObjectFromNative(chain.front()));
    top->BroadcastMessageNamed(Text("Ping"));
    ASSERT_EQ(static_cast<size_t>(kDepth), ReceivedMessages().size());
    // Matches are counted and compared once, because an expectation per level could print 100,000
    // failures. Level 0 has to be "L0.Ping", level 1 "L1.Ping", and so on, which also proves the
    // order from the top down.
    int inOrder = 0;
    for (int i = 0; i < kDepth; ++i)
        inOrder += ReceivedMessages()[static_cast<size_t>(i)] == "L" + std::to_string(i) + ".Ping";
    EXPECT_EQ(kDepth, inOrder);
    // The chain was not made through NewGameObject, so the test destroys it itself. Destroying the
    // top takes the levels below with it.
    DestroyObjectImmediate(chain.front(), false);
}
