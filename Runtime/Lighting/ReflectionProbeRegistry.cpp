#include "Runtime/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/Core/MemoryManager.h"

namespace
{
ReflectionProbeRegistry* s_Registry = nullptr;
}

void CreateReflectionProbeRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = KEMRA_NEW(ReflectionProbeRegistry, kMemDefault)();
}

void DestroyReflectionProbeRegistry()
{
    if (s_Registry != nullptr)
        KEMRA_DELETE(s_Registry, kMemDefault);
    s_Registry = nullptr;
}

ReflectionProbeRegistry* GetReflectionProbeRegistry()
{
    return s_Registry;
}
