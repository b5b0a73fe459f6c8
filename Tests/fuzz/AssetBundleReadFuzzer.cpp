// Reads arbitrary bytes as a stored AssetBundle with every reader: the first
// byte's top bits pick the plain, byte-swapped or type-tree reader, its low
// bits the stored version the tree claims (current, 1 or 2). Whatever was
// read, every asset's preload range must stay inside the preload table and
// the stored form of what was read must read back to itself.
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
void Check(AssetBundle& bundle)
{
    for (const AssetBundle::AssetMap::value_type& entry : bundle.m_Container)
    {
        dynamic_array<int32_t> out(kMemTempAlloc);
        bundle.AppendPreloadObjects(entry.second.asset.GetInstanceID(), out);
        if (out.size() > bundle.m_PreloadTable.size())
            __builtin_trap();
    }
    bundle.CollectSceneNames();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    AssetBundle* bundle = new AssetBundle(kMemBaseObject);
    const int versions[] = {0, 1, 2, 0};
    if ((data[0] & kTypeTree) != 0)
        ReadWithVersion(*bundle, versions[data[0] & 3], data + 1, size - 1);
    else
        ReadSelected(*bundle, data[0] & kSwapped, data + 1, size - 1);
    Check(*bundle);
    TrapUnlessWriteReadsBack(*bundle, new AssetBundle(kMemBaseObject));
    delete bundle;
    return 0;
}
