/*
 * Checks which texture the splash screen picks for each device generation number, and that numbers
 * past the table or an emptied field give null, leaving the fallback to the caller.
 */
#include <gtest/gtest.h>

#include "Game/Screens/SplashTexture.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/Game/Services/ServicesFixture.h"

namespace services
{
namespace
{
class SplashTextureTests : public ServicesTest
{
};

TEST_F(SplashTextureTests, EveryGenerationPicksItsRowAndTheOthersNone)
{
    auto* splash = AddComponent<SplashTexture>("Splash", SplashTexture::kScriptTypeName, false);
    KemraEngine::Texture2D* textures[6];
    for (auto*& texture : textures)
        texture = KemraEngine::Texture2D::New(1, 1);
    splash->splashTexture1 = textures[0];
    splash->splashTexture2 = textures[1];
    splash->splashTexture3 = textures[2];
    splash->splashTexture4 = textures[3];
    splash->splashTexture5 = textures[4];
    splash->fallbackTexture = textures[5];
    // Indexed by generation, each value is an index into textures, with -1 for null. Generation 7
    // gives 3, which is splashTexture4, and generation 12 gives 4, splashTexture5. Index 5, the
    // fallback, does not occur because the lookup does not return it.
    const int picked[17] = {-1, 0, 0, 0, 0, 0, 0, 3, 1, 1, 3, 1, 4, 2, 2, 4, 4};
    for (int32_t generation = 0; generation <= 16; ++generation)
        EXPECT_EQ(picked[generation] < 0 ? nullptr : textures[picked[generation]], splash->TextureForGeneration(generation))
            << generation;
    for (int32_t generation : {17, 20, 27, 10001})
        EXPECT_EQ(nullptr, splash->TextureForGeneration(generation)) << generation;
    splash->splashTexture4 = nullptr;
    EXPECT_EQ(nullptr, splash->TextureForGeneration(7)) << "an empty field: the start takes the fallback";
    // Destroyed last, since the fields of splash refer to them during the lookups.
    for (auto* texture : textures)
        KemraEngine::Object::DestroyImmediateNow(texture);
}
}
}
