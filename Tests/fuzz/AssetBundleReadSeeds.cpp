// Writes the seeds of the AssetBundle read target from the bundle's own
// writer: an empty bundle and one with assets, preload ranges, dependencies
// and scenes, for each reader.
//   seeds_assetbundlereadseeds asset_bundle_read <folder>
#include <string>

#include "Runtime/Player/Managers/AssetBundle.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    AssetBundle* empty = new AssetBundle(kMemBaseObject);
    AssetBundle* full = new AssetBundle(kMemBaseObject);
    full->SetName("stones");
    full->m_AssetBundleName = ConstantString("stones");
    full->m_Dependencies.push_back(ConstantString("ground"));
    full->m_IsStreamedSceneAssetBundle = true;
    for (int i = 0; i < 3; ++i)
    {
        AssetInfo info;
        info.preloadIndex = i;
        info.preloadSize = 2;
        info.asset = PPtr<Object>::FromInstanceID(2 + 2 * i);
        full->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(2 + 2 * i));
        full->m_Container.insert(std::make_pair(EngineString("Assets/Levels/Forest.level"), info));
    }
    full->m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(40));
    full->m_MainAsset = full->m_Container.begin()->second;
    bool ok = true;
    for (uint8_t selector : {uint8_t(0), kTypeTree, uint8_t(kTypeTree | 2)})
    {
        ok = WriteSeed(folder + "/empty_" + std::to_string(selector), selector, Write(*empty)) && ok;
        ok = WriteSeed(folder + "/full_" + std::to_string(selector), selector, Write(*full)) && ok;
    }
    delete empty;
    delete full;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "asset_bundle_read", WriteSeeds);
}
