#pragma once

#include <cstdint>

// The engine's names for the script runtime's handles: what engine objects
// store of their script objects, and what the interfaces below the script
// bridge pass along. Nothing here calls the runtime; the calls are the script
// bridge's (Runtime/Mono/ScriptingObject.h).
namespace covane
{
struct Object;
struct Class;
struct Method;
struct Field;
struct Type;
struct Image;
struct AppDomain;
struct Thread;
struct String;
struct Array;
}
class Object;

typedef covane::Object ScriptingObject;
typedef ScriptingObject* ScriptingObjectPtr;
typedef covane::Class* ScriptingClassPtr;
typedef const covane::Field* ScriptingFieldPtr;
typedef const covane::Type* ScriptingTypePtr;
typedef covane::Image* ScriptingImagePtr;
typedef covane::AppDomain* ScriptingDomainPtr;
typedef covane::Thread* ScriptingThreadPtr;
typedef covane::String* ScriptingStringPtr;
typedef covane::Array* ScriptingArrayPtr;
typedef uint32_t ScriptingGCHandle;

// A method as the engine stores it: the runtime's method and one flag byte
// carried along unchanged. The null method is (null, 0).
struct ScriptingMethod
{
    const covane::Method* method = nullptr;
    uint8_t flags = 0;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethod& other) const { return method == other.method; }
};
