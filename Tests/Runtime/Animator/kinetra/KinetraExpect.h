#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animator/kinetra/Float4.h"

// Lane-wise comparisons for the animation runtime's tests: normalised results
// come from a hardware estimate and are compared with a tolerance.
namespace kinetra
{
namespace fixture
{
inline void ExpectNear4(const float4& expected, const float4& actual, float tolerance, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

// The x, y, z lanes with w cleared, for translations whose w lane is ignored.
inline float4 Position(const float4& v)
{
    return float4{v.x, v.y, v.z, 0};
}
}
}
