/*
 * Builds a legacy clip with one position curve, attaches it to the native Animation behind a
 * script object, and destroys it again on request.
 */
#include "Tests/Game/UIKit/LegacyClipSupport.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ScriptingEngineObject.h"

namespace uikit
{
void* AddLegacyClip(void* animation, const char* name, float length)
{
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName(name);
    clip->SetLegacy(true);
    Vector3Curve curve;
    curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    curve.curve.AddKey(KeyframeTpl<Vector3f>(length, Vector3f(10.0f, 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(curve);
    // Runs once the curves are in place, so that the clip wakes with its content.
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    auto* native = static_cast<Animation*>(ScriptingObjectGetCachedPtr(static_cast<ScriptingObjectPtr>(animation)));
    // The clip is entered both in the list and as the default before the states are built from
    // them.
    native->GetClipReferences().push_back(PPtr<AnimationClip>(clip));
    native->GetClipReference() = PPtr<AnimationClip>(clip);
    native->SetPlayAutomatically(false);
    native->EnsureStateList();
    return clip;
}

void DestroyLegacyClip(void* clip)
{
    DestroyObjectImmediate(static_cast<AnimationClip*>(clip), false);
}
}
