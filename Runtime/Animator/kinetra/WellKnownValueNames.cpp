/*
 * Hashes names with CRC-32 and keeps a table pairing each of a fixed list of names with its hash.
 * The table is built by the first call to WellKnownValueNames and returned by pointer afterwards,
 * so lookups by index cost no hashing.
 */
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"

#include <cstring>

#include "Runtime/Core/CRC32.h"

namespace kinetra
{
namespace
{
// The order is a contract: the index constants in the header count on it, such as GravityWeight at
// 43 and PositionX at 92. Inserting or removing a name shifts all later ones. A list shorter than
// the declared count would still compile, leaving null pointers for the constructor to hash.
constexpr const char* kNames[kWellKnownValueNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value",
    "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
    "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE",
    "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
    "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO",
    "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX",
    "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR",
    "ComputeSource", "LookAt", "LeftFootX", "RightFootX",
    "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX",
    "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};

struct NameTable
{
    WellKnownValueName entries[kWellKnownValueNameCount];

    NameTable()
    {
        std::memset(entries, 0, sizeof(entries));
        for (int i = 0; i < kWellKnownValueNameCount; ++i)
            entries[i] = {ValueNameHash(kNames[i]), kNames[i]};
    }
};
}

uint32_t ValueNameHash(const char* name, size_t length)
{
    // The length is explicit, so the name need not be terminated and a part of a longer string can
    // be hashed in place.
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), name, length));
}

uint32_t ValueNameHash(const char* name)
{
    return ValueNameHash(name, std::strlen(name));
}

const WellKnownValueName* WellKnownValueNames()
{
    // A function-local static: the compiler's one-time guard makes concurrent
    // first calls from job threads build it once.
    static const NameTable s_Table;
    return s_Table.entries;
}
}
