#pragma once

#include <cstddef>

#include "Runtime/Objects/Object.h"

// A registered class name as a template argument.
template<size_t N>
struct ObjectClassName
{
    constexpr ObjectClassName(const char (&name)[N])
    {
        for (size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
    char text[N];
};

// Stands in for a class its own subsystem has not built yet: the right ID, C++
// base, name and abstract flag, a factory, and empty start-up callbacks. The
// owning subsystem later puts the real class in its place under the same name.
template<int kID, class TBase, ObjectClassName kName, bool kAbstract = false, int kClassFlag = 0>
class ObjectPlaceholder : public TBase
{
public:
    static constexpr int kClassID = kID;
    static constexpr bool kIsAbstract = kAbstract;
    typedef TBase Super;
    static const char* GetClassStringStatic() { return kName.text; }

    explicit ObjectPlaceholder(MemoryLabel label) : TBase(label) {}
    ~ObjectPlaceholder() override {}
    int GetClassFlag() const override { return kClassFlag; }
    int GetClassID() const override { return kID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}
};
