// profile-dump FILE: prints the saved profile FILE, read through the
// profile's own loader and its save scrambler: one "profile N" line per
// record, then its values as "name value" lines. The file is only read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/ProfileRecords.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace
{
// The long long parameter takes the int32_t fields and the 0 or 1 of a flag alike, so one format
// string serves them.
void Print(const char* name, long long value)
{
    std::printf("%s %lld\n", name, value);
}

void PrintRecord(ProfileRecord& r)
{
    std::printf("profile %d\n", r.id);
    // The array's order is the order of the printed lines. The values are copied out of the record
    // here, under names that must stay paired with their fields.
    const struct
    {
        const char* name;
        int32_t value;
    } values[] = {
        {"bestScore", r.bestScore}, {"bestPoints", r.bestPoints}, {"bestDistance", r.bestDistance},
        {"runsPlayed", r.runsPlayed}, {"coinMirror", r.coinMirror}, {"totalDistance", r.totalDistance},
        {"coins", r.coins}, {"bestValueD", r.bestValueD}, {"totalRunCoins", r.totalRunCoins},
        {"totalRunCoinsB", r.totalRunCoinsB}, {"totalValueI", r.totalValueI}, {"charTotalG", r.charTotalG},
        {"charTotalF", r.charTotalF}, {"charTotalH", r.charTotalH}, {"charTotalDistance", r.charTotalDistance},
        {"charTotalE", r.charTotalE}, {"selectedCharacter", r.selectedCharacter},
    };
    for (const auto& value : values)
        Print(value.name, value.value);
    // %g keeps six significant digits, so a factor of 1234567 prints as 1.23457e+06.
    std::printf("bestScoreFactor %g\n", static_cast<double>(r.bestScoreFactor));
    Print("firstStart", r.firstStart ? 1 : 0);
    const int32_t* items = r.Items();
    // Zero counts are left out, so a missing "itemN" line means zero. A record whose Items() is
    // null prints no item lines.
    for (int32_t i = 0; items != nullptr && i < ProfileRecord::kItemTypeCount; ++i)
        if (items[i] != 0)
            Print(("item" + std::to_string(i)).c_str(), items[i]);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: profile-dump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "profile-dump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    char c;
    // Reads at most one byte past the limit. A file of exactly kMaxFileSize bytes ends the loop at
    // end of file and passes; a longer one stops at kMaxFileSize + 1 and is refused below.
    while (bytes.size() <= profile::kMaxFileSize && in.get(c))
        bytes.push_back(static_cast<uint8_t>(c));
    if (bytes.size() > profile::kMaxFileSize)
    {
        std::fprintf(stderr, "profile-dump: %s is too large\n", argv[1]);
        return 1;
    }
    // The script runtime must be up before the class lookup and object creation that follow.
    if (!covane::Initialize("profile-dump"))
        return 1;
    auto* store = static_cast<ProfileStore*>(
        covane::NewObjectConstructed(covane::ClassFromFullName(ProfileStore::kScriptTypeName), nullptr));
    std::string reason;
    // The null test comes first because ReadFileBytes takes the store by reference.
    if (store == nullptr || !profile::ReadFileBytes(*store, bytes, reason))
    {
        std::fprintf(stderr, "profile-dump: %s refused: %s\n", argv[1], store == nullptr ? "no store" : reason.c_str());
        return 1;
    }
    // ListElementAddress gives the address of the list's slot, not the record, hence the pointer
    // to a pointer. Null slots are skipped.
    for (int32_t i = 0; i < store->profiles->_size; ++i)
        if (auto* record = *static_cast<ProfileRecord**>(covane::ListElementAddress(store->profiles, i)))
            PrintRecord(*record);
    return 0;
}
