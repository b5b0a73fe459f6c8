/*
 * Keeps one hidden dialog object in step with the pending-request flag: each call finds the object
 * by its recorded ID, makes it when a request waits and none exists, or destroys it when nothing
 * waits.
 */
#include "Runtime/IMGUI/UserAuthorizationDialog.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
// Kept out of the scene's listing, as every hidden helper object.
constexpr int kHideInHierarchy = 1;

Kemra::GameObject* DialogObject(const UserAuthorizationDialogRecord& record)
{
    // ID 0 means no dialog. An ID that no longer resolves, or that resolves to an object of
    // another class, counts as no dialog too.
    Object* object = record.dialogInstanceID != 0 ? Object::IDToPointer(record.dialogInstanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(Kemra::GameObject::kClassID)
        ? static_cast<Kemra::GameObject*>(object)
        : nullptr;
}
}

UserAuthorizationDialogRecord& GetUserAuthorizationDialogRecord()
{
    static UserAuthorizationDialogRecord s_Record;
    return s_Record;
}

Object* UpdateUserAuthorizationDialog()
{
    UserAuthorizationDialogRecord& record = GetUserAuthorizationDialogRecord();
    Kemra::GameObject* dialog = DialogObject(record);
    if (record.pendingRequest == 0)
    {
        if (dialog != nullptr)
            DestroyObjectImmediate(dialog, false);
        record.dialogInstanceID = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObjectWithHideFlags("", 1, kHideInHierarchy, "Transform", "UserAuthorizationDialog");
        // After a failed creation the ID stays 0, so the next call tries again.
        record.dialogInstanceID = dialog != nullptr ? dialog->GetInstanceID() : 0;
    }
    return dialog != nullptr ? dialog->QueryComponentByType(kMonoBehaviourClassID) : nullptr;
}
