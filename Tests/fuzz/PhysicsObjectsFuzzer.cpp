// Reads arbitrary bytes as a stored physics manager, physic material, box or
// sphere collider (plain, byte-swapped or type-tree reader), then checks what
// the read left: a layer matrix of exactly 32 rows and a stored form that
// reads back to itself.
#include "Tests/fuzz/PhysicsObjectsFuzzSupport.h"

using namespace physicsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    const Kind kind = (Kind)(data[0] % kKindCount);
    Object* object = Make(kind);
    if ((data[0] & kTypeTree) != 0)
        ReadWithTypeTree(*object, data + 1, size - 1);
    else if ((data[0] & kSwapped) != 0)
        Read<StreamedSwapReader>(*object, data + 1, size - 1);
    else
        Read<StreamedReader>(*object, data + 1, size - 1);
    if (kind == kManagerKind && static_cast<PhysicsManager*>(object)->GetLayerCollisionMatrix().size() != 32)
        __builtin_trap();

    const std::vector<uint8_t> first = Write(*object);
    Object* again = Make(kind);
    Read<StreamedReader>(*again, first.data(), first.size());
    const std::vector<uint8_t> second = Write(*again);
    if (first != second)
        __builtin_trap();
    delete again;
    delete object;
    return 0;
}
