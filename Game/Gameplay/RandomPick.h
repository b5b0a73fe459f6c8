#pragma once

#include <cstdint>

#include "Game/GameAssembly.h"

// Random choices the section generator makes, drawn from the engine's
// generator.
struct RandomPick : covane::Object
{
    static constexpr const char* kScriptTypeName = "RandomPick";

    // A uniformly drawn element of a reference array; null for an empty one.
    static covane::Object* RandomElement(covane::Array* values);
    // A drawn element of a reference list (a List`1) other than the one at *lastIndex
    // (unless the list has one element); *lastIndex becomes the drawn index.
    static covane::Object* RandomElementNoRepeat(covane::Object* list, int32_t* lastIndex);
};
