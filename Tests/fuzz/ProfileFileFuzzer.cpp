// Raw profile-file bytes through the scrambler's checks, the graph reader
// and its repairs.
#include <string>

#include "Game/Gameplay/ProfileFile.h"
#include "Game/Gameplay/SaveScrambler.h"
#include "Tests/fuzz/GameFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProfileStore* store = gamefuzz::NewStore();
    // Taken before the read, because ReadPayload works on this same store and CheckStore compares
    // against the earlier list.
    covane::ListObject* before = store->profiles;
    auto payload = SaveScrambler(ProfileStore::kDefaultProfileSeed).Decode(SaveScrambler::Bytes(data, data + size));
    std::string reason;
    // A refused decode leaves payload empty; the short circuit then skips the dereference and
    // accepted is false.
    const bool accepted = payload && profile::ReadPayload(*store, *payload, reason);
    gamefuzz::CheckStore(store, accepted, before);
    return 0;
}
