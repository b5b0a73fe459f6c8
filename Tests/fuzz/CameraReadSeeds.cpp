// Writes the seeds of the camera fuzz target from the camera's own writer,
// for each reader, so no binary seeds are kept in the repository:
//   seeds_camerareadseeds camera_read <folder>
#include <string>

#include "Tests/Runtime/Camera/CameraStoredForm.h"
#include "Tests/fuzz/CameraFuzzSupport.h"

using namespace objectfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    Camera* defaults = static_cast<Camera*>(camerafuzz::Make());
    Camera* changed = static_cast<Camera*>(camerafuzz::Make());
    changed->SetOrthographic(true);
    changed->SetNear(-5.0f);
    changed->SetRenderingPath(3);
    changed->SetTargetDisplay(1);
    bool ok = true;
    for (Camera* camera : {defaults, changed})
    {
        const std::vector<uint8_t> bytes = Write(*camera);
        const std::string base = folder + (camera == defaults ? "/defaults" : "/changed");
        ok = WriteSeed(base, 0, bytes) && ok;
        ok = WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
        ok = WriteSeed(base + "_swapped", kSwapped, camerastored::BigEndian(bytes)) && ok;
        delete camera;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "camera_read", WriteSeeds);
}
