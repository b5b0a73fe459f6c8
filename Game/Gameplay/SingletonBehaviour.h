#pragma once

#include <string>

#include "Game/GameAssembly.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

namespace singleton
{
// The texts every closed type shares.
constexpr const char* kDefaultNameSuffix = " (Singleton)";
constexpr const char* kDuplicatePrefix = "A second ";
constexpr const char* kDuplicateSuffix = " was set up; it runs without being the instance";
constexpr const char* kMissingPrefix = "No ";
constexpr const char* kMissingSuffix = " instance could be made";
void LogError(const char* prefix, const char* typeName, const char* suffix);
}

// A script component of which one instance per component type T is the
// instance: found through Instance, made on a new object when none lives.
// Each closed type is a script class of its own, "SingletonBehaviour`1<T>",
// with its own static; KEMRA_SINGLETON_CLASS registers it. A derived
// component's constructor calls Construct, as every game class calls its base's.
template<class T>
struct SingletonBehaviour : KemraEngine::MonoBehaviour
{
    bool registerAsInstance;

    static T* instance;

    void Construct() { registerAsInstance = true; }

    static covane::String* GetDefaultName()
    {
        return covane::StringNew((std::string(T::kScriptTypeName) + singleton::kDefaultNameSuffix).c_str());
    }
    // A new game object with a T on it; adding it makes it the instance.
    static T* Create() { return KemraEngine::GameObject::New(GetDefaultName())->template AddComponent<T>(); }
    static bool HasInstance() { return Game::IsLive(instance); }
    static T* Instance()
    {
        if (!HasInstance())
            Create();
        if (HasInstance())
            return instance;
        singleton::LogError(singleton::kMissingPrefix, T::kScriptTypeName, singleton::kMissingSuffix);
        return nullptr;
    }

    // Set-up: the first registering component becomes the instance; a later
    // one is told to be a duplicate and still runs its initialisation.
    void Awake()
    {
        if (HasInstance())
        {
            if (!registerAsInstance)
                return;
            singleton::LogError(singleton::kDuplicatePrefix, T::kScriptTypeName, singleton::kDuplicateSuffix);
            registerAsInstance = false;
        }
        else if (registerAsInstance)
        {
            instance = static_cast<T*>(this);
        }
        CallInitialize();
    }

    // The two hooks derived components override; Initialize runs last in set-up.
    void Prepare() {}
    void Initialize() {}
    void CallInitialize()
    {
        const covane::Method* declared =
            covane::ClassGetMethod(covane::ClassFromFullName(T::kScriptTypeName), "Initialize", 0);
        Game::CallVirtual(this, declared, nullptr);
    }
};

template<class T>
T* SingletonBehaviour<T>::instance = nullptr;

// The rows of a closed type's script class; `name` is its full name,
// "SingletonBehaviour`1<" followed by T's script name and ">".
#define KEMRA_SINGLETON_CLASS(id, T, name)                                                                   \
    namespace                                                                                                \
    {                                                                                                        \
    constexpr ::covane::FieldDef k##id##Fields[] = {                                                         \
        COVANE_FIELD(SingletonBehaviour<T>, registerAsInstance, ::covane::kFieldPublic),                     \
        COVANE_STATIC_FIELD(SingletonBehaviour<T>, instance, ::covane::kFieldPrivate),                       \
    };                                                                                                       \
    constexpr ::covane::MethodDef k##id##Methods[] = {                                                       \
        COVANE_METHOD_NAMED(".ctor", &SingletonBehaviour<T>::Construct, ::covane::kMethodPublic),            \
        COVANE_METHOD_NAMED("Awake", &SingletonBehaviour<T>::Awake, ::covane::kMethodPrivate),               \
        COVANE_METHOD_NAMED("GetDefaultName", &SingletonBehaviour<T>::GetDefaultName,                        \
            ::covane::kMethodPublic | ::covane::kMethodStatic),                                              \
        COVANE_METHOD_NAMED("Create", &SingletonBehaviour<T>::Create,                                        \
            ::covane::kMethodPublic | ::covane::kMethodStatic),                                              \
        COVANE_METHOD_NAMED("HasInstance", &SingletonBehaviour<T>::HasInstance,                              \
            ::covane::kMethodPublic | ::covane::kMethodStatic),                                              \
        COVANE_METHOD_NAMED("get_Instance", &SingletonBehaviour<T>::Instance,                                \
            ::covane::kMethodPublic | ::covane::kMethodStatic),                                              \
        COVANE_METHOD_NAMED("Prepare", &SingletonBehaviour<T>::Prepare,                                      \
            ::covane::kMethodPublic | ::covane::kMethodVirtual),                                             \
        COVANE_METHOD_NAMED("Initialize", &SingletonBehaviour<T>::Initialize,                                \
            ::covane::kMethodPublic | ::covane::kMethodVirtual),                                             \
    };                                                                                                       \
    KEMRA_GAME_CLASS(id, ::covane::With(::Game::DeclareGameClass(name, "KemraEngine.MonoBehaviour",          \
        ::covane::kTypePublic | ::covane::kTypeSerializable, sizeof(SingletonBehaviour<T>)),                 \
        k##id##Fields, k##id##Methods))                                                                      \
    }
