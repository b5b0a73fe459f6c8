// Writes the seeds of the bundle stream target from the bundle fixture
// maker: stored, LZ4 and "KemraWeb" bundles, each behind a chunk-size byte.
//   seeds_bundlestreamseeds bundle_stream <folder>
#include <string>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"
#include "Tools/BundleFixtures/BundleFixtures.h"

namespace
{
bool WriteSeeds(const std::string& folder)
{
    StartObjectModel();
    CreateAsyncReadManager();
    CreatePersistentManager();
    bool ok = true;
    for (const auto& [name, bytes] : AllBundleFixtures())
        ok = !bytes.empty() && objectfuzz::WriteSeed(folder + "/" + name, std::string(1, '\x7f') + bytes) && ok;
    return ok;
}
}

int main(int argc, char** argv)
{
    return objectfuzz::SeedMain(argc, argv, "bundle_stream", WriteSeeds);
}
