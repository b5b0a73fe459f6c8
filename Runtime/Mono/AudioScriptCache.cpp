/*
 * Builds the audio script cache on the first call of GetAudioScriptCache and hands out the same
 * object until the release callback deletes it; the next call then builds a new one.
 * GetAudioScriptCacheIfCreated only reads the pointer and starts no lookup.
 */
#include "Runtime/Mono/AudioScriptCache.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
const char* const kAssembly = "KemraEngine.dll";
const char* const kNamespace = "KemraEngine";
AudioScriptCache* s_Cache = nullptr;

// The cache fills itself on first use; the lookup pass has nothing to do.
void LookupAudioScriptCache() {}

void ReleaseAudioScriptCache()
{
    KEMRA_DELETE(s_Cache, kMemScriptManager);
    s_Cache = nullptr;
}
}

AudioScriptCache& GetAudioScriptCache()
{
    if (s_Cache != nullptr)
        return *s_Cache;
    // This point is reached again after a release, so the check keeps the pair from being
    // registered twice. The empty lookup function serves as the key.
    if (!HasScriptingClassLookupCallback(LookupAudioScriptCache))
        RegisterScriptingClassLookupCallbacks(LookupAudioScriptCache, ReleaseAudioScriptCache);
    s_Cache = KEMRA_NEW(AudioScriptCache, kMemScriptManager)();
    FindScriptingMethodLogged(s_Cache->invokePCMReaderCallback, kAssembly, kNamespace, "AudioClip",
        "InvokePCMReaderCallback_Internal");
    FindScriptingMethodLogged(s_Cache->invokePCMSetPositionCallback, kAssembly, kNamespace, "AudioClip",
        "InvokePCMSetPositionCallback_Internal");
    FindScriptingMethodLogged(s_Cache->invokeOnAudioConfigurationChanged, kAssembly, kNamespace, "AudioSettings",
        "InvokeOnAudioConfigurationChanged");
    s_Cache->webCamDevice = FindScriptingClass(kAssembly, kNamespace, "WebCamDevice");
    return *s_Cache;
}

AudioScriptCache* GetAudioScriptCacheIfCreated()
{
    return s_Cache;
}
