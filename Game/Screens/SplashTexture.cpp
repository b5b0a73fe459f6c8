/*
 * Picks one of five textures for the device at start and puts it on the object's GUITexture. Start
 * asks TextureForGeneration for the candidate and replaces it with the fallback when it is not
 * live.
 */
#include "Game/Screens/SplashTexture.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Device.h"
#include "ScriptAPI/gui/GUIElements.h"
#include "ScriptAPI/rendering/Textures.h"

// Null has two sources here: a generation outside 1 to 16, and a matching field that was left
// unset. Start treats both alike.
KemraEngine::Texture* SplashTexture::TextureForGeneration(int32_t generation)
{
    switch (generation)
    {
    case 7: case 10: return splashTexture4.Get();
    case 8: case 9: case 11: return splashTexture2.Get();
    case 12: case 15: case 16: return splashTexture5.Get();
    case 13: case 14: return splashTexture3.Get();
    case 1: case 2: case 3: case 4: case 5: case 6: return splashTexture1.Get();
    default: return nullptr;
    }
}

void SplashTexture::Start()
{
    auto* guiTexture = KemraEngine::ScriptCast<KemraEngine::GUITexture>(
        GetComponentOfType(KemraEngine::TypeOf<KemraEngine::GUITexture>()));
    // Tested before the device is asked, as there is nothing to draw on without the component.
    if (!Game::IsLive(guiTexture))
    {
        Game::LogDebug(kNoGuiTexture);
        return;
    }
    KemraEngine::Texture* chosen = TextureForGeneration(KemraEngine::iOS::Device::get_generation());
    // For example, generation 14 selects splashTexture3; if that field is empty, the live test
    // fails and fallbackTexture is set instead.
    guiTexture->set_texture(Game::IsLive(chosen) ? chosen : fallbackTexture.Get());
}

namespace
{
using namespace covane;

constexpr FieldDef kSplashFields[] = {
    COVANE_FIELD(SplashTexture, splashTexture1, kFieldPublic),
    COVANE_FIELD(SplashTexture, splashTexture2, kFieldPublic),
    COVANE_FIELD(SplashTexture, splashTexture3, kFieldPublic),
    COVANE_FIELD(SplashTexture, splashTexture4, kFieldPublic),
    COVANE_FIELD(SplashTexture, splashTexture5, kFieldPublic),
    COVANE_FIELD(SplashTexture, fallbackTexture, kFieldPublic),
};
constexpr MethodDef kSplashMethods[] = {
    COVANE_METHOD(SplashTexture, Start, kMethodPrivate),
    COVANE_METHOD(SplashTexture, TextureForGeneration, kMethodPublic),
};
KEMRA_GAME_CLASS(SplashTextureClass, With(Game::DeclareGameClass("SplashTexture", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SplashTexture)), kSplashFields, kSplashMethods))
}
