/*
 * Fetches a picture in a coroutine and puts it on the texture widget of the same object. Start
 * waits for the request, stores the texture and, if object and widget are still live, assigns it
 * to the widget's material, making one if needed. OnDestroy destroys what Start stored.
 */
#include "Game/UIKit/DownloadTexture.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UITexture.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/web/WWW.h"

covane::String* DownloadTexture::SampleURL()
{
    const std::string folder = covane::StringToUTF8(KemraEngine::Application::get_dataPath());
    return covane::StringNew(("file://" + folder + kSamplePath).c_str());
}

covane::CoroutineEnumerator* DownloadTexture::Start()
{
    static covane::Class* requestClass = covane::ClassFromFullName(KemraEngine::WWW::kScriptTypeName);
    auto* request = static_cast<KemraEngine::WWW*>(covane::NewObject(requestClass));
    request->Construct(covane::StringLength(url) > 0 ? url : SampleURL());
    co_yield request;
    texture = static_cast<KemraEngine::Texture*>(request->get_texture());
    // The object may have been destroyed during the wait, so it is checked again before its
    // components are used.
    if (Game::IsLive(this))
    {
        UITexture* widget = GetComponent<UITexture>();
        if (Game::IsLive(widget))
        {
            if (!Game::IsLive(static_cast<KemraEngine::Object*>(widget->get_material())))
            {
                // Only a material made here is kept in the field, so OnDestroy leaves alone one
                // that the widget already had.
                material = KemraEngine::Material::New(KemraEngine::Shader::Find(covane::StringNew(kShaderName)));
                widget->set_material(material.Get());
            }
            static_cast<KemraEngine::Material*>(widget->get_material())->set_mainTexture(texture.Get());
            // Has to follow the texture assignment, because the size comes from the picture.
            widget->MakePixelPerfect();
        }
    }
    request->Dispose();
}

void DownloadTexture::OnDestroy()
{
    if (Game::IsLive(texture))
        KemraEngine::Object::DestroyNow(texture.Get());
    if (Game::IsLive(material))
        KemraEngine::Object::DestroyNow(material.Get());
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(DownloadTexture, url, kFieldPublic),
    COVANE_FIELD(DownloadTexture, material, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(DownloadTexture, texture, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(DownloadTexture, Start, kMethodPrivate),
    COVANE_METHOD(DownloadTexture, OnDestroy, kMethodPrivate),
};
KEMRA_GAME_CLASS(DownloadTextureClass, With(Game::DeclareGameClass("DownloadTexture", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DownloadTexture)), kFields, kMethods))
}
