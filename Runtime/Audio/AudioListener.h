#pragma once

#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

// The ears of the scene. While enabled it is in the audio manager's listener
// list, feeds its transform's position, velocity and orientation to the kit
// as listener 0, and puts the script filters of its game object at the head
// of the effects group. Every enabled listener writes listener 0 in turn;
// the first in the list is the active one.
//
// Thread safety: main thread only.
class AudioListener : public AudioBehaviour
{
public:
    static constexpr int kClassID = 81;
    static constexpr bool kIsAbstract = false;
    typedef AudioBehaviour Super;
    static const char* GetClassStringStatic() { return "AudioListener"; }

    enum VelocityUpdateMode
    {
        kVelocityUndecided = 0,
        kVelocityFixed = 1,
        kVelocityDynamic = 2,
    };

    explicit AudioListener(MemoryLabel label);
    ~AudioListener() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Moves the script filters of the game object into the listener's chain.
    void ApplyFilters();
    void DoUpdate();
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }

    ListNode<AudioListener> m_Node;

    // Stored form: the behaviour's fields only.
    DECLARE_OBJECT_SERIALIZE()

private:
    Vector3f m_LastPosition;
    int m_VelocityUpdateMode;
    Matrix4x4f m_ListenerMatrix;
};

// Fixed step when the game object or one up its parent chain has a
// component of exactly class 54 (a rigid body); else per frame.
int GetAudioVelocityUpdateMode(Kemra::GameObject& gameObject);

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
