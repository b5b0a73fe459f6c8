#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingBindings.h"

void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The handle's one field, right after the header: the record's address.
    Coroutine* record = *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
    if (record == nullptr)
        return;
    Coroutine::CleanupCoroutine(record);
}

float AnimationClip_get_length(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<AnimationClip>(self)->GetLength();
}
