#include "Runtime/Serialize/AwakeFromLoadIntegration.h"

#include "Runtime/Objects/Object.h"

void IntegrateWithAwakeQueue(std::vector<Object*>& objects)
{
    // Every object is in the map before the first one wakes: awakening may
    // dereference the others.
    Object::LockRegistry();
    for (Object* object : objects)
        Object::SetClassIDAndRegister(object);
    Object::UnlockRegistry();
    for (Object* object : objects)
        object->AwakeFromLoad(kDidLoadFromDisk);
}
