/*
 * Exercises the script-facing natives of the old particle components and of the fog settings
 * against real engine objects. The fixture creates a game object with an emitter and an animator
 * and points two hand-filled wrappers at them; the tests pass those wrappers to the natives and
 * check the result on the components. The fog test instead swaps the render settings manager in
 * the context and puts the former one back at the end.
 */
#include <gtest/gtest.h>

#include "MonoTestSupport.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEngineLegacyParticlesBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRenderSettingsBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Owns the game object; the emitter and animator pointers are borrowed from it and dangle once it
// is destroyed.
class LegacyParticleBindingsTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the game object lives entirely
        // within its lifetime.
        ScriptingFixture::SetUp();
        gameObject = CreateGameObject("Legacy", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator");
        emitter = gameObject->QueryComponent<EllipsoidParticleEmitter>();
        animator = gameObject->QueryComponent<ParticleAnimator>();
        // Fills the wrappers by hand, with both the instance ID and the native pointer, so that no
        // managed object has to be created.
        emitterWrapper.instanceID = emitter->GetInstanceID();
        emitterWrapper.cachedPtr = emitter;
        animatorWrapper.instanceID = animator->GetInstanceID();
        animatorWrapper.cachedPtr = animator;
    }
    void TearDown() override
    {
        // A test that destroys the game object itself must set this pointer to null, or it would
        // be destroyed a second time here.
        if (gameObject != nullptr)
            DestroyObjectImmediate(gameObject, false);
        ScriptingFixture::TearDown();
    }

    Kemra::GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ScriptingEngineObject emitterWrapper{};
    ScriptingEngineObject animatorWrapper{};
};
}

TEST_F(LegacyParticleBindingsTests, TheSevenRowsReachTheEmitterAndTheAnimator)
{
    // The slots below find their natives by signature text, so the registration has to come before
    // the first Get.
    RegisterAllInternalCalls();
    InternalCallSlot<void(ScriptingObjectPtr, bool)> setEmit;
    InternalCallSlot<void(ScriptingObjectPtr, int32_t)> emit2;
    InternalCallSlot<int32_t(ScriptingObjectPtr)> count;
    // The text spells out the declaring type, the method and the full parameter types. The slot's
    // C++ signature must agree with it, since the call goes through that type.
    setEmit.Get("KemraEngine.ParticleEmitter::set_emit(KemraEngine.ParticleEmitter,System.Boolean)")(&emitterWrapper, false);
    EXPECT_FALSE(emitter->IsEmitting());
    // Emission was switched off just above, yet an explicit Emit2 of 3 still yields a count of 3.
    emit2.Get("KemraEngine.ParticleEmitter::Emit2(KemraEngine.ParticleEmitter,System.Int32)")(&emitterWrapper, 3);
    EXPECT_EQ(3, count.Get("KemraEngine.ParticleEmitter::get_particleCount(KemraEngine.ParticleEmitter)")(&emitterWrapper));
    // Writes the fields directly, with different values, so that a getter reading the wrong one of
    // the two would fail.
    emitter->m_MinEmission = 2.0f;
    emitter->m_MaxEmission = 7.0f;
    EXPECT_EQ(2.0f, ParticleEmitter_Get_Custom_PropMinEmission(&emitterWrapper));
    EXPECT_EQ(7.0f, ParticleEmitter_Get_Custom_PropMaxEmission(&emitterWrapper));
    ParticleEmitter_Set_Custom_PropEnabled(&emitterWrapper, false);
    EXPECT_FALSE(emitter->GetEnabled());
    // The script side sees a bool but the animator keeps a state: true becomes kAutodestructArmed
    // and false becomes kAutodestructOff.
    ParticleAnimator_Set_Custom_PropAutodestruct(&animatorWrapper, true);
    EXPECT_EQ(ParticleAnimator::kAutodestructArmed, animator->GetAutodestructState());
    ParticleAnimator_Set_Custom_PropAutodestruct(&animatorWrapper, false);
    EXPECT_EQ(ParticleAnimator::kAutodestructOff, animator->GetAutodestructState());
}

TEST_F(LegacyParticleBindingsTests, ANullOrDestroyedComponentRaisesTheNullReferenceError)
{
    // A null wrapper is the first case; the later calls use wrappers that exist but have lost
    // their native object.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { ParticleEmitter_CUSTOM_Emit2(nullptr, 1); }).className);
    DestroyObjectImmediate(gameObject, false);
    gameObject = nullptr;
    // Clearing the cached pointers by hand puts the wrappers in the destroyed state. The instance
    // IDs stay set, so the error must arise although the wrapper itself is not null.
    emitterWrapper.cachedPtr = nullptr;
    animatorWrapper.cachedPtr = nullptr;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { ParticleEmitter_Get_Custom_PropParticleCount(&emitterWrapper); }).className);
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { ParticleAnimator_Set_Custom_PropAutodestruct(&animatorWrapper, true); }).className);
}

TEST_F(LegacyParticleBindingsTests, TheFogNativesSetTheActiveSettingsUnclamped)
{
    // Keeps the current settings so that they can be put back. The checks below are EXPECT, which
    // carry on after a failure, so the restore is still reached.
    Object* saved = GetManagerFromContext(kRenderSettings);
    SetManagerInContext(kRenderSettings, nullptr);
    // Without a scene: the defaults, and setting does nothing.
    EXPECT_EQ(0.01f, RenderSettings_Get_Custom_PropFogDensity());
    RenderSettings_Set_Custom_PropFogDensity(4.0f);
    EXPECT_EQ(0.01f, RenderSettings_Get_Custom_PropFogDensity());

    RenderSettings* settings = static_cast<RenderSettings*>(
        CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kRenderSettings, settings);
    RenderSettings_Set_Custom_PropFogDensity(4.0f);
    // The start distance of 9 lies beyond the end distance of 3, and the density is 4. All three
    // must read back unchanged, which shows that the natives neither clamp nor reorder them.
    RenderSettings_Set_Custom_PropFogStartDistance(9.0f);
    RenderSettings_Set_Custom_PropFogEndDistance(3.0f);
    // Colours cross the binding by pointer, in both directions. The alpha of 0.5 makes a lost
    // fourth channel visible.
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
    RenderSettings_CUSTOM_INTERNAL_set_fogColor(&red);
    EXPECT_EQ(4.0f, RenderSettings_Get_Custom_PropFogDensity());
    EXPECT_EQ(9.0f, RenderSettings_Get_Custom_PropFogStartDistance());
    EXPECT_EQ(3.0f, RenderSettings_Get_Custom_PropFogEndDistance());
    ColorRGBAf read;
    RenderSettings_CUSTOM_INTERNAL_get_fogColor(&read);
    EXPECT_TRUE(red == read);
    // The context gets its former manager back before the delete, so it never holds a pointer to
    // freed settings.
    SetManagerInContext(kRenderSettings, saved);
    DeleteObject(settings);
}
