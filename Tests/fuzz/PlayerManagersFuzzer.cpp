// Reads arbitrary bytes as a stored input manager, resource manager or
// runtime-initialise-on-load manager (plain or byte-swapped reader), then
// checks what the read left: axis name hashes that match their names,
// dependencies in instance-ID order, and a stored form that reads back to
// itself. The input manager also runs a frame over what it read.
#include <cstring>

#include "Runtime/Core/HashFunctions.h"
#include "Tests/fuzz/PlayerManagersFuzzSupport.h"

using namespace playermanagersfuzz;

namespace
{
void Check(Object& object, Kind kind)
{
    if (kind == kInputManagerKind)
    {
        InputManager& input = static_cast<InputManager&>(object);
        for (const InputAxis& axis : input.GetAxes())
            if (axis.GetNameHash() != HashStringFNV(axis.GetName().c_str()))
                __builtin_trap();
        input.ProcessInput(0.125f);
        input.NextFrame();
    }
    else if (kind == kResourceManagerKind)
    {
        ResourceManager& resources = static_cast<ResourceManager&>(object);
        const ResourceManager::Dependencies& dependencies = resources.GetDependentAssets();
        for (size_t i = 1; i < dependencies.size(); ++i)
            if (dependencies[i - 1].m_Object.GetInstanceID() > dependencies[i].m_Object.GetInstanceID())
                __builtin_trap();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Only the byte-swap bit picks the reader here.
    return FuzzObjectRead<Kind>(data, size, kKindCount, kSwapped, Make, Check);
}
