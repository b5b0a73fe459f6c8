// Reads arbitrary bytes as a stored camera with the reader the first byte
// picks, then checks what CheckConsistency leaves: a rendering path in
// [-1, 3], a perspective near plane of at least 0.01 and a far plane beyond
// the near one; and a stored form that reads back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Tests/fuzz/CameraFuzzSupport.h"

using namespace objectfuzz;

namespace
{
void Check(Object& object, int)
{
    Camera& camera = static_cast<Camera&>(object);
    camera.CheckConsistency();
    const int path = camera.GetRenderingPath();
    if (path < -1 || path > 3)
        __builtin_trap();
    const float nearPlane = camera.GetNearField();
    const float farPlane = camera.GetFarField();
    if (!camera.GetOrthographic() && std::isfinite(nearPlane) && nearPlane < 0.01f)
        __builtin_trap();
    if (std::isfinite(nearPlane) && std::isfinite(farPlane) && farPlane < nearPlane + 0.01f)
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzObjectRead<int>(data, size, 1, kSwapped | kTypeTree, [](int) { return camerafuzz::Make(); }, Check);
}
