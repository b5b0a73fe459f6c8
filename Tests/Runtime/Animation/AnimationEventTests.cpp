/*
 * Checks which animation events fire, in what order and to whom, by installing a hook that records
 * each call instead of running a script. The tests call DispatchClipEvents() or FireEvent()
 * directly, without an Animation component or a running clock. The record is shared by all tests,
 * so it has to be cleared before each one, and again before each case of a table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
struct Call
{
    float time;
    int32_t componentID;
    bool destroyForbidden;
    AnimationState* sender;
};
std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

void RecordCall(AnimationEvent& event, Kemra::Component& component)
{
    // The destroy flag and the sender are copied during the call, because both are reset once the
    // event has been fired.
    Calls().push_back({event.time, component.GetInstanceID(), IsDestroyImmediateForbidden(), event.stateSender});
}

AnimationEventHooks MakeRecordingHooks()
{
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &RecordCall;
    return hooks;
}

// Lives at namespace scope, so the pointer given to SetAnimationEventHooks() stays valid
// throughout each test.
const AnimationEventHooks kRecordingHooks = MakeRecordingHooks();

// A game object with a transform and two script components, and a clip with
// events at the given times.
class AnimationEventTests : public testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        SetAnimationEventHooks(&kRecordingHooks);
        m_GameObject = static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        m_GameObject->Reset();
        AddComponent(*m_GameObject, 4, nullptr, nullptr);
        for (Kemra::Component*& script : m_Scripts)
        {
            script = static_cast<Kemra::Component*>(CreateObjectFromClassID(114, 0, kMemBaseObject, kCreateObjectDefault));
            m_GameObject->AddComponentInternal(script);
        }
        m_GameObject->Activate();
        m_Clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        SetAnimationEventHooks(nullptr);
        DestroyObjectImmediate(m_GameObject, true);
        // The clip is not attached to the game object, so destroying that object does not cover
        // it.
        DeleteObject(m_Clip);
    }

    void SetEvents(std::initializer_list<float> times)
    {
        m_Clip->GetEvents().clear();
        for (float time : times)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnEvent";
            m_Clip->GetEvents().push_back(event);
        }
    }
    // The times fired, once per event (the first script component's calls).
    std::vector<float> Fired() const
    {
        std::vector<float> times;
        // Each event is recorded once per script component. Counting the first one's calls alone
        // keeps the duplicates out.
        for (const Call& call : Calls())
            if (call.componentID == m_Scripts[0]->GetInstanceID())
                times.push_back(call.time);
        return times;
    }
    // Returns the second script while Fired() reads the first one's calls, so the tests also show
    // that an event reaches the whole game object and not just the component passed in.
    Kemra::Component& Target() const { return *m_Scripts[1]; }

    Kemra::GameObject* m_GameObject = nullptr;
    Kemra::Component* m_Scripts[2] = {};
    AnimationClip* m_Clip = nullptr;
};
}

TEST_F(AnimationEventTests, TheWalksFireTheirIntervalsInPlaybackOrder)
{
    struct Case
    {
        std::initializer_list<float> events;
        float from, to;
        bool reversed;
        std::vector<float> fired;
    };
    // A direct walk leaves out its start and includes its end: 0 to 1 fires 0.5 and 1.0 but not
    // 0.0. When the walk passes the clip's boundary, an event exactly at the end does not fire:
    // 0.8 forward to 0.2 gives 0.9, then 0.1, and leaves out 0.2.
    const Case cases[] = {
        {{0.5f}, 0.5f, 0.5f, false, {}},
        {{0.0f, 0.5f, 1.0f}, 0.0f, 1.0f, false, {0.5f, 1.0f}},
        {{0.0f, 0.5f, 1.0f}, 1.0f, 0.2f, true, {0.5f}},
        {{0.1f, 0.2f, 0.9f}, 0.8f, 0.2f, false, {0.9f, 0.1f}},
        {{0.1f, 0.8f, 0.9f}, 0.2f, 0.8f, true, {0.1f, 0.9f}},
        {{0.2f, 0.4f, 0.6f}, 0.6f, 0.2f, true, {0.4f, 0.2f}},
    };
    for (const Case& c : cases)
    {
        SetEvents(c.events);
        Calls().clear();
        DispatchClipEvents(*m_Clip, c.from, c.to, Target(), nullptr, nullptr, c.reversed);
        EXPECT_EQ(c.fired, Fired()) << c.from << " -> " << c.to << (c.reversed ? " reversed" : "");
    }
}

TEST_F(AnimationEventTests, EveryScriptComponentHearsTheEventInComponentOrder)
{
    AnimationEvent event;
    event.time = 0.25f;
    // An arbitrary address that the test compares but never dereferences.
    AnimationState* sender = reinterpret_cast<AnimationState*>(0x10);
    EXPECT_TRUE(FireEvent(event, Target(), sender, nullptr, nullptr));
    ASSERT_EQ(2u, Calls().size());
    EXPECT_EQ(m_Scripts[0]->GetInstanceID(), Calls()[0].componentID);
    EXPECT_EQ(m_Scripts[1]->GetInstanceID(), Calls()[1].componentID);
    for (const Call& call : Calls())
    {
        EXPECT_TRUE(call.destroyForbidden);
        EXPECT_EQ(sender, call.sender);
    }
    // Both the ban on immediate destruction and the sender hold just for the duration of the
    // calls.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    EXPECT_EQ(nullptr, event.stateSender);
}

TEST_F(AnimationEventTests, AnInactiveGameObjectHearsNothing)
{
    m_GameObject->Deactivate(0);
    AnimationEvent event;
    // The false result tells the caller that no script component was reached.
    EXPECT_FALSE(FireEvent(event, Target(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(Calls().empty());
}
