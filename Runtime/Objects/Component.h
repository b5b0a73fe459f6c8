#pragma once

#include <cstdint>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

struct MessageIdentifier;
struct MessageData;

namespace Kemra
{
class GameObject;

// What every component shares: the link to its owning game object and the four
// hooks the game object calls on all of its components.
// Thread safety: main thread only.
class Component : public EditorExtension
{
public:
    static constexpr int kClassID = 2;
    static constexpr bool kIsAbstract = false;
    typedef EditorExtension Super;
    static const char* GetClassStringStatic() { return "Component"; }

    explicit Component(MemoryLabel label);
    ~Component() override;

    // Read from disk: lets go of a game object that does not list this component.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Re-adds the component to its game object when the game object's list lost it.
    void CheckConsistency() override;
    // The game object's name when attached, else the class name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    // The message bits this component wants routed; 0 by default.
    virtual uint32_t GetSupportedMessages() { return 0; }
    // Called on every component after the game object's mask changed.
    virtual void SupportedMessagesDidChange(uint32_t mask) { (void)mask; }
    // Called on every component when the game object's destruction begins.
    virtual void WillDestroyComponent() {}
    // True while the component's own destruction callbacks run (a script
    // component's OnDestroy): destroying it again then is refused.
    virtual bool IsDestroying() const { return false; }
    // Called when the game object leaves the active hierarchy.
    virtual void Deactivate(int deactivateMode) { (void)deactivateMode; }

    // Null while unattached.
    GameObject* GetGameObjectPtr() const { return m_GameObject.Get(); }
    GameObject& GetGameObject() const { return *m_GameObject.Get(); }
    // Out of line: this header only declares the game object.
    int32_t GetGameObjectInstanceID() const;
    // True when attached to a game object that is active in the hierarchy.
    bool IsActive() const;

    // Routes to the game object; nothing when unattached.
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    // Only the game object's list operations and loading set the owner.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = ResolvedPPtr<GameObject>(gameObject); }

    DECLARE_OBJECT_SERIALIZE()

protected:
    ResolvedPPtr<GameObject> m_GameObject;
};
}

namespace Kemra
{
template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A copy through memory keeps the owner it already has.
    if ((transfer.GetFlags() & kCopyThroughMemory) == 0)
        transfer.Transfer(m_GameObject, "m_GameObject", kHideInEditorMask | kStrongPPtrMask | 0x10000);
}
}

using Kemra::Component;
