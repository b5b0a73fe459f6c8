/*
 * Fills the manager context's slots from serialized files and reports failure as a text, with an
 * empty string for success. Both loaders look up a slot's object, test its class and then store it
 * or empty the slot. The start-up loader insists on an object in each of its slots, while the full
 * loader accepts a missing one and goes on to the preload data and the assets file. Managers
 * stored before a failure stay in place.
 */
#include "Runtime/Player/GlobalManagers.h"

#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
const int kStartupSlots[] = {
    kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings,
    kRuntimeInitializeOnLoadManager};

Object* LoadObjectAt(const char* file, int64_t pathID)
{
    const int32_t instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(file, pathID);
    return DereferenceInstanceID(instanceID);
}

// True when `object` may sit in `slot`: a manager of the slot's class.
bool FitsSlot(const Object* object, int slot)
{
    // Class ID -1 marks a slot without a registered class. Objects of derived classes fit too.
    const int classID = GetManagerContext().GetClassID(slot);
    return object != nullptr && classID != -1 && object->IsDerivedFromClassID(classID);
}

// The preload data's asset list, once the preload data carries one.
template<class T>
void CollectPreloadAssets(T& preload, std::vector<int32_t>& out)
{
    // The requires test is settled at compile time. It depends on T, so the call is not compiled
    // for a class without GetAssets, and `out` then stays empty.
    if constexpr (requires(T& data, std::vector<int32_t>& ids) { data.GetAssets(ids); })
        preload.GetAssets(out);
    else
        (void)preload, (void)out;
}
}

EngineString FormatFailedToLoadManagerText(int slot)
{
    // A null name must not reach the %s of the format.
    const char* name = Object::ClassIDToName(GetManagerContext().GetClassID(slot));
    return FormatString(
        "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
        "editor and platform support versions.",
        name != nullptr ? name : "", slot);
}

EngineString LoadStartupGlobalManagers(const char* managersFile)
{
    for (int slot : kStartupSlots)
    {
        // Slot 0 is read from path ID 1, slot 5 from path ID 6.
        Object* object = LoadObjectAt(managersFile, slot + 1);
        if (!FitsSlot(object, slot))
        {
            // Never leave another class in a slot that typed accessors cast.
            SetManagerInContext(slot, nullptr);
            return FormatFailedToLoadManagerText(slot);
        }
        SetManagerInContext(slot, object);
    }
    return EngineString();
}

EngineString LoadAllGlobalManagers(const char* managersFile, const char* assetsFile, uint32_t slotMask)
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // A mask of 5 (binary 101) selects slots 0 and 2. A skipped slot keeps what it held.
        if ((slotMask & (1u << slot)) == 0 || GetManagerContext().GetClassID(slot) == -1)
            continue;
        Object* object = LoadObjectAt(managersFile, slot + 1);
        // A null object passes this test and is stored below, which empties the slot.
        if (object != nullptr && !FitsSlot(object, slot))
        {
            SetManagerInContext(slot, nullptr);
            return FormatFailedToLoadManagerText(slot);
        }
        SetManagerInContext(slot, object);
    }

    Object* preloadObject = LoadObjectAt(assetsFile, 1);
    // The class test also guards the static_cast below.
    if (preloadObject == nullptr || !preloadObject->IsDerivedFromClassID(PreloadData::kClassID))
        return EngineString("PreloadData is missing. It should always be there.");

    std::vector<int32_t> assets;
    CollectPreloadAssets(*static_cast<PreloadData*>(preloadObject), assets);
    if (!assets.empty())
    {
        LoadProgress progress;
        GetPersistentManager().LoadObjectsThreaded(assets.data(), assets.size(), progress);
    }
    if (GetPersistentManager().LoadFileCompletely(assetsFile) != 0)
        return EngineString("PlayerInitEngineGraphics: Loading game manager assets failed");

    // Reached only on success: an earlier return leaves the counters alone.
    SkipReservedInstanceIDs();
    return EngineString();
}
