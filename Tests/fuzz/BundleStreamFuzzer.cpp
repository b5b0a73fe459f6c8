// Feeds arbitrary bytes to the bundle stream operation as a download would,
// in chunks whose sizes the first byte picks, then finishes the download:
// the conversion into a memory folder, the CRC and the archive's opening
// must refuse bad input with a result code, never crash or loop.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace
{
void StartStreams()
{
    static bool started = [] {
        objectfuzz::Start();
        // The caching manager that the output asks for keeps its folders here.
        char pattern[] = "/tmp/kemra_fuzz_stream_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            setenv("KEMRA_APP_ROOT", pattern, 1);
        KemraResetDirectories();
        SetupVirtualFileSystem();
        return true;
    }();
    (void)started;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartStreams();
    if (size == 0)
        return 0;
    const size_t chunk = 1 + static_cast<size_t>(data[0]) * 512;
    auto* operation = new AssetBundleLoadFromStreamAsyncOperation("fuzz.bundle", nullptr, false);
    bool fed = true;
    for (size_t at = 1; fed && at < size; at += chunk)
        fed = operation->FeedData(data + at, std::min(chunk, size - at));
    const bool finished = fed && operation->FinishFeed();
    // A failure always leaves its code.
    if (!finished && operation->GetResult() == kAssetBundleLoadSuccess && fed)
        __builtin_trap();
    operation->Release();
    operation->Release();
    return 0;
}
