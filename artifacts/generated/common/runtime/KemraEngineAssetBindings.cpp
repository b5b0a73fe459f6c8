#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingBindings.h"

void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The handle's one field, right after the header: the record's address.
    Coroutine** field = reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
    Coroutine* record = *field;
    if (record == nullptr)
        return;
    // A released handle no longer names its record, which a running
    // coroutine keeps only until it ends: members given it see null.
    *field = nullptr;
    Coroutine::CleanupCoroutine(record);
}

float AnimationClip_get_length(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<AnimationClip>(self)->GetLength();
}
