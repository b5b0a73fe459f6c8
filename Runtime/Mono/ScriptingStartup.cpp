#include "Runtime/Mono/ScriptingStartup.h"

#include <string>

#include "Platform/ScriptRuntime/FinalizeAll.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/AnimationScriptingSeam.h"
#include "Runtime/Mono/AudioScriptingSeam.h"
#include "Runtime/Mono/CullingGroupScriptingSeam.h"
#include "Runtime/Mono/IMGUIScriptingSeam.h"
#include "Runtime/Mono/MonoScriptingSeam.h"
#include "Runtime/Mono/NetworkScriptingSeam.h"
#include "Runtime/Mono/PhysicsScriptingSeam.h"
#include "Runtime/Mono/PlayableScriptingBridge.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextScriptingSeam.h"
#include "Runtime/Serialize/PreloadThreadHooks.h"

namespace
{
constexpr const char* kRootDomainName = "COVANE Root Domain";

// The loading thread runs attached to the root domain.
const PreloadThreadHooks kPreloadThreadHooks = {&ScriptingGetDomain, &ScriptingThreadAttach, &ScriptingThreadDetach};

void InstallPreloadThreadHooks(bool install)
{
    SetPreloadThreadHooks(install ? &kPreloadThreadHooks : nullptr);
}

bool s_Initialized = false;
std::string s_AssembliesFolder;
std::string s_ConfigFolder;

// Script objects that own native records (a curve's, a gradient's) free them
// only in their finalisers, which run on demand and never once the runtime
// has stopped: what is unreachable by now is collected and finalised first.
// A finaliser can drop the last reference to another such object, so
// collection repeats while finalisers run.
constexpr int kMaxShutdownCollections = 8;
void FinalizeUnreachableObjects()
{
    if (!covane::IsRunning())
        return;
    for (int round = 0; round < kMaxShutdownCollections; ++round)
    {
        covane::CollectGarbage();
        if (covane::RunPendingFinalizers() == 0)
            break;
    }
    // What the collections still find reachable now is held only by what
    // will never run a script again, or by a stale word that the collector's
    // conservative scan of stacks and data takes for a reference: their
    // finalisers release the native parts they own, as a later collection
    // would have.
    covane::FinalizeAllObjects();
}
}

bool InitializeScripting(const char* assembliesFolder, const char* configFolder, int argc, const char* const* argv,
    InternalCallRegistration registerInternalCalls)
{
    s_AssembliesFolder = assembliesFolder != nullptr ? assembliesFolder : "";
    s_ConfigFolder = configFolder != nullptr ? configFolder : "";
    if (registerInternalCalls != nullptr)
        registerInternalCalls();
    covane::SetUnhandledExceptionPolicy(0);
    covane::SetCommandLine(argc, argv);
    covane::SetDirectories(s_AssembliesFolder.c_str(), s_ConfigFolder.c_str());
    InstallMonoScriptingSeam();
    InstallAudioScriptingSeam();
    InstallAnimationScriptingSeam();
    InstallPlayableScriptingBridge();
    InstallPhysicsScriptingSeam();
    InstallCullingGroupScriptingSeam();
    InstallTextScriptingSeam();
    InstallIMGUIScriptingSeam();
    InstallNetworkScriptingSeam();
    InstallPreloadThreadHooks(true);
    // Assemblies are compiled in: the folders are recorded, never read. A
    // runtime that already runs (a second start in one process) stays.
    if (!covane::IsRunning())
        covane::Initialize(kRootDomainName);
    s_Initialized = true;
    return true;
}

void CleanupScripting()
{
    ReleaseIMGUIScriptStatics();
    FinalizeUnreachableObjects();
    SetLogPreprocessHook(nullptr);
    RemoveMonoScriptingSeam();
    RemoveAudioScriptingSeam();
    RemoveAnimationScriptingSeam();
    RemovePlayableScriptingBridge();
    RemovePhysicsScriptingSeam();
    RemoveCullingGroupScriptingSeam();
    RemoveTextScriptingSeam();
    RemoveIMGUIScriptingSeam();
    RemoveNetworkScriptingSeam();
    InstallPreloadThreadHooks(false);
    covane::Shutdown();
    s_Initialized = false;
    s_AssembliesFolder.clear();
    s_AssembliesFolder.shrink_to_fit();
    s_ConfigFolder.clear();
    s_ConfigFolder.shrink_to_fit();
}

bool IsScriptingInitialized()
{
    return s_Initialized;
}

const char* GetScriptingAssembliesFolder()
{
    return s_AssembliesFolder.c_str();
}
