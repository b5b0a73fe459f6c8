/*
 * Checks how audio listeners pass their pose to FMOD's listener 0 and which update step drives
 * them. The fixture puts a time manager into the context, loads the audio manager and builds small
 * game object trees. Tests then move transforms, run a listener or manager update, and read the
 * result back from the kit with get3DListenerAttributes. Since the listeners share that one kit
 * listener, the expected numbers depend on who wrote last.
 */
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Runtime/Audio/AudioTestSupport.h"

namespace
{
class AudioListenerTests : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        // Created and put into the context before LoadManager, so a time manager is in place when
        // audio starts and when listener velocities are computed.
        m_Time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kTimeManager, m_Time);
        LoadManager();
    }
    // Undoes SetUp in reverse. The context entry is cleared before m_Time is deleted, so the
    // context never holds a pointer to a deleted manager.
    void TearDown() override
    {
        // Children first: destroying a parent destroys its children.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObject(**it);
        m_Objects.clear();
        AudioManagerFixture::TearDown();
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Time);
    }

    // Records the object in m_Objects, which TearDown walks backwards. A test must therefore make
    // parents before their children; otherwise the parent would go first, take the child along,
    // and leave a dangling pointer in the list.
    Kemra::GameObject& Make(const char* name, bool listener, bool rigidbody = false)
    {
        Kemra::GameObject* object = nullptr;
        if (listener && rigidbody)
            object = CreateGameObject(name, "Transform", "AudioListener", "Rigidbody");
        else if (listener)
            object = CreateGameObject(name, "Transform", "AudioListener");
        else if (rigidbody)
            object = CreateGameObject(name, "Transform", "Rigidbody");
        else
            object = CreateGameObject(name, "Transform");
        m_Objects.push_back(object);
        return *object;
    }

    FMOD_VECTOR ListenerPosition()
    {
        FMOD_VECTOR position, velocity, forward, up;
        m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
        return position;
    }

    FMOD_VECTOR ListenerVelocity()
    {
        FMOD_VECTOR position, velocity, forward, up;
        m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
        return velocity;
    }

    TimeManager* m_Time = nullptr;
    std::vector<Kemra::GameObject*> m_Objects;
};

TEST_F(AudioListenerTests, AGrandparentRigidbodyMeansTheFixedStep)
{
    Kemra::GameObject& grandparent = Make("grandparent", false, true);
    Kemra::GameObject& parent = Make("parent", false);
    Kemra::GameObject& child = Make("child", true);
    Kemra::GameObject& alone = Make("alone", true);
    // Builds child below parent below grandparent. The Rigidbody sits two levels above the
    // listener, so a check of the direct parent alone would miss it.
    parent.GetTransformComponent()->SetParent(grandparent.GetTransformComponent());
    child.GetTransformComponent()->SetParent(parent.GetTransformComponent());
    EXPECT_EQ(AudioListener::kVelocityFixed, GetAudioVelocityUpdateMode(child));
    EXPECT_EQ(AudioListener::kVelocityDynamic, GetAudioVelocityUpdateMode(alone));
    AudioListener* listener = child.QueryComponent<AudioListener>();
    ASSERT_NE(nullptr, listener);
    // GetAudioVelocityUpdateMode worked the mode out without storing it; the listener decides at
    // its own first Update.
    EXPECT_EQ(AudioListener::kVelocityUndecided, listener->GetVelocityUpdateMode());
    listener->Update();
    // Decided once, and kept.
    EXPECT_EQ(AudioListener::kVelocityFixed, listener->GetVelocityUpdateMode());
    // Without a parent the child has no Rigidbody above it, so a fresh decision would now give the
    // dynamic mode.
    child.GetTransformComponent()->SetParent(nullptr);
    listener->Update();
    EXPECT_EQ(AudioListener::kVelocityFixed, listener->GetVelocityUpdateMode());
}

TEST_F(AudioListenerTests, ThePoseReachesTheKitAndAStillListenerHasNoVelocity)
{
    Kemra::GameObject& object = Make("ears", true);
    AudioListener* listener = object.QueryComponent<AudioListener>();
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ(listener, m_Manager->GetActiveListener());
    object.GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    listener->DoUpdate();
    const FMOD_VECTOR moved = ListenerVelocity();
    // Moving x from 0 to 1 within one update gives a velocity of 1 times the inverse delta time.
    // The next check rules out an inverse delta time of 0, with which this one would pass
    // trivially.
    EXPECT_FLOAT_EQ(1.0f * m_Time->GetInvDeltaTime(), moved.x);
    EXPECT_GT(moved.x, 0.0f);
    // The position is unchanged since the last DoUpdate, so the difference, and with it the
    // velocity, is exactly 0.
    listener->DoUpdate();
    const FMOD_VECTOR still = ListenerVelocity();
    EXPECT_EQ(0.0f, still.x);
    EXPECT_EQ(0.0f, still.y);
    EXPECT_EQ(0.0f, still.z);
    const FMOD_VECTOR position = ListenerPosition();
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(3.0f, position.z);
    FMOD_VECTOR p, v, forward, up;
    m_Manager->GetFMODSystem()->get3DListenerAttributes(0, &p, &v, &forward, &up);
    EXPECT_EQ(1.0f, forward.z);
    EXPECT_EQ(1.0f, up.y);
}

TEST_F(AudioListenerTests, EveryEnabledListenerWritesListenerZeroAndTheFirstIsActive)
{
    Kemra::GameObject& first = Make("first", true);
    Kemra::GameObject& second = Make("second", true);
    EXPECT_EQ(first.QueryComponent<AudioListener>(), m_Manager->GetActiveListener());
    second.GetTransformComponent()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // The first listener still sits at x = 0 and the second at x = 5, so reading 5 back proves the
    // order of the writes.
    m_Manager->Update();
    // The second listener wrote last.
    EXPECT_EQ(5.0f, ListenerPosition().x);
    first.QueryComponent<AudioListener>()->SetEnabled(false);
    EXPECT_EQ(second.QueryComponent<AudioListener>(), m_Manager->GetActiveListener());
    second.QueryComponent<AudioListener>()->SetEnabled(false);
    EXPECT_EQ(nullptr, m_Manager->GetActiveListener());
}

TEST_F(AudioListenerTests, TheFixedStepUpdatesOnlyFixedStepListeners)
{
    Kemra::GameObject& dynamic = Make("dynamic", true);
    dynamic.GetTransformComponent()->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    m_Manager->FixedUpdate();
    // With no Rigidbody above it the listener waits for Update, so kit listener 0 still has x = 0
    // instead of 7.
    EXPECT_EQ(0.0f, ListenerPosition().x);
    m_Manager->Update();
    EXPECT_EQ(7.0f, ListenerPosition().x);
    Kemra::GameObject& physical = Make("physical", true, true);
    physical.GetTransformComponent()->SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
    // The fixed step now has a listener to update, and its 9 replaces the 7 left by the dynamic
    // one.
    m_Manager->FixedUpdate();
    EXPECT_EQ(9.0f, ListenerPosition().x);
}
}
