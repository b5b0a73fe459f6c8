/*
 * Holds the class table and answers which class derives from which. RegisterClassCallbacks fills a
 * table indexed by class ID; InitializeAllClasses runs the register callbacks, whose RegisterClass
 * calls store one record per class, and then flattens the base chains into a bit matrix.
 * IsDerivedFrom reads that matrix through g_DerivationMatrixWords. The initialize, post-initialize
 * and cleanup phases walk the same callback table, which is freed after the last of them.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"

namespace
{
// One bit per (derived, base) pair, rounded up to whole words: 327 * 327 = 106929 bits need 3342
// words, with 15 bits to spare.
constexpr size_t kMatrixWords = ((size_t)kMaxClassCount * kMaxClassCount + 31) / 32;
// Read before start-up and after shut-down: no class derives from any.
const uint32_t kEmptyMatrix[kMatrixWords] = {};
}

// Never null, so IsDerivedFrom can read it at any time without a check.
const uint32_t* g_DerivationMatrixWords = kEmptyMatrix;

namespace
{
struct ClassCallbacks
{
    ClassCallback registerClass;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

// Created on first use, freed by CallClassCleanupCallbacks.
dynamic_array<ClassCallbacks>* s_Callbacks = nullptr;


bool IsValidClassID(int classID)
{
    return classID >= 0 && classID < kMaxClassCount;
}

dynamic_array<ClassCallbacks>& GetCallbacks()
{
    if (s_Callbacks == nullptr)
        s_Callbacks = KEMRA_NEW(dynamic_array<ClassCallbacks>, kMemBaseObject)(kMemBaseObject);
    return *s_Callbacks;
}

// `member` selects the phase. Slots are walked by index, which is the class ID, and null callbacks
// are skipped. If the callback of ID 50 registers ID 80, the walk still reaches it; ID 20 would be
// missed.
template<class Member>
void CallEach(Member member)
{
    if (s_Callbacks == nullptr)
        return;
    // Indexed: a callback may register more entries.
    for (size_t i = 0; i < s_Callbacks->size(); ++i)
    {
        // Copied out before the call, because a registration made by the callback can grow the
        // table and move its entries.
        ClassCallback callback = (*s_Callbacks)[i].*member;
        if (callback != nullptr)
            callback();
    }
}


void SetBit(uint32_t* words, size_t bit)
{
    // The upper part of the index picks the word and the low five bits the position: bit 70 is bit
    // 6 of word 2.
    words[bit >> 5] |= 1u << (bit & 31);
}

// The walk starts at `rtti` itself, so a class counts as derived from itself. Comparing addresses
// is enough because each ID has a single record.
bool ChainContains(const ClassRTTI* rtti, const ClassRTTI* base)
{
    for (; rtti != nullptr; rtti = rtti->base)
    {
        if (rtti == base)
            return true;
    }
    return false;
}
}

Object* ProduceNothing(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initialize,
    ClassCallback postInitialize, ClassCallback cleanup)
{
    if (!IsValidClassID(classID))
    {
        LogError(FormatString("ClassID: %d is outside the registry's range of 0 to %d", classID, kMaxClassCount - 1));
        return;
    }
    dynamic_array<ClassCallbacks>& table = GetCallbacks();
    // Grows just far enough for this ID and leaves the gaps empty: registering ID 114 first gives
    // 115 entries.
    if (table.size() < (size_t)classID + 1)
        table.resize_initialized((size_t)classID + 1, ClassCallbacks{});
    // Taken after the resize, which may move the entries.
    ClassCallbacks& entry = table[classID];
    if (entry.registerClass != nullptr || entry.initialize != nullptr || entry.postInitialize != nullptr ||
        entry.cleanup != nullptr)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "ClassID: %d is already registered. ClassID's have to be unique", classID);
        LogString(buffer, 0, __FILE__, __LINE__, 0x8011);
    }
    entry = ClassCallbacks{registerClass, initialize, postInitialize, cleanup};
}

// Counts only entries with a register callback; an entry holding just the other callbacks is left
// out.
int GetRegisteredClassCallbackCount()
{
    int count = 0;
    if (s_Callbacks != nullptr)
    {
        for (const ClassCallbacks& entry : *s_Callbacks)
            count += entry.registerClass != nullptr ? 1 : 0;
    }
    return count;
}

// True means the ID lies within the table, not that it was registered: a gap gives true and four
// nulls. On false the output arguments are left untouched.
bool GetClassCallbacks(int classID, ClassCallback& registerClass, ClassCallback& initialize,
    ClassCallback& postInitialize, ClassCallback& cleanup)
{
    if (s_Callbacks == nullptr || !IsValidClassID(classID) || (size_t)classID >= s_Callbacks->size())
        return false;
    const ClassCallbacks& entry = (*s_Callbacks)[classID];
    registerClass = entry.registerClass;
    initialize = entry.initialize;
    postInitialize = entry.postInitialize;
    cleanup = entry.cleanup;
    return true;
}

void InitializeAllClasses()
{
    // Has to come first, since the matrix is built from the records these callbacks store.
    CallEach(&ClassCallbacks::registerClass);

    ObjectRegistryStorage& storage = GetObjectRegistryStorage();
    // Zeroed words: rows of unregistered classes and the bits past the end stay clear.
    storage.matrix.resize_initialized(kMatrixWords, 0u);
    storage.registered.resize_initialized((kMaxClassCount + 31) / 32, 0u);
    for (int i = 0; i < kMaxClassCount; ++i)
    {
        const ClassRTTI* derived = ClassIDToRTTI(i);
        if (derived == nullptr)
            continue;
        SetBit(storage.registered.data(), (size_t)i);
        for (int j = 0; j < kMaxClassCount; ++j)
        {
            const ClassRTTI* base = ClassIDToRTTI(j);
            // Row is the derived class, column the base, the same formula IsDerivedFrom uses; the
            // two must change together. Derived 4 with base 2 is bit 2 + 4 * 327 = 1310, which is
            // bit 30 of word 40.
            if (base != nullptr && ChainContains(derived, base))
                SetBit(storage.matrix.data(), (size_t)j + (size_t)i * kMaxClassCount);
        }
    }
    // Published once all bits are set. A class registered later has a record but no bits, so
    // IsDerivedFrom is false for it, even against itself, until the matrix is rebuilt.
    g_DerivationMatrixWords = storage.matrix.data();
}

void CallClassInitializeCallbacks()
{
    CallEach(&ClassCallbacks::initialize);
}

void CallClassPostInitializeCallbacks()
{
    CallEach(&ClassCallbacks::postInitialize);
}

void CallClassCleanupCallbacks()
{
    CallEach(&ClassCallbacks::cleanup);
    KEMRA_DELETE(s_Callbacks, kMemBaseObject);
    s_Callbacks = nullptr;
}

void RegisterClass(int classID, int baseClassID, const char* name, int size, ClassRTTI::FactoryFunction* factory,
    bool isAbstract)
{
    if (!IsValidClassID(classID))
    {
        LogError(FormatString("Class '%s' has ID %d, outside the registry's range of 0 to %d", name ? name : "",
            classID, kMaxClassCount - 1));
        return;
    }
    ObjectRegistryStorage& storage = GetObjectRegistryStorage();
    if (storage.classes.count(classID) != 0)
        return;
    // The base is looked up now and not again, so it must already be registered; otherwise `base`
    // stays null and the chain ends at this class.
    ClassRTTI rtti = {ClassIDToRTTI(baseClassID), factory, classID, name, size, isAbstract};
    // The ID table and the `base` links of derived classes keep this address, so a stored record
    // must not move.
    storage.byClassID[classID] = &storage.classes.emplace(classID, rtti).first->second;
    storage.names.emplace(name, classID);
}

ClassRTTI* ClassIDToRTTI(int classID)
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    if (storage == nullptr || !IsValidClassID(classID))
        return nullptr;
    return storage->byClassID[classID];
}

int GetRegisteredClassCount()
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    return storage == nullptr ? 0 : (int)storage->classes.size();
}

// A class without a base adds one bit, its own; one with two ancestors adds three.
int CountDerivationMatrixBits()
{
    int count = 0;
    for (size_t i = 0; i < kMatrixWords; ++i)
        count += __builtin_popcount(g_DerivationMatrixWords[i]);
    return count;
}

const char* Object::ClassIDToName(int classID)
{
    const ClassRTTI* rtti = ClassIDToRTTI(classID);
    return rtti == nullptr ? "" : rtti->className;
}

int Object::CStringToClassID(const char* name)
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    if (storage == nullptr || name == nullptr)
        return -1;
    auto it = storage->names.find(name);
    return it == storage->names.end() ? -1 : it->second;
}

// 0 stands for both an unregistered class and one without a base.
int Object::GetSuperClassID(int classID)
{
    const ClassRTTI* rtti = ClassIDToRTTI(classID);
    return rtti == nullptr || rtti->base == nullptr ? 0 : rtti->base->classID;
}

// Appends to `out` without clearing it. The base class itself is included, unless it is abstract
// and `onlyNonAbstract` is set. Before the matrix is built nothing is found.
void Object::FindAllDerivedClasses(int baseClassID, std::vector<int>& out, bool onlyNonAbstract)
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    if (storage == nullptr)
        return;
    for (const auto& entry : storage->classes)
    {
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        if (IsDerivedFrom(entry.first, baseClassID))
            out.push_back(entry.first);
    }
}

const char* Object::GetClassName() const
{
    return ClassIDToName(GetClassIDFromFlags());
}

// The published pointer refers into the registry storage's array, so it must be reset before that
// array goes away.
void ForgetDerivationMatrix()
{
    g_DerivationMatrixWords = kEmptyMatrix;
}
