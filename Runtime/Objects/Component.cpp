#include "Runtime/Objects/Component.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace Kemra
{
Component::Component(MemoryLabel label) : EditorExtension(label), m_GameObject(nullptr) {}

Component::~Component()
{
    m_GameObject = ResolvedPPtr<GameObject>(nullptr);
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject.GetInstanceID();
}

void Component::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A damaged file can name a game object that does not list this
    // component. Destroying that game object would not destroy the component,
    // and the address kept here would dangle; it is let go instead (a game
    // object that lists the component fixes a missing link on its own load).
    GameObject* gameObject = m_GameObject.Get();
    if (mode != kDidLoadFromDisk || gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
        return;
    LogString(FormatString("Component (%s) is not listed by its GameObject. Removing the reference!", GetClassName()).c_str(),
        0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    m_GameObject = ResolvedPPtr<GameObject>(nullptr);
}

void Component::CheckConsistency()
{
    GameObject* gameObject = m_GameObject.Get();
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) != -1)
        return;
    LogString(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName())
                  .c_str(),
        0, __FILE__, __LINE__, kLogModeError, gameObject->GetInstanceID());
    gameObject->AddComponentAndAwake(this);
}

const char* Component::GetName() const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr ? gameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SetName(name);
}

bool Component::IsActive() const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SendMessage(message, data);
}
IMPLEMENT_OBJECT_SERIALIZE(Component)
}
