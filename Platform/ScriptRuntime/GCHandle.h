#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Handles: how memory the collector does not scan keeps managed objects.
// A handle is a 32-bit index into a table allocated uncollectable (so the
// collector scans it and never frees it); 0 is no handle. A strong handle
// keeps its object alive (objects never move); a weak handle answers null
// once its object was collected.
//
// Thread safety: every call may come from any thread; one mutex guards the
// table. New handles need an attached thread (the caller holds a reference).
namespace covane
{
typedef uint32_t GCHandle;
constexpr GCHandle kNoGCHandle = 0;

// 0 for a null object, or when the table cannot grow (logged).
GCHandle GCHandleNew(Object* object);
GCHandle GCHandleNewWeak(Object* object);
// The object, null for 0, a freed handle, or a weak handle whose object was collected.
Object* GCHandleGetTarget(GCHandle handle);
// Frees a handle; 0 and freed handles are ignored.
void GCHandleFree(GCHandle handle);
// Live handles, for tests of leaks.
uint32_t GCHandleCount();
}
