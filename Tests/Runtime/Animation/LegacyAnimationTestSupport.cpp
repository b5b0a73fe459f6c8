/*
 * Supplies the shared setup for the legacy animation tests: it starts the object model with an
 * extra fixture class, builds objects for a test and destroys them afterwards, and records
 * animation events. Objects made by the helpers are entered in a root or asset list, or belong to
 * a game object, and TearDown works from those lists. Recorded events go to one process-wide list,
 * which installing the hooks empties.
 */
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(BindingFixture)

namespace
{
// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, so it must not be deleted here.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new LegacyAnimationStartup());

void RecordEvent(AnimationEvent& event, Kemra::Component& component)
{
    RecordedEvents().push_back({event.time, component.GetInstanceID(), event.stateSender});
}

AnimationEventHooks MakeRecordingHooks()
{
    // Value initialization leaves the other hooks null; just the script call is recorded.
    AnimationEventHooks hooks{};
    hooks.callOnScriptComponent = &RecordEvent;
    return hooks;
}

const AnimationEventHooks kRecordingHooks = MakeRecordingHooks();

void RecordTransformChange(void* receiver, int, MessageData& data)
{
    // The receiver arrives as an untyped pointer to its Object base, so it is cast back to that
    // first and then down to the fixture.
    static_cast<BindingFixture*>(static_cast<Object*>(receiver))->m_TransformChangeMask = (uint32_t)data.data;
}
}

void BindingFixture::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(
        kClassID, kTransformChanged, &RecordTransformChange, MessageIdentifier::kIntParameter);
}

void LegacyAnimationStartup::SetUp()
{
    StartObjectModel(
        [] {
            RegisterClassCallbacks(BindingFixture::kClassID, &RegisterObjectClass<BindingFixture>,
                &BindingFixture::InitializeClass, nullptr, nullptr);
        },
        &NoObjectModelStartupStep);
}

void LegacyAnimationTest::TearDown()
{
    // Roots go before assets, because their components may still refer to the clips and materials.
    // Children aren't listed, since they go with their root.
    for (Kemra::GameObject* root : m_Roots)
        DestroyObjectImmediate(root, true);
    for (Object* asset : m_Assets)
        DeleteObject(asset);
    RemoveEventHooks();
}

Kemra::GameObject& LegacyAnimationTest::NewGameObject(const char* name, Kemra::GameObject* parent)
{
    Kemra::GameObject* gameObject =
        static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    // Class 4 is the transform. It must exist before the parenting below, which asks both objects
    // for theirs.
    AddComponent(*gameObject, 4, nullptr, nullptr);
    if (parent != nullptr)
        gameObject->GetTransformComponent()->SetParent(parent->GetTransformComponent(), 0);
    else
        m_Roots.push_back(gameObject);
    gameObject->Activate();
    return *gameObject;
}

Kemra::Component& LegacyAnimationTest::AddScript(Kemra::GameObject& gameObject)
{
    Kemra::Component* script =
        static_cast<Kemra::Component*>(CreateObjectFromClassID(114, 0, kMemBaseObject, kCreateObjectDefault));
    // The script is not put in m_Assets: it now belongs to the game object, and listing it would
    // delete it twice.
    gameObject.AddComponentInternal(script);
    return *script;
}

AnimationClip& LegacyAnimationTest::NewClip(const char* name, bool legacy)
{
    AnimationClip& clip = static_cast<AnimationClip&>(NewObject(AnimationClip::kClassID));
    clip.SetName(name);
    clip.SetLegacy(legacy);
    return clip;
}

Object& LegacyAnimationTest::NewObject(int classID)
{
    Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    m_Assets.push_back(object);
    return *object;
}

std::vector<RecordedEvent>& RecordedEvents()
{
    // A function-local static is built on first use, so callers don't depend on the initialization
    // order between source files.
    static std::vector<RecordedEvent> events;
    return events;
}

void InstallRecordingEventHooks()
{
    RecordedEvents().clear();
    SetAnimationEventHooks(&kRecordingHooks);
}

void RemoveEventHooks()
{
    SetAnimationEventHooks(nullptr);
}

MeshRenderer& LegacyAnimationTest::NewRenderer(Kemra::GameObject& gameObject, int materials)
{
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    renderer.SetMaterialCount(materials);
    for (int i = 0; i < materials; ++i)
        renderer.SetMaterialAt(i, PPtr<Material>(&static_cast<Material&>(NewObject(Material::kClassID))));
    return renderer;
}
