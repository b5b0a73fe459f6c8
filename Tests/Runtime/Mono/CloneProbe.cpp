/*
 * Clones the probe's own game object from inside Awake and counts how many of its three references
 * were moved over to the clone. Awake goes from its script object to the native behaviour and its
 * game object, instantiates that, then finds the probe on the clone and compares the fields of the
 * two probes. A null clone, or one without a probe, gives a count of 0 in the log line. The tables
 * at the end make the class, its fields and Awake known to the script runtime.
 */
#include "Tests/Runtime/Mono/CloneProbe.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
namespace
{
::Object* NativeOf(KemraEngine::Object* object)
{
    return object != nullptr ? static_cast<::Object*>(ScriptingObjectGetCachedPtr(object)) : nullptr;
}

// The instance of the first MonoBehaviour is taken as the probe without a look at its script
// class, so the probe must be the first script component on its game object.
CloneProbe* ProbeOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetClassID() == MonoBehaviour::kClassID)
            return static_cast<CloneProbe*>(static_cast<void*>(static_cast<MonoBehaviour&>(component).GetInstance()));
    }
    return nullptr;
}

// The transform of the game object or component `object`, null for anything else.
Transform* TransformOf(::Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->GetClassID() == GameObject::kClassID)
        return static_cast<GameObject*>(object)->QueryTransform();
    if (object->IsDerivedFromClassID(Component::kClassID))
    {
        // A component that is not attached has no game object and so counts as having no
        // transform.
        GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }
    return nullptr;
}

// Whether the reference lies in the copy's hierarchy and is not the original's.
bool NamesTheCopy(KemraEngine::Object* copied, KemraEngine::Object* original, Transform& copyRoot)
{
    Transform* transform = TransformOf(NativeOf(copied));
    // A field still holding the original's object fails the first test, and one naming an object
    // outside the clone fails the last. The root itself is accepted because `own` names it.
    return copied != original && transform != nullptr && (transform == &copyRoot || transform->IsChildOf(copyRoot));
}
}

void CloneProbe::Awake()
{
    if (isCopy)
        return;
    auto* self = static_cast<::MonoBehaviour*>(NativeOf(this));
    if (self == nullptr || self->GetGameObjectPtr() == nullptr)
        return;
    // The copy carries the flag and clones nothing in its own Awake.
    isCopy = true;
    KemraEngine::Object* cloned =
        KemraEngine::Object::Instantiate(static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(self->GetGameObjectPtr())));
    // The flag is up only around Instantiate, so the original is not left marked as a copy.
    isCopy = false;
    ::Object* native = NativeOf(cloned);
    auto* copy = native != nullptr && native->GetClassID() == GameObject::kClassID ? static_cast<GameObject*>(native)
                                                                                   : nullptr;
    CloneProbe* copied = copy != nullptr ? ProbeOf(*copy) : nullptr;
    int naming = 0;
    if (copied != nullptr && copy->QueryTransform() != nullptr)
    {
        Transform& root = *copy->QueryTransform();
        // Each check adds 1 or 0: if secondChild alone still named the original's transform, the
        // log would say 2 of 3.
        naming = (int)NamesTheCopy(copied->firstChild, firstChild, root) +
            (int)NamesTheCopy(copied->secondChild, secondChild, root) + (int)NamesTheCopy(copied->own, own, root);
    }
    LogString(FormatString("CloneProbe: %d of 3 references name the copies", naming).c_str(), 0, __FILE__, __LINE__,
        kLogModeLog);
}

namespace
{
using namespace covane;

// isCopy is listed along with the references because Awake relies on the clone receiving it.
constexpr FieldDef kCloneProbeFields[] = {
    COVANE_FIELD_TYPED(CloneProbe, firstChild, "KemraEngine.GameObject", kFieldPublic),
    COVANE_FIELD_TYPED(CloneProbe, secondChild, "KemraEngine.Transform", kFieldPublic),
    COVANE_FIELD_TYPED(CloneProbe, own, "KemraEngine.Transform", kFieldPublic),
    COVANE_FIELD(CloneProbe, isCopy, kFieldPublic),
};
constexpr MethodDef kCloneProbeMethods[] = {COVANE_METHOD(CloneProbe, Awake, kMethodPrivate)};
constexpr ClassDef kCloneProbe = With(DeclareClass(kAssembly, "KemraTests", "CloneProbe", "KemraEngine.MonoBehaviour",
                                          kTypePublic, sizeof(CloneProbe)),
    kCloneProbeFields, kCloneProbeMethods);
COVANE_REGISTER_CLASS(RegisteredCloneProbe, kCloneProbe)
}
}
