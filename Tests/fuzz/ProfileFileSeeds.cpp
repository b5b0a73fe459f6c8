// Writes the seeds of the profile-file fuzz targets with the store's own
// writer: seeds_profilefileseeds profile_file|profile_payload <folder>.
// profile_file gets whole scrambled files, cut and flipped copies;
// profile_payload the payloads before scrambling.
#include <string>
#include <vector>

#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Tests/fuzz/FuzzSeedFile.h"
#include "Tests/fuzz/GameFuzzSupport.h"

namespace
{
std::string AsString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A fresh store, and one with two profiles, items, settings and objectives.
std::vector<std::vector<uint8_t>> Payloads()
{
    ProfileStore* fresh = gamefuzz::NewStore();
    // One profile with nothing else set, so this payload shows what a new record looks like when
    // written.
    fresh->GetOrCreateProfile(1);
    ProfileStore* used = gamefuzz::NewStore();
    ProfileRecord* record = used->GetOrCreateProfile(1);
    record->coins = 12345;
    record->bestScore = 999;
    record->selectedCharacter = 3;
    used->SetItemCount(1, 5, 2);
    used->SetItemCount(1, 28, 40);
    used->SetProfileSetting(1, 30, 7);
    // Profile 2 gets no further values, so the payload holds a filled record beside an untouched
    // one.
    used->GetOrCreateProfile(2);
    used->SetObjectiveProgress(1, 0, 100.0f, true);
    used->SetObjectiveProgress(1, 15, 42.5f, true);
    // The order fixes the seed names: index 0 becomes written0 (fresh) and index 1 written1
    // (used).
    return {profile::WritePayload(*fresh), profile::WritePayload(*used)};
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s profile_file|profile_payload <folder>\n", argv[0]);
        return 2;
    }
    // Runs before Payloads makes its stores, the same order the fuzz targets keep by starting in
    // their initialiser.
    gamefuzz::Start();
    const std::string target = argv[1];
    const std::string folder = argv[2];
    const std::vector<std::vector<uint8_t>> payloads = Payloads();
    bool ok = true;
    // The seed must be the one the fuzz targets decode with, or the whole files would not reach
    // the graph reader.
    SaveScrambler scrambler(ProfileStore::kDefaultProfileSeed);
    for (size_t i = 0; i < payloads.size(); ++i)
    {
        const std::string name = folder + "/written" + std::to_string(i);
        // That target encodes its input itself, so its seeds stay unscrambled and need no damaged
        // copies.
        if (target == "profile_payload")
        {
            ok = fuzzseeds::WriteSeed(name, AsString(payloads[i])) && ok;
            continue;
        }
        const std::vector<uint8_t> file = scrambler.Encode(payloads[i]);
        std::vector<uint8_t> flipped = file;
        // Changes one bit and keeps the length: in a 100-byte file only byte 50 differs.
        flipped[flipped.size() / 2] ^= 0x10;
        ok = fuzzseeds::WriteSeed(name, AsString(file)) && ok;
        // Keeps the first half, rounded down, so 101 bytes become 50. The write stands left of &&
        // so that an earlier failure does not skip it.
        ok = fuzzseeds::WriteSeed(name + "_cut", AsString(std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2))) && ok;
        ok = fuzzseeds::WriteSeed(name + "_flipped", AsString(flipped)) && ok;
    }
    return ok ? 0 : 1;
}
