#pragma once

#include <string>

#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Objects/Behaviour.h"

// A reflection probe placed in a scene: while enabled, its record is one of
// the registry's probes, standing where its game object stands. Its stored
// fields are the record's settings; the registry writes the rest.
// Thread safety: main thread only.
class ReflectionProbe : public Behaviour
{
public:
    static constexpr int kClassID = 215;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "ReflectionProbe"; }

    explicit ReflectionProbe(MemoryLabel label) : Behaviour(label) {}
    ~ReflectionProbe() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    // Resolution at least 1, a known type.
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ReflectionProbeRecord& GetRecord() { return m_Record; }
    const ReflectionProbeRecord& GetRecord() const { return m_Record; }

private:
    ReflectionProbeRecord m_Record;
    // The render texture is named after the probe; the record borrows this.
    std::string m_ProbeName;
};
