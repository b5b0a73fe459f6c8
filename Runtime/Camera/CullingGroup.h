#pragma once

#include <cstdint>

#include "Runtime/Camera/CullingGroupHooks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"

class Object;
class Transform;

// One change of a sphere's state as script handlers read it, 8 bytes; the
// last two bytes are not written.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t unused[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "script code reads events at a stride of 8 bytes");

// A sphere's state byte: bit 7 visible, bits 0-6 the distance band.
constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;

class CullingGroup;

// Script-facing sphere culling: spheres tested against a camera's planes and
// sorted into distance bands; changes go to the group's script handler in
// two batches, the newly visible first.
// Thread safety: main thread; the culling jobs write only the state bytes.
class CullingGroup
{
public:
    CullingGroup();
    ~CullingGroup();

    void SetSpheres(const Sphere* spheres, int count);
    int GetSphereCount() const { return int(m_Spheres.size()); }
    const Sphere* GetSpheres() const { return m_Spheres.data(); }
    uint8_t GetState(int index) const { return m_States[size_t(index)]; }
    uint8_t GetPreviousState(int index) const { return m_PreviousStates[size_t(index)]; }

    // The camera whose culling tests visibility (null: none); compared by identity.
    void SetTargetCamera(const Object* camera) { m_TargetCamera = camera; }
    const Object* GetTargetCamera() const { return m_TargetCamera; }
    // Distances are measured from the transform's position when one is set,
    // else from the stored point.
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(Transform* transform) { m_ReferenceTransform = transform; }
    Vector3f GetReferencePosition() const;
    void SetBoundingDistances(const float* distances, int count);
    int GetBandCount() const { return int(m_Thresholds.size()); }
    // Spheres beyond the last band count as invisible.
    void SetHideBeyondLastBand(bool hide) { m_HideBeyondLastBand = hide; }

    // The script object the events go to, opaque here.
    void SetScriptObject(void* object) { m_ScriptObject = object; }
    void* GetScriptObject() const { return m_ScriptObject; }

    int GetManagerIndex() const { return m_ManagerIndex; }

private:
    friend class CullingGroupManager;
    friend struct CullingGroupCullJob;

    dynamic_array<Sphere> m_Spheres;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    const Object* m_TargetCamera = nullptr;
    Vector3f m_ReferencePoint;
    Transform* m_ReferenceTransform = nullptr;
    dynamic_array<float> m_Thresholds;
    bool m_HideBeyondLastBand = false;
    void* m_ScriptObject = nullptr;
    int m_ManagerIndex = -1;
};

// Every live group; a camera's culling culls them all and sends the events
// of those that target it.
class CullingGroupManager
{
public:
    void Add(CullingGroup& group);
    // Swap-removal: the last group takes the hole.
    void Remove(CullingGroup& group);
    int GetGroupCount() const { return int(m_Groups.size()); }

    // Culls every group's spheres against `planes` (for groups targeting
    // `camera`) and their bands, on jobs of at least 256 spheres, then sends
    // the events of the groups targeting `camera`.
    void CullAndSendEvents(const Object& camera, const Plane* planes, int planeCount);

private:
    dynamic_array<CullingGroup*> m_Groups;
};

CullingGroupManager& GetCullingGroupManager();
