// Payload bytes encoded first, so that every input reaches the graph reader
// past the checksums.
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
    SaveScrambler scrambler(ProfileStore::kDefaultProfileSeed);
    const SaveScrambler::Bytes input(data, data + size);
    auto payload = scrambler.Decode(scrambler.Encode(input));
    // Encoding and decoding must give back the exact input, whatever the bytes are. Passing this
    // check also means payload is set when it is dereferenced below.
    if (!payload || *payload != input)
        __builtin_trap();
    ProfileStore* store = gamefuzz::NewStore();
    covane::ListObject* before = store->profiles;
    std::string reason;
    const bool accepted = profile::ReadPayload(*store, *payload, reason);
    gamefuzz::CheckStore(store, accepted, before);
    // Refusing the payload is a normal outcome, but a store that accepted one must still be able
    // to write a payload that is not empty.
    if (accepted && profile::WritePayload(*store).empty())
        __builtin_trap();
    return 0;
}
