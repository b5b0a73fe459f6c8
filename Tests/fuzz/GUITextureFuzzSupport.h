#pragma once

// What the GUI texture fuzz target and its seed program share: a GUI texture
// made without the object model (it reads and checks no other object).
#include "Runtime/Camera/GUITexture.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace guitexturefuzz
{
inline Object* Make()
{
    GUITexture* texture = new GUITexture(kMemBaseObject);
    texture->Reset();
    return texture;
}
}
