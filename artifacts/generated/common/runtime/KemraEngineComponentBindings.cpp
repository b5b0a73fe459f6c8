#include "artifacts/generated/common/runtime/KemraEngineComponentBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr());
}

ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseKemraException("The component is not attached to any game object!");
    return ScriptingObjectFromNative(gameObject->QueryTransform());
}

bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullException(self);
    return gameObject->GetTag() == StringToTagFromScript(tag);
}

bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Behaviour>(self)->GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<Behaviour>(self)->SetEnabled(value);
}

void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    EngineString text = "New Game Object";
    if (!IsNullScriptingString(name))
        ScriptingStringToUTF8(text, name);
    BindScriptObjectToNative(self, CreateGameObjectWithTransform(text.c_str()));
}

ScriptingObjectPtr GameObject_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(ScriptingObjectToNative<Kemra::GameObject>(self)->QueryTransform());
}

int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingObjectToNative<Kemra::GameObject>(self)->GetLayer());
}

void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer)
{
    // Negative layers read as large ones, which the engine refuses.
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetLayer(static_cast<uint32_t>(layer));
}

bool GameObject_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Kemra::GameObject>(self)->IsActiveInHierarchy();
}

void GameObject_Set_Custom_PropActive(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetActive(value);
}

void GameObject_CUSTOM_SetActiveRecursively(ScriptingObjectPtr self, bool state)
{
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetActiveRecursively(state);
}

ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    const EngineString& name = GetTagManager().TagToString(ScriptingObjectToNative<Kemra::GameObject>(self)->GetTag());
    if (name.empty())
        RaiseKemraException("GameObject has undefined tag!");
    return ScriptingStringNew(name.c_str());
}

void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    gameObject->SetTag(static_cast<uint16_t>(StringToTagFromScript(tag)));
}

ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr path)
{
    EngineString text;
    ScriptingStringToUTF8(text, path);
    Transform* found = FindGameObjectByPath(text.c_str());
    return found != nullptr ? ScriptingObjectFromNative(found->GetGameObjectPtr()) : nullptr;
}
