/*
 * Looks up the script classes physics needs and turns collision records into script Collision
 * objects. GetPhysicsScriptClasses fills one shared set on first use, works out the field offsets
 * and registers a look-up and release pair, so that the set can be dropped and built again.
 * ConvertCollisionToScript then writes straight into object memory at those offsets, which is why
 * it gives up unless the set is marked complete.
 */
#include "Runtime/Physics/PhysicsScriptClasses.h"

#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Physics/PhysicsScriptingHooks.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
const char* const kAssembly = "KemraEngine.dll";
const char* const kNamespace = "KemraEngine";

PhysicsScriptClasses* s_Classes = nullptr;

ScriptingClassPtr Find(const char* name, bool logged)
{
    const PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    // Without scripting installed the result is null, which makes FieldOffset fail and so keeps
    // the set from being complete.
    return hooks.findClass != nullptr ? hooks.findClass(kAssembly, kNamespace, name, logged) : nullptr;
}

bool FieldOffset(ScriptingClassPtr klass, const char* name, size_t& offset)
{
    const covane::Field* field = klass != nullptr ? covane::ClassGetFieldByName(klass, name) : nullptr;
    if (field == nullptr)
        return false;
    offset = field->offset;
    return true;
}

void ReleasePhysicsScriptClasses()
{
    if (s_Classes == nullptr)
        return;
    KEMRA_DELETE(s_Classes, kMemScriptManager);
    // A cleared pointer makes the next GetPhysicsScriptClasses call look everything up again.
    s_Classes = nullptr;
}

void LookUpPhysicsScriptClasses()
{
    GetPhysicsScriptClasses();
}

void FillOffsets(PhysicsScriptClasses& classes)
{
    // Stops at the first field not found. Offsets stored before that stay, but complete remains
    // false and the conversion does not use them.
    bool found = FieldOffset(classes.collision, "m_Impulse", classes.impulseOffset) &&
        FieldOffset(classes.collision, "m_RelativeVelocity", classes.relativeVelocityOffset) &&
        FieldOffset(classes.collision, "m_Rigidbody", classes.rigidbodyOffset) &&
        FieldOffset(classes.collision, "m_Collider", classes.colliderOffset) &&
        FieldOffset(classes.collision, "m_Contacts", classes.contactsOffset) &&
        FieldOffset(classes.contactPoint, "m_Point", classes.pointOffset) &&
        FieldOffset(classes.contactPoint, "m_Normal", classes.normalOffset) &&
        FieldOffset(classes.contactPoint, "m_ThisColliderInstanceID", classes.thisColliderOffset) &&
        FieldOffset(classes.contactPoint, "m_OtherColliderInstanceID", classes.otherColliderOffset);
    if (!found)
        return;
    // Array elements hold the value without the object header.
    classes.pointOffset -= covane::kObjectHeaderSize;
    // With a 16-byte header, for example, a field at offset 28 of the boxed object lies at 12 in
    // an array element.
    classes.normalOffset -= covane::kObjectHeaderSize;
    classes.thisColliderOffset -= covane::kObjectHeaderSize;
    classes.otherColliderOffset -= covane::kObjectHeaderSize;
    classes.contactPointSize = covane::ClassGetValueSize(classes.contactPoint);
    // The conversion ends each element with the 4-byte other-collider ID. With that field at
    // offset 28, an element must span at least 32 bytes.
    classes.complete = classes.contactPointSize >= classes.otherColliderOffset + sizeof(int32_t);
}

void Store(char* base, size_t offset, const void* value, size_t size)
{
    std::memcpy(base + offset, value, size);
}

int32_t InstanceIDOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}
}

const PhysicsScriptClasses& GetPhysicsScriptClasses()
{
    // A set with missing classes is cached too, and is not looked up again until it has been
    // released.
    if (s_Classes != nullptr)
        return *s_Classes;
    s_Classes = KEMRA_NEW(PhysicsScriptClasses, kMemScriptManager)();
    s_Classes->clothSphereColliderPair = Find("ClothSphereColliderPair", false);
    s_Classes->collision = Find("Collision", true);
    s_Classes->contactPoint = Find("ContactPoint", false);
    s_Classes->controllerColliderHit = Find("ControllerColliderHit", true);
    s_Classes->raycastHit = Find("RaycastHit", false);
    FillOffsets(*s_Classes);
    // s_Classes is already set here, so a look-up callback run during registration returns the
    // filled set instead of starting a second one.
    if (GetPhysicsScriptingHooks().registerLookups != nullptr)
        GetPhysicsScriptingHooks().registerLookups(&LookUpPhysicsScriptClasses, &ReleasePhysicsScriptClasses);
    return *s_Classes;
}

ScriptingObjectPtr ConvertCollisionToScript(const CollisionRecord& record)
{
    const PhysicsScriptClasses& classes = GetPhysicsScriptClasses();
    const PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    if (!classes.complete || hooks.scriptObjectOf == nullptr)
        return nullptr;
    // self is the side that receives the object. If side 0 moves at 5 and side 1 at 2 along an
    // axis, the record holds 3: side 0 is given -3 and side 1 is given 3, in both cases the
    // other's velocity minus its own.
    const int self = record.reversed == 1 ? 1 : 0;
    const int other = 1 - self;
    covane::Object* object = covane::NewObject(classes.collision);
    if (object == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(object);
    // The record's relative velocity is side 0's minus side 1's.
    const Vector3f relative = self == 1 ? record.relativeVelocity : -record.relativeVelocity;
    Store(base, classes.impulseOffset, &record.impulse, sizeof(Vector3f));
    Store(base, classes.relativeVelocityOffset, &relative, sizeof(Vector3f));
    ScriptingObjectPtr body = hooks.scriptObjectOf(record.bodies[other]);
    ScriptingObjectPtr collider = hooks.scriptObjectOf(record.colliders[other]);
    Store(base, classes.rigidbodyOffset, &body, sizeof(body));
    Store(base, classes.colliderOffset, &collider, sizeof(collider));

    covane::Array* contacts = covane::ArrayNew(classes.contactPoint, record.contactCount);
    // The object is still returned, with its contacts field left unwritten.
    if (contacts == nullptr)
        return reinterpret_cast<ScriptingObjectPtr>(object);
    size_t index = 0;
    // The walk ends at the list's root, and the count bounds it too, so a list longer than
    // contactCount cannot write past the array.
    for (ListNode<ContactNode>* node = const_cast<List<ContactNode>&>(record.contacts).front();
         node != nullptr && node != &const_cast<List<ContactNode>&>(record.contacts).root() && index < (size_t)record.contactCount;
         node = node->GetNext(), ++index)
    {
        const ContactNode& contact = *node->GetData();
        char* element = covane::ArrayElementAddress(contacts, index, classes.contactPointSize);
        // The stored normal is used as it is for side 0 and turned round for side 1.
        const Vector3f normal = self == 1 ? -contact.normal : contact.normal;
        const int32_t thisID = InstanceIDOf(contact.colliders[self]);
        const int32_t otherID = InstanceIDOf(contact.colliders[other]);
        Store(element, classes.pointOffset, &contact.point, sizeof(Vector3f));
        Store(element, classes.normalOffset, &normal, sizeof(Vector3f));
        Store(element, classes.thisColliderOffset, &thisID, sizeof(thisID));
        Store(element, classes.otherColliderOffset, &otherID, sizeof(otherID));
    }
    Store(base, classes.contactsOffset, &contacts, sizeof(contacts));
    return reinterpret_cast<ScriptingObjectPtr>(object);
}
