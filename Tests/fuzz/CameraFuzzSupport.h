#pragma once

// What the camera fuzz target and its seed program share: a camera made
// without the object model (its owned records need none).
#include "Runtime/Camera/Camera.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace camerafuzz
{
inline Object* Make()
{
    Camera* camera = new Camera(kMemBaseObject);
    camera->Reset();
    return camera;
}
}
