// Reads arbitrary bytes as a stored physics manager, physic material, box or
// sphere collider (plain, byte-swapped or type-tree reader), then checks what
// the read left: a layer matrix of exactly 32 rows and a stored form that
// reads back to itself.
#include "Tests/fuzz/PhysicsObjectsFuzzSupport.h"

using namespace physicsfuzz;

namespace
{
void Check(Object& object, Kind kind)
{
    if (kind == kManagerKind && static_cast<PhysicsManager&>(object).GetLayerCollisionMatrix().size() != 32)
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzObjectRead<Kind>(data, size, kKindCount, kSwapped | kTypeTree, Make, Check);
}
