/*
 * Keeps one cursor record and a flag that tells whether it has been asked for; GetState raises the
 * flag and ResetState clears both.
 */
#include "Runtime/Objects/Cursor.h"

#include "Runtime/Objects/Object.h"

namespace
{
Cursor::State s_State;
bool s_Exists = false;
}

void Cursor::SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    // Fetched before the null test, so even a call without a texture makes the record exist.
    State& state = GetState();
    if (texture == nullptr)
        return;
    state.defaultTexture = texture->GetInstanceID();
    state.defaultHotspot = hotspot;
    state.currentTexture = state.defaultTexture;
    state.currentHotspot = hotspot;
    state.isSet = true;
}

const Cursor::State* Cursor::GetStateIfExists()
{
    return s_Exists ? &s_State : nullptr;
}

Cursor::State& Cursor::GetState()
{
    s_Exists = true;
    return s_State;
}

void Cursor::ResetState()
{
    s_State = State();
    s_Exists = false;
}
