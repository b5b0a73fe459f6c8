#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Objects/Behaviour.h"

// What the render side reads of a light while the main thread may change it:
// one record per light, shared by reference count, so a frame being prepared
// on another thread keeps the record it took even when the light goes away.
class SharedLightData : public ThreadSharedObject
{
public:
    SharedLightData() : m_Color(1.0f, 1.0f, 1.0f, 1.0f) {}

    ColorRGBAf m_Color;
};

// A light component. Only its colour is kept so far; it is stored in the
// light's shared record, which its set-colour operation updates.
//
// Thread safety: main thread only; the shared record is read elsewhere by
// reference.
class Light : public Behaviour
{
public:
    static constexpr int kClassID = 108;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "Light"; }

    explicit Light(MemoryLabel label);
    ~Light() override;
    int GetClassID() const override { return kClassID; }

    // A light joins no list yet: nothing renders it.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    const ColorRGBAf& GetColor() const { return m_Shared->m_Color; }
    // Stores the colour in the shared record.
    void SetColor(const ColorRGBAf& color);
    // Borrowed: take a reference (AddRef) to keep it beyond the light.
    SharedLightData& GetSharedLightData() const { return *m_Shared; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

private:
    SharedLightData* m_Shared;
};
