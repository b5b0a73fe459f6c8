#pragma once

// A legacy clip for the real-time animation tests, made on the engine side
// (whose headers do not mix with the script side's).
namespace uikit
{
// Gives the engine Animation behind the script object `animation` one legacy
// clip of `length` seconds named `name` as its default, without playing it;
// answers the clip, which the caller destroys.
void* AddLegacyClip(void* animation, const char* name, float length);
void DestroyLegacyClip(void* clip);
}
