/*
 * Checks whether a texture survives a collection when a static field of a script class is all that
 * refers to it. The argument of CollectUnusedAssets decides: with true the static counts, with
 * false the texture goes in spite of it. The static outlives a test, so the fixture resets it.
 */
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mono/MonoScriptingSeam.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"

// The collector with the script runtime running and the scripting seam
// installed, as scripting's start-up leaves them: what script code references
// is kept, through the runtime's walk of live objects.

namespace
{
class UnloadWithScriptsTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        InstallMonoScriptingSeam();
        SetConsolePrintHook([](int, const char*, va_list) { return 0; });
    }
    void TearDown() override
    {
        // Cleared while the script runtime is still up, and here rather than in the tests, so that
        // a failed ASSERT cannot leave the static set for the next one.
        monotests::StaticHolder::s_Held = nullptr;
        SetConsolePrintHook(nullptr);
        RemoveMonoScriptingSeam();
        ScriptingFixture::TearDown();
    }
};
}

TEST_F(UnloadWithScriptsTests, AnAssetHeldOnlyByAScriptStaticStaysUntilTheStaticLetsGo)
{
    ASSERT_NE(nullptr, GetScriptingClassForClassID(0));
    ::Object* texture = monotests::NewNative(Texture2D::kClassID);
    const int32_t id = texture->GetInstanceID();
    monotests::StaticHolder::s_Held = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(texture));
    ASSERT_NE(nullptr, monotests::StaticHolder::s_Held);

    CollectUnusedAssets(true);
    EXPECT_EQ(texture, ::Object::IDToPointer(id));
    // A second pass over the same state: surviving one collection must not use up what keeps the
    // texture.
    CollectUnusedAssets(true);
    EXPECT_EQ(texture, ::Object::IDToPointer(id));

    monotests::StaticHolder::s_Held = nullptr;
    CollectUnusedAssets(true);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
}

// Without script references the static does not count.
TEST_F(UnloadWithScriptsTests, ACollectionWithoutScriptsIgnoresTheStatic)
{
    ::Object* texture = monotests::NewNative(Texture2D::kClassID);
    const int32_t id = texture->GetInstanceID();
    monotests::StaticHolder::s_Held = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(texture));
    ASSERT_NE(nullptr, monotests::StaticHolder::s_Held);
    CollectUnusedAssets(false);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
}
