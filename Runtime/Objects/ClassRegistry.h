#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

class Object;
enum ObjectCreationMode : int;

// One record per registered class, owned by the registry until shut-down.
struct ClassRTTI
{
    typedef Object* FactoryFunction(MemoryLabel label, ObjectCreationMode mode);

    ClassRTTI* base;
    FactoryFunction* factory;
    int32_t classID;
    // Borrowed: a constant string, never copied.
    const char* className;
    int32_t size;
    bool isAbstract;
};

typedef void (*ClassCallback)();

// Class IDs are the file format's numbers and must be below this.
constexpr int kMaxClassCount = 327;

// Abstract classes register this factory.
Object* ProduceNothing(MemoryLabel label, ObjectCreationMode mode);

// Start-up, on the main thread, in this order. RegisterClassCallbacks stores
// the four callbacks of a class (logging a duplicate ID; the later set wins);
// IDs outside [0, 327) are refused with a logged error.
void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
    ClassCallback postInitialize, ClassCallback cleanup);
// Runs the register callbacks in ascending ID order and builds the derivation matrix.
void InitializeAllClasses();
void CallClassInitializeCallbacks();
void CallClassPostInitializeCallbacks();
// Runs the cleanups in ascending ID order and frees the callback table.
void CallClassCleanupCallbacks();
// Installed callbacks (tests, and a later issue's swap checks).
int GetRegisteredClassCallbackCount();
bool GetClassCallbacks(int classID, ClassCallback& registerClass, ClassCallback& initialize,
    ClassCallback& postInitialize, ClassCallback& cleanup);

// Called by register callbacks. The first record of an ID wins; IDs outside
// [0, 327) are refused with a logged error.
void RegisterClass(int classID, int baseClassID, const char* name, int size, ClassRTTI::FactoryFunction* factory,
    bool isAbstract);
// Null for anything not registered, any ID.
ClassRTTI* ClassIDToRTTI(int classID);
// The derivation matrix's words: all zero until InitializeAllClasses.
extern const uint32_t* g_DerivationMatrixWords;

// One bit test; false for IDs outside [0, 327) (file class IDs reach it
// unchecked). Read-only after start-up, so it takes no lock.
inline bool IsDerivedFrom(int derivedClassID, int baseClassID)
{
    if ((unsigned)derivedClassID >= (unsigned)kMaxClassCount || (unsigned)baseClassID >= (unsigned)kMaxClassCount)
        return false;
    size_t bit = (size_t)baseClassID + (size_t)derivedClassID * kMaxClassCount;
    return (g_DerivationMatrixWords[bit >> 5] >> (bit & 31)) & 1;
}
// Classes in the registry.
int GetRegisteredClassCount();
// Bits set in the derivation matrix.
int CountDerivationMatrixBits();
