/*
 * Holds the fixed lists of prefabs to preload and their instance counts, grouped by resource
 * folder. The constructor fills the lists once for a given quality level. A caller walks
 * GetFolders and passes each folder to GetEntries; joining folder and entry name gives the
 * resource path, such as "World/Plain".
 */
#include "Game/Gameplay/PreloadTable.h"

#include <cstring>

namespace
{
constexpr const char* kCostumeFolder = "Costumes/";
constexpr const char* kPickupFolder = "Pickups/";
}

PreloadTable::PreloadTable(int32_t qualityLevel)
{
    // Only level 0 changes the table; every other level gets the same entries.
    const bool lowest = qualityLevel == 0;
    world = {
        {"T1High/Normal1", 6}, {"T1High/Normal2", 6}, {"T1High/Corner", 4}, {"T1High/Single", 4},
        {"Plain", 26}, {"T1High/JunctionA", 4}, {"T1High/JunctionB", 2}, {"T1High/PairA", 2},
        {"T1High/PairB", 2}, {"T1High/PairStart", 2}, {"T1High/Normal3", 4}, {"T1High/Normal4", 8},
        {"T1High/Normal5", 1}, {"T1High/Early1", 1}, {"T1High/Early2", 1}, {"T1High/Early3", 1},
        {"T1High/Early4", 1}, {"T1High/RunStartA", 2}, {"T1High/RunMidA", 2}, {"T1High/RunEndA", 2},
        {"T1High/Special", lowest ? 4 : 3}, {"Shared/TransX", 1},
    };
    // The lowest level builds the start with the low pieces as well.
    if (lowest)
    {
        world.push_back({"T1Low/Normal1", 3});
        world.push_back({"T1Low/Corner", 2});
        world.push_back({"T1Low/Single", 1});
    }
    // Appended after the optional low pieces, so these entries end the world list at every level.
    const Entry last[] = {{"T1High/TransT", 2}, {"T1High/TransU", 2}, {"Variant/AnyWide", 27},
        {"Variant/AnyDipA", 3}, {"Variant/AnySideA", 4}, {"Variant/AnySideB", 5}};
    world.insert(world.end(), std::begin(last), std::end(last));
    // At other levels the costume list stays empty, though its folder is still listed.
    if (lowest)
        costumes = {{"Runner", 1}, {"RunnerLow", 1}};
    pickups = {
        {"PickupCoinPrefab", 1}, {"PickupCoinStackPrefab", 1}, {"PickupCoinBagPrefab", 1},
        {"PickupBonusPrefab", 1}, {"PickupShieldPrefab", 1}, {"PickupMagnetPrefab", 1},
        {"PickupBoostPrefab", 1}, {"PickupModeSwitchPrefab", 1}, {"PickupAttractorPrefab", 1},
        {"PickupEventTokenPrefab", 1}, {"PickupLetterPrefab", 1}, {"PickupDoublerPrefab", 1},
        {"PickupJumperPrefab", 1}, {"PickupTicketPrefab", 1}, {"PickupKeyPrefab", 1},
        {"PickupChestPrefab", 1},
    };
}

const std::vector<const char*>& PreloadTable::GetFolders()
{
    static const std::vector<const char*> folders = {kWorldFolder, kCostumeFolder, kPickupFolder};
    return folders;
}

// Folders are matched by their text, including the final '/', so "World" finds nothing. The folder
// must not be null.
const std::vector<PreloadTable::Entry>& PreloadTable::GetEntries(const char* folder) const
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::vector<Entry> none;
    if (std::strcmp(folder, kWorldFolder) == 0)
        return world;
    if (std::strcmp(folder, kCostumeFolder) == 0)
        return costumes;
    if (std::strcmp(folder, kPickupFolder) == 0)
        return pickups;
    return none;
}
