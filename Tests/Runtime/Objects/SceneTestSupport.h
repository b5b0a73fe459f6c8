/*
 * Lets tests run real game objects and watch what the engine does to them. SceneStartup brings the
 * object model up once per test program and registers the two listener components and their
 * message handlers. SceneTest then builds trees with Make and AddProbe, and takes them apart again
 * after each test. Hooks and messages that reach a probe or a Recording end up as strings in the
 * one list behind ProbeEvents, which tests compare or narrow with Filter. The static hook pointers
 * and that list outlive a test, so the fixture resets them.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

// The bytes a StreamedWriter produces for `object`.
inline dynamic_array<uint8_t> WriteObject(Object& object, TransferInstructionFlags flags = 0)
{
    // The sink writes into this buffer, so it is returned only after CompleteWriting has ended the
    // write.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return buffer;
}

// Reads `object` back from `bytes`.
inline void ReadObject(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags = 0)
{
    // The source refers to the caller's bytes, and the range given to InitRead is the whole array,
    // from 0 to its size. The flags should match those used for writing, since both directions run
    // the object's own transfer code.
    MemoryCacheReader source(bytes);
    StreamedReader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Everything that happens to probes, in order, as "<name>:<what>".
inline std::vector<std::string>& ProbeEvents()
{
    // A static local of an inline function is one object for the whole program, so probes and
    // tests in different source files share the same list.
    static std::vector<std::string> events;
    return events;
}

// A component is named after its game object, so events read "Root:Awake3" and not by component. A
// component without a game object, and an object that is no component, fall back to their own
// GetName.
inline std::string ProbeName(const Object& object)
{
    const Component* component = dynamic_cast<const Component*>(&object);
    if (component != nullptr && component->GetGameObjectPtr() != nullptr)
        return component->GetGameObjectPtr()->GetName();
    return object.GetName();
}

// A registered component class that hears the transform and layout messages
// and records its hooks. `onMessage`, when set, runs after each recorded
// message (tests that destroy things from inside a delivery).
class ProbeComponent : public Component
{
public:
    // This number has to differ from the IDs of the other registered classes, ChangeListener's 324
    // among them, because class and handler registration both go by it.
    static constexpr int kClassID = 325;
    static constexpr bool kIsAbstract = false;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "ProbeComponent"; }

    explicit ProbeComponent(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // The mode is appended as a decimal number with no separator. The base class hook is not
    // called, here or in Deactivate.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { ProbeEvents().push_back(ProbeName(*this) + ":Awake" + std::to_string(mode)); }
    void Deactivate(int mode) override
    {
        // The event is recorded before the hook runs, so whatever the hook triggers shows up after
        // it in the list.
        ProbeEvents().push_back(ProbeName(*this) + ":Deactivate" + std::to_string(mode));
        if (onDeactivate != nullptr)
            onDeactivate(*this);
    }

    // Both hooks are shared by all probes, and the probe argument tells which one was reached.
    // They are plain function pointers, so a lambda with captures cannot be assigned and tests
    // must keep their state in statics.
    static inline void (*onMessage)(ProbeComponent& probe, int messageID) = nullptr;
    static inline void (*onDeactivate)(ProbeComponent& probe) = nullptr;

    static void RegisterHandlers()
    {
        // OnTransformChanged carries an integer, which OnMask reads from the message data. The
        // messages in the loop are registered with parameter type 0, and OnPlain ignores their
        // data.
        MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, OnMask, MessageIdentifier::kIntParameter);
        for (const MessageIdentifier* message : {&kBeforeTransformParentChanged, &kTransformParentChanged,
                 &kTransformChildrenChanged, &kOnRectTransformDimensionsChange, &kLayerChanged, &kOnRectTransformRemoved})
            MessageRegistry::RegisterMessageCallback(kClassID, *message, OnPlain, 0);
    }

private:
    static void OnMask(void* receiver, int messageID, MessageData& data)
    {
        // The void pointer is turned back into Object* first and then cast down. Going straight to
        // ProbeComponent* would skip the address adjustment that static_cast makes between base
        // and derived class.
        ProbeComponent& probe = *static_cast<ProbeComponent*>(static_cast<Object*>(receiver));
        char mask[16];
        // The mask is written as at least three lower-case hex digits, so a value of 10 gives
        // "Root:OnTransformChanged:00a". Even eight digits fit the 16 characters.
        std::snprintf(mask, sizeof(mask), "%03x", (unsigned)data.data);
        ProbeEvents().push_back(ProbeName(probe) + ":OnTransformChanged:" + mask);
        // This comes last because the hook may destroy the probe; nothing after the call touches
        // it.
        if (onMessage != nullptr)
            onMessage(probe, messageID);
    }
    static void OnPlain(void* receiver, int messageID, MessageData&)
    {
        ProbeComponent& probe = *static_cast<ProbeComponent*>(static_cast<Object*>(receiver));
        // The text comes from the registry's name for the ID, which lets one handler serve all six
        // messages.
        ProbeEvents().push_back(ProbeName(probe) + ":" + GetMessageRegistry()->GetMessageName(messageID));
        if (onMessage != nullptr)
            onMessage(probe, messageID);
    }
};

// A registered component class that hears OnTransformChanged only (none of
// the parent messages) and runs `onChanged` from inside the delivery.
class ChangeListener : public Component
{
public:
    static constexpr int kClassID = 324;
    static constexpr bool kIsAbstract = false;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "ChangeListener"; }

    explicit ChangeListener(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    // Shared by all listeners. Unlike a probe, a listener adds nothing to ProbeEvents; what
    // happens is up to this function.
    static inline void (*onChanged)(ChangeListener& listener) = nullptr;

    static void RegisterHandlers()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, OnChanged, MessageIdentifier::kIntParameter);
    }

private:
    static void OnChanged(void* receiver, int, MessageData&)
    {
        if (onChanged != nullptr)
            onChanged(*static_cast<ChangeListener*>(static_cast<Object*>(receiver)));
    }
};

// An object of class T (its own class ID) that records its awake and
// consistency hooks; not registered as a class of its own.
template<class T>
class Recording : public T
{
public:
    explicit Recording(MemoryLabel label) : T(label) {}
    // Replaces T's own AwakeFromLoad and does not call it, so awakening a Recording runs none of
    // T's awake code. CheckConsistency replaces T's version in the same way.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        ProbeEvents().push_back(tag + ":Awake" + std::to_string(mode));
        if (onAwake != nullptr)
            onAwake(*this);
    }
    void CheckConsistency() override { ProbeEvents().push_back(tag + ":Check"); }
    std::string tag;
    // Set per object, unlike the static hooks of the probes, so two recordings in one test can
    // behave differently.
    void (*onAwake)(Recording& self) = nullptr;
};

// Builds the object by hand because Recording<T> is not registered and cannot be created from a
// class ID. The caller gets an object that has an instance ID but has not been reset or awakened
// here.
template<class T>
Recording<T>* NewRecording(const char* tag)
{
    // Memory and constructor use the same label, kMemBaseObject, so the object is labelled with
    // the allocator its storage came from.
    void* memory = KEMRA_MALLOC(kMemBaseObject, sizeof(Recording<T>));
    Recording<T>* object = new (memory) Recording<T>(kMemBaseObject);
    // Set before the instance ID is given out, so events recorded from then on carry the tag.
    object->tag = tag;
    return static_cast<Recording<T>*>(AllocateInstanceID(object));
}

// The engine's start-up order, with the probe class registered next to the
// generated list and its handlers between the message registry's two steps.
class SceneStartup : public testing::Environment
{
public:
    // Further classes of one test program, registered with the probe.
    virtual void RegisterTestClasses() {}

    void SetUp() override
    {
        // The first callback registers classes and the second their message handlers.
        // RegisterTestClasses is called from here and not from a constructor, where the virtual
        // call would not reach the derived override.
        StartObjectModel(
            [this] {
                RegisterClassCallbacks(
                    ProbeComponent::kClassID, &RegisterObjectClass<ProbeComponent>, nullptr, nullptr, nullptr);
                RegisterClassCallbacks(
                    ChangeListener::kClassID, &RegisterObjectClass<ChangeListener>, nullptr, nullptr, nullptr);
                RegisterTestClasses();
            },
            [] {
                ProbeComponent::RegisterHandlers();
                ChangeListener::RegisterHandlers();
            });
    }
    void TearDown() override { StopObjectModel(); }
};

// Game objects with transforms, destroyed children first at the end of a test.
class SceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ProbeEvents().clear();
        ProbeComponent::onMessage = nullptr;
        ProbeComponent::onDeactivate = nullptr;
        ChangeListener::onChanged = nullptr;
    }
    void TearDown() override
    {
        // The hooks are cleared before anything is destroyed, since the destruction below can
        // still reach probes and would otherwise run a test's function after its body has ended.
        ProbeComponent::onMessage = nullptr;
        ProbeComponent::onDeactivate = nullptr;
        ChangeListener::onChanged = nullptr;
        // Runs from the last root to the first; the test i-- > 0 lets an unsigned index stop after
        // 0. A root that the test destroyed, or that went with another tree after being
        // reparented, no longer resolves from its ID to the stored pointer and is skipped without
        // being dereferenced.
        for (size_t i = m_Roots.size(); i-- > 0;)
            if (Object::IDToPointer(m_RootIDs[i]) == m_Roots[i])
                DestroyTree(*m_Roots[i]);
        m_Roots.clear();
        m_RootIDs.clear();
    }

    // An active game object with a transform (or rect transform) under `parent`.
    GameObject& Make(const char* name, Transform* parent = nullptr, int transformClass = Transform::kClassID, bool active = true)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, transformClass, nullptr, nullptr);
        // Only objects without a parent are noted as roots. The others are found through their
        // parent's child list when the tree is destroyed.
        if (parent != nullptr)
            gameObject->GetTransformComponent()->SetParent(parent, 0);
        else
        {
            m_Roots.push_back(gameObject);
            m_RootIDs.push_back(gameObject->GetInstanceID());
        }
        // Activation follows parenting, so the object is already in its place in the hierarchy
        // when its components become active.
        if (active)
            gameObject->Activate();
        return *gameObject;
    }
    static Transform& T(GameObject& gameObject) { return *gameObject.GetTransformComponent(); }
    static ProbeComponent& AddProbe(GameObject& gameObject)
    {
        return *static_cast<ProbeComponent*>(AddComponent(gameObject, ProbeComponent::kClassID, nullptr, nullptr));
    }

    // Children first; each game object's components, then the game object.
    static void DestroyTree(GameObject& root)
    {
        std::vector<int32_t> order;
        std::vector<Transform*> stack;
        // Without a transform there is no hierarchy to walk, and only the root itself is queued.
        if (Transform* t = root.GetTransformComponent())
            stack.push_back(t);
        else
            order.push_back(root.GetInstanceID());
        std::vector<Transform*> visited;
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            visited.push_back(t);
            // Null children, and children whose parent pointer does not lead back to this
            // transform, are left out. A half-linked tree therefore cannot pull in objects that
            // belong elsewhere.
            for (int i = 0; i < t->GetChildrenCount(); ++i)
                if (t->GetChildrenInternal()[i] != nullptr && t->GetChildrenInternal()[i]->GetParent() == t)
                    stack.push_back(t->GetChildrenInternal()[i]);
        }
        // Visiting put parents before their descendants, so going backwards gives children first.
        // A root R with children A and B is visited as R, B, A and taken apart as A, B, R.
        for (size_t i = visited.size(); i-- > 0;)
        {
            Transform* t = visited[i];
            if (t->GetParent() != nullptr)
                t->GetParent()->RemoveChild(t);
            // Links are cut in both directions before anything is deleted, so no transform of the
            // tree is left pointing at a deleted one.
            t->SetParentInternal(nullptr);
            t->GetChildrenInternal().clear();
            if (t->GetGameObjectPtr() != nullptr)
                order.push_back(t->GetGameObjectPtr()->GetInstanceID());
            else
                order.push_back(t->GetInstanceID());
        }
        // IDs were stored instead of pointers, so each object is looked up again right before use.
        // An entry that is no game object is a transform that had none, and is deleted directly.
        for (int32_t id : order)
        {
            Object* object = Object::IDToPointer(id);
            GameObject* gameObject = dynamic_cast<GameObject*>(object);
            if (gameObject == nullptr)
            {
                DeleteObject(object);
                continue;
            }
            // The IDs are copied out first because the container is emptied before the components
            // are deleted. The game object then holds no pointers to components that are gone.
            std::vector<int32_t> components;
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                if (gameObject->GetComponentPtrAtIndex(i) != nullptr)
                    components.push_back(gameObject->GetComponentPtrAtIndex(i)->GetInstanceID());
            gameObject->GetComponentContainerInternal().clear();
            for (int32_t componentID : components)
                DeleteObject(Object::IDToPointer(componentID));
            DeleteObject(gameObject);
        }
    }

    // Parallel to m_RootIDs: entry i in both belongs to the same root, so they are filled and
    // cleared together.
    std::vector<GameObject*> m_Roots;
    std::vector<int32_t> m_RootIDs;
};

// Keeps the events that contain the given text anywhere, in their original order. An empty text
// matches all of them.
inline std::vector<std::string> Filter(const std::vector<std::string>& events, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.find(part) != std::string::npos)
            out.push_back(e);
    return out;
}
