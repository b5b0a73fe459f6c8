#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class Object;

// The cursor image and hot spot: the project's default and the one in use.
// The record comes into being on first use.
//
// Thread safety: main thread only.
class Cursor
{
public:
    struct State
    {
        int32_t defaultTexture = 0;
        Vector2f defaultHotspot;
        int32_t currentTexture = 0;
        Vector2f currentHotspot;
        bool isSet = false;
    };

    // With a texture: its instance ID and `hotspot` become the default and
    // the current cursor. With null nothing changes.
    static void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
    // Null until the first use.
    static const State* GetStateIfExists();
    static State& GetState();
    // Forgets the record (for start-up and tests).
    static void ResetState();
};
