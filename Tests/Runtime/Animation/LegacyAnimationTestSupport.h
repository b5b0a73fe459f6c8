#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Tests/Support/ObjectModelStartup.h"

struct ColorFixture
{
    float r = 0.0f;

    static const char* GetTypeString() { return "ColorFixture"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
    }
};

// A component whose fields cover every kind the property tables tell apart.
class BindingFixture : public Component
{
public:
    static constexpr int kClassID = 325;
    static constexpr bool kIsAbstract = false;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "BindingFixture"; }

    explicit BindingFixture(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    // Listens to its transform's change notifications.
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override { m_AwakeModes.push_back(mode); }

    // What the fixture was told: after-load modes and the last change mask.
    std::vector<int> m_AwakeModes;
    uint32_t m_TransformChangeMask = 0;
    float m_Speed = 0.0f;
    bool m_Flag = false;
    uint8_t m_Byte = 0;
    uint8_t m_BoolByte = 0;
    float m_Hidden = 0.0f;
    ColorFixture m_Color;
};

template<class TransferFunction>
void BindingFixture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Flag, "m_Flag");
    transfer.Transfer(m_Byte, "m_Byte");
    transfer.Transfer(m_BoolByte, "m_BoolByte", 0x100);
    transfer.Align();
    transfer.Transfer(m_Hidden, "m_Hidden", 0x800000);
    transfer.Transfer(m_Color, "m_Color");
}

// The object model with the fixture class registered beside the class list.
class LegacyAnimationStartup : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override { StopObjectModel(); }
};

// Game objects with transforms, made under a root and destroyed at the end.
class LegacyAnimationTest : public testing::Test
{
protected:
    void TearDown() override;

    Kemra::GameObject& NewGameObject(const char* name, Kemra::GameObject* parent = nullptr);
    template<class T>
    T& Add(Kemra::GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, nullptr));
    }
    Kemra::Component& AddScript(Kemra::GameObject& gameObject);
    AnimationClip& NewClip(const char* name, bool legacy = true);
    Object& NewObject(int classID);
    // A mesh renderer with `materials` new materials on `gameObject`.
    MeshRenderer& NewRenderer(Kemra::GameObject& gameObject, int materials);

    std::vector<Kemra::GameObject*> m_Roots;
    std::vector<Object*> m_Assets;
};

// Records every event call made through the scripting seam.
struct RecordedEvent
{
    float time;
    int32_t componentID;
    AnimationState* sender;
};
std::vector<RecordedEvent>& RecordedEvents();
// Installs recording hooks for the test's lifetime.
void InstallRecordingEventHooks();
void RemoveEventHooks();
