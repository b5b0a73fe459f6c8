#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Display: the screens the platform lists, rebuilt by the engine
// when screens come and go. Until the first rebuild the list holds one
// placeholder display (handle 0), which is also the main display. A rebuild
// replaces the array, never resizes it. Main thread only.
namespace KemraEngine
{
struct Display : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Display";

    // The platform's handle of the screen; 0 for the placeholder.
    void* nativeDisplay;

    // Display[]; the placeholder list until the engine's first rebuild.
    static covane::Array* displays;
    static Display* mainDisplay;
    // Of the delegate type "KemraEngine.Display/DisplaysUpdatedDelegate" ().
    static covane::Delegate* onDisplaysUpdated;

    void Construct() { nativeDisplay = nullptr; }
    void ConstructWithHandle(void* handle) { nativeDisplay = handle; }
    static Display* New(void* handle);
    // The class's first use: the placeholder list.
    static void StaticConstruct();

    static covane::Array* get_displays();
    static Display* get_main();

    // Engine-invoked with the screens' handles (System.IntPtr[]): stores a
    // new array of that length at once, fills it, then makes element 0 the
    // main display. A null array raises NullReferenceException; an empty one
    // is stored, then IndexOutOfRangeException leaves the main display be.
    static void RecreateDisplayList(covane::Array* handles);
    // Engine-invoked on the pass after a rebuild: runs onDisplaysUpdated.
    static void FireDisplaysUpdated();
};
}
