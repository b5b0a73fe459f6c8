/*
 * Drives the particle system's script bindings against a real component, partly through registered
 * internal-call names and partly by calling the generated functions directly. For each test the
 * fixture builds the game object while the world is stopped, then sets it playing and fills a
 * wrapper by hand with the component's instance ID and address. The tests pass that wrapper in as
 * a script would and read the results back from the native system.
 */
#include <gtest/gtest.h>

#include "MonoTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/Support/RaisedScriptException.h"
#include "artifacts/generated/common/runtime/KemraEngineParticleSystemBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
class ParticleSystemBindingsTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        SetWorldPlaying(false);
        gameObject = CreateGameObject("Particles", "Transform", "ParticleSystem");
        SetWorldPlaying(true);
        system = gameObject->QueryComponent<ParticleSystem>();
        wrapper.instanceID = system->GetInstanceID();
        wrapper.cachedPtr = system;
    }
    void TearDown() override
    {
        // The last test destroys the object itself and clears this pointer; without the check it
        // would be destroyed twice.
        if (gameObject != nullptr)
            DestroyObjectImmediate(gameObject, false);
        SetWorldPlaying(false);
        ScriptingFixture::TearDown();
    }

    Kemra::GameObject* gameObject = nullptr;
    ParticleSystem* system = nullptr;
    // The wrapper as the script side holds it; the class has no script class yet.
    ScriptingEngineObject wrapper{};
};
}

TEST_F(ParticleSystemBindingsTests, TheFourRowsResolveToTheirNatives)
{
    RegisterAllInternalCalls();
    InternalCallSlot<void(ScriptingObjectPtr)> play;
    InternalCallSlot<void(ScriptingObjectPtr)> stop;
    InternalCallSlot<void(ScriptingObjectPtr, int32_t)> emit;
    play.Get("KemraEngine.ParticleSystem::Internal_Play(KemraEngine.ParticleSystem)")(&wrapper);
    EXPECT_TRUE(system->GetState().playing);
    EXPECT_GE(system->GetUpdateIndex(), 0);
    stop.Get("KemraEngine.ParticleSystem::Internal_Stop(KemraEngine.ParticleSystem)")(&wrapper);
    EXPECT_TRUE(system->GetState().stopEmitting);
    // Emitting by count works even though the stop above has set stopEmitting. The exact total of
    // 4 also shows that play and stop left no particles of their own.
    emit.Get("KemraEngine.ParticleSystem::INTERNAL_CALL_Emit(KemraEngine.ParticleSystem,System.Int32)")(&wrapper, 4);
    EXPECT_EQ(4u, system->GetParticleCount());
}

TEST_F(ParticleSystemBindingsTests, TheStartColourSetsTheMaximumColourOnly)
{
    MinMaxGradient& color = system->GetInitialModule().GetColor();
    color.minMaxState = kMMGTwoColors;
    color.minColor = ColorRGBA32(1, 2, 3, 4);
    // Channels are clamped and rounded to bytes: 0.5 * 255 = 127.5 becomes 128, and the alpha of
    // 2.0 becomes 255.
    ColorRGBAf red(1.0f, 0.0f, 0.5f, 2.0f);
    ParticleSystem_CUSTOM_INTERNAL_set_startColor(&wrapper, &red);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), color.maxColor);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), color.minColor);
    EXPECT_EQ(kMMGTwoColors, color.GetState());
}

TEST_F(ParticleSystemBindingsTests, ANullOrDestroyedSystemRaisesTheNullReferenceError)
{
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { ParticleSystem_CUSTOM_Internal_Play(nullptr); }).className);
    DestroyObjectImmediate(gameObject, false);
    gameObject = nullptr;
    // The wrapper was filled by hand, so the test clears its pointer too; otherwise it would keep
    // the address of the destroyed component.
    wrapper.cachedPtr = nullptr;
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { ParticleSystem_CUSTOM_INTERNAL_CALL_Emit(&wrapper, 3); }).className);
    ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([&] { ParticleSystem_CUSTOM_INTERNAL_set_startColor(&wrapper, &white); }).className);
}
