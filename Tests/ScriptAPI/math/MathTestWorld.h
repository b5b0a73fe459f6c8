#pragma once

#include <bit>
#include <cstdint>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Scripting started once for the program over "KemraEngine.dll" (the
// environment is in MathTestWorld.cpp), and small helpers of the math tests.
namespace mathtests
{
inline uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}
inline float FromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// A boxed copy of a value, as script code passes it to Equals.
template<class T>
covane::Object* Box(const T& value)
{
    return covane::BoxValue(covane::ClassFromFullName(T::kScriptTypeName), &value);
}
}
