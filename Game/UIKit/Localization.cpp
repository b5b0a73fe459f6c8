#include "Game/UIKit/Localization.h"

#include "ScriptAPI/core/GameObject.h"

Localization* Localization::s_Instance = nullptr;

namespace
{
covane::Class* TextMapClass()
{
    static covane::Class* klass =
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<System.String,System.String>");
    return klass;
}

// Index of `key` among the map's keys, or -1.
int32_t FindText(covane::DictionaryObject* map, covane::String* key)
{
    for (int32_t i = 0; map != nullptr && i < map->_count; ++i)
        if (covane::StringEquals(static_cast<covane::String*>(covane::ArrayGetObject(map->_keys, static_cast<size_t>(i))), key))
            return i;
    return -1;
}
}

void Localization::Construct()
{
    texts = static_cast<covane::DictionaryObject*>(covane::NewObject(TextMapClass()));
}

void Localization::Awake()
{
    s_Instance = this;
}

Localization* Localization::get_Instance()
{
    if (KemraEngine::Object::op_Implicit(s_Instance))
        return s_Instance;
    KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(kObjectName));
    KemraEngine::Object::DontDestroyOnLoad(holder);
    // Awake of the added component sets the instance.
    Localization* made = KemraEngine::ScriptCast<Localization>(
        holder->AddComponent(KemraEngine::TypeOf<Localization>()));
    s_Instance = made;
    return made;
}

covane::String* Localization::Get(covane::String* key)
{
    const int32_t index = FindText(texts, key);
    return index >= 0 ? static_cast<covane::String*>(covane::ArrayGetObject(texts->_values, static_cast<size_t>(index)))
                      : key;
}

void Localization::Set(covane::String* key, covane::String* text)
{
    const int32_t index = FindText(texts, key);
    if (index >= 0)
    {
        covane::ArraySetObject(texts->_values, static_cast<size_t>(index), text);
        return;
    }
    covane::DictionaryAdd(texts, &key, &text);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(Localization, texts, "System.Collections.Generic.Dictionary`2<System.String,System.String>",
        kFieldPrivate),
    COVANE_STATIC_FIELD(Localization, s_Instance, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Localization::Construct, kMethodPublic),
    COVANE_METHOD(Localization, Awake, kMethodPrivate),
    COVANE_METHOD(Localization, get_Instance, kMethodPublic),
    COVANE_METHOD(Localization, Get, kMethodPublic),
    COVANE_METHOD(Localization, Set, kMethodPublic),
};
KEMRA_GAME_CLASS(LocalizationClass, With(Game::DeclareGameClass("Localization", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Localization)), kFields, kMethods))
}
