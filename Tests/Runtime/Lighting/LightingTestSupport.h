#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace lightingtests
{
inline int LinearSpace()
{
    return kLinearColorSpace;
}

inline int GammaSpace()
{
    return kGammaColorSpace;
}

// The device's built-in vector of that name.
inline Vector4f& BuiltinVector(const char* name)
{
    int index = -1;
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        if (std::strcmp(GetBuiltinVectorParamName(i), name) == 0)
            index = i;
    EXPECT_GE(index, 0) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index < 0 ? 0 : index);
}

inline bool GlobalKeyword(const char* name)
{
    return GetShaderPassContext().keywords.IsEnabled(ShaderKeyword::Create(name));
}

inline void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// Fresh render settings (after Reset) in manager slot 24, in gamma space.
class RenderSettingsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        SetActiveColorSpaceHook(&GammaSpace);
        m_Saved = GetManagerFromContext(kRenderSettings);
        settings = Make();
        SetManagerInContext(kRenderSettings, settings);
    }
    void TearDown() override
    {
        SetManagerInContext(kRenderSettings, m_Saved);
        for (RenderSettings* made : m_Made)
            DeleteObject(made);
        SetActiveColorSpaceHook(nullptr);
    }
    RenderSettings* Make()
    {
        RenderSettings* made = static_cast<RenderSettings*>(
            CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        m_Made.push_back(made);
        return made;
    }

    RenderSettings* settings = nullptr;

private:
    Object* m_Saved = nullptr;
    std::vector<RenderSettings*> m_Made;
};
}
