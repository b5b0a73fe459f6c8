// The shader natives over the project's shader name map.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"

namespace
{
// A name map in slot 4 and shaders entered in it, for one test.
class ShaderBindingsTests : public BindingsTest
{
protected:
    // Creates a shader, has the fixture own it and enters it in the map under the given name.
    // Adding the same name twice is allowed and gives two shaders under one name, which the
    // shadowing test relies on.
    Shader& AddShader(const char* name, int hideFlags = 0)
    {
        auto* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetHideFlags(hideFlags);
        Own(*shader);
        m_Mapper->AddShader(shader, name);
        return *shader;
    }

    static ScriptingObjectPtr Find(const char* name)
    {
        // A null name is passed on as a null script string, not as an empty one, so the native's
        // own null handling is reached.
        return Shader_CUSTOM_Find(name != nullptr ? covane::StringNew(name) : nullptr);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the map is there for
    // as long as the fixture's objects are.
    SlotManager<ScriptMapper> m_Mapper{kScriptMapper};
};
}

TEST_F(ShaderBindingsTests, FindAnswersThePackedShaderOrTheCurrentNameOfAnOldOne)
{
    Shader& packed = AddShader("Kemra/Packed");
    Shader& diffuse = AddShader("Legacy Shaders/Diffuse");
    EXPECT_EQ(ScriptingObjectFromNative(&packed), Find("Kemra/Packed"));
    // Both the old name with a leading space and the bare old name lead to the shader now entered
    // as "Legacy Shaders/Diffuse".
    EXPECT_EQ(ScriptingObjectFromNative(&diffuse), Find(" Diffuse"));
    EXPECT_EQ(ScriptingObjectFromNative(&diffuse), Find("Diffuse"));
    // An unknown name and a null name both answer null.
    EXPECT_EQ(nullptr, Find("Kemra/Unknown"));
    EXPECT_EQ(nullptr, Find(nullptr));
}

TEST_F(ShaderBindingsTests, AHiddenLaterShaderOfANameDoesNotShadowTheFirst)
{
    // The map keeps shaders in instance-ID order; run-time IDs count down.
    Shader& a = AddShader("Kemra/Twice");
    Shader& b = AddShader("Kemra/Twice");
    // Order is decided by instance ID, not by creation. With IDs of -10 for a and -12 for b, b is
    // the earlier one although it was made second.
    Shader& earlier = a.GetInstanceID() < b.GetInstanceID() ? a : b;
    Shader& later = &earlier == &a ? b : a;
    // The flags change after the shader was entered, so the lookup has to go by the flags of the
    // moment.
    later.SetHideFlags(ScriptMapper::kHiddenShaderFlags);
    EXPECT_EQ(ScriptingObjectFromNative(&earlier), Find("Kemra/Twice"));
    // Hide flags with only some of those bits do not hold a later shader back.
    later.SetHideFlags(ScriptMapper::kHiddenShaderFlags & ~1);
    // Without the full set of flags the later shader wins over the earlier one of the same name.
    EXPECT_EQ(ScriptingObjectFromNative(&later), Find("Kemra/Twice"));
    // A destroyed shader is skipped.
    DestroyObjectImmediate(&later, true);
    // The reference named later is dangling from here on; only the earlier shader may still be
    // used.
    EXPECT_EQ(ScriptingObjectFromNative(&earlier), Find("Kemra/Twice"));
}

TEST_F(ShaderBindingsTests, AShaderKeepsItsFirstName)
{
    Shader& shader = AddShader("Kemra/First");
    // Entering a known shader again neither renames it nor adds a second name for it.
    m_Mapper->AddShader(&shader, "Kemra/Second");
    EXPECT_EQ(ScriptingObjectFromNative(&shader), Find("Kemra/First"));
    EXPECT_EQ(nullptr, Find("Kemra/Second"));
}

TEST_F(ShaderBindingsTests, PropertyIDsAreInternedAndNullIsMinusOne)
{
    const int32_t id = Shader_CUSTOM_PropertyToID(covane::StringNew("_KemraBindingsColor"));
    // A new string object with the same text gives the same ID, so interning goes by content and
    // not by object.
    EXPECT_EQ(id, Shader_CUSTOM_PropertyToID(covane::StringNew("_KemraBindingsColor")));
    EXPECT_NE(id, Shader_CUSTOM_PropertyToID(covane::StringNew("_KemraBindingsOther")));
    EXPECT_EQ(-1, Shader_CUSTOM_PropertyToID(nullptr));
}

TEST_F(ShaderBindingsTests, SupportAndTheLevelOfDetailLimitAreTheShaderSystems)
{
    Shader& shader = AddShader("Kemra/Support");
    // Compared with the shader's own answer instead of a fixed true, so the result does not depend
    // on what the device supports.
    EXPECT_EQ(shader.IsSupported(), Shader_Get_Custom_PropIsSupported(ScriptingObjectFromNative(&shader)));
    // A null shader object raises a script exception, which RaisedBy catches and reports by class
    // name.
    const Raised raised = RaisedBy([] { Shader_Get_Custom_PropIsSupported(nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    // The limit is global and would carry over into other tests, so it is saved here and put back
    // at the end. The check between uses EXPECT, which lets the restoring line run even when it
    // fails.
    const int before = Shader::GetGlobalMaximumLOD();
    Shader_Set_Custom_PropGlobalMaximumLOD(200);
    EXPECT_EQ(200, Shader::GetGlobalMaximumLOD());
    Shader::SetGlobalMaximumLOD(before);
}
