/*
 * Backs script maths objects with native records and runs geometry tests for scripts. RectOffset,
 * Gradient and AnimationCurve objects each hold a pointer to a native record in their first field:
 * Init creates it, the accessors go through a checked lookup, and Cleanup deletes it. The bounds
 * and frustum functions have no such record and work directly on the values and arrays passed in.
 */
#include "artifacts/generated/common/runtime/KemraEngineMathBindings.h"

#include <algorithm>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/ClippingPlanes.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The record pointer sits right after the object header, so the script class must keep it as its
// first field. A reference to the slot is returned so that callers can also store into it. Nothing
// is checked here; self must not be null.
template<class Record>
Record*& RecordSlot(ScriptingObjectPtr self)
{
    return *reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
}

// Covers both a null object and one whose record was never made or is already cleaned up. Self is
// tested first, since reading the slot of a null object would be invalid.
template<class Record>
Record& GetRef(ScriptingObjectPtr self)
{
    if (self == nullptr || RecordSlot<Record>(self) == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *RecordSlot<Record>(self);
}

// The label chosen here must be the one given to Destroy for the same type: kMemAnimation for
// curves, kMemScriptingNativeRuntime for the other two.
template<class Record>
void Create(ScriptingObjectPtr self, MemoryLabel label)
{
    if (self == nullptr)
        RaiseNullExceptionFormat("GetRef");
    RecordSlot<Record>(self) = KEMRA_NEW(Record, label)();
}

template<class Record>
void Destroy(ScriptingObjectPtr self, MemoryLabel label)
{
    if (self == nullptr || RecordSlot<Record>(self) == nullptr)
        return;
    Record* record = RecordSlot<Record>(self);
    // Emptied before the delete, so a repeated cleanup returns early and a later access raises
    // through GetRef.
    RecordSlot<Record>(self) = nullptr;
    KEMRA_DELETE(record, label);
}

// Takes the address of element 0, so the array needs at least one plane; TestPlanesAABB checks the
// count before calling.
const Plane* PlaneElements(ScriptingArrayPtr planes)
{
    return static_cast<const Plane*>(ScriptingArrayElementAddress(planes, 0, sizeof(Plane)));
}
}

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self)
{
    Create<RectOffset>(self, kMemScriptingNativeRuntime);
}

void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<RectOffset>(self, kMemScriptingNativeRuntime);
}

// Writes a getter and a setter for one side. Side completes the function names and member names
// the field, so (Left, left) yields RectOffset_Get_Custom_PropLeft and its setter, both going
// through GetRef.
#define RECT_OFFSET_PROPERTY(Side, member)                                   \
    int32_t RectOffset_Get_Custom_Prop##Side(ScriptingObjectPtr self)        \
    {                                                                        \
        return GetRef<RectOffset>(self).member;                              \
    }                                                                        \
    void RectOffset_Set_Custom_Prop##Side(ScriptingObjectPtr self, int32_t value) \
    {                                                                        \
        GetRef<RectOffset>(self).member = value;                             \
    }
RECT_OFFSET_PROPERTY(Left, left)
RECT_OFFSET_PROPERTY(Right, right)
RECT_OFFSET_PROPERTY(Top, top)
RECT_OFFSET_PROPERTY(Bottom, bottom)
#undef RECT_OFFSET_PROPERTY

int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self)
{
    const RectOffset& offset = GetRef<RectOffset>(self);
    return offset.left + offset.right;
}

int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self)
{
    const RectOffset& offset = GetRef<RectOffset>(self);
    return offset.top + offset.bottom;
}

void RectOffset_CUSTOM_INTERNAL_CALL_Add(ScriptingObjectPtr self, Rectf* rect, Rectf* value)
{
    const RectOffset& offset = GetRef<RectOffset>(self);
    // Grows the rectangle outwards on all sides. With left 1, right 2, top 3 and bottom 4, (10,
    // 20, 100, 50) becomes (9, 17, 103, 57). The input is copied first, so rect and value may be
    // the same storage.
    const Rectf in = *rect;
    *value = Rectf(in.x - (float)offset.left, in.y - (float)offset.top, in.width + (float)(offset.left + offset.right),
        in.height + (float)(offset.top + offset.bottom));
}

void Gradient_CUSTOM_Init(ScriptingObjectPtr self)
{
    Create<Gradient>(self, kMemScriptingNativeRuntime);
}

void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<Gradient>(self, kMemScriptingNativeRuntime);
}

void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    // Raises on a null object, so the slot can be read without a check below. A null key array is
    // allowed and leaves the curve as its constructor made it.
    Create<AnimationCurve>(self, kMemAnimation);
    if (keys == nullptr)
        return;
    AnimationCurve& curve = *RecordSlot<AnimationCurve>(self);
    const Keyframe* first = reinterpret_cast<const Keyframe*>(covane::ArrayElements(keys));
    curve.Assign(first, first + covane::ArrayLength(keys));
    // Runs before the sort, so only keys that survive it are compared; a time that is not a number
    // would break the ordering std::sort relies on.
    curve.StripInvalidKeys();
    curve.InvalidateCache();
    // The sort works on a copy, which then replaces the curve's keys: times 2, 0, 1 end as 0, 1,
    // 2. Keys with equal times may come out in either order, as std::sort is not stable. The cache
    // is invalidated again because the keys have changed once more.
    AnimationCurve::KeyframeContainer sorted = curve.GetKeys();
    std::sort(sorted.begin(), sorted.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.Assign(sorted.data(), sorted.data() + sorted.size());
    curve.InvalidateCache();
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<AnimationCurve>(self, kMemAnimation);
}

float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time)
{
    return GetRef<AnimationCurve>(self).Evaluate(time);
}

int32_t AnimationCurve_Get_Custom_PropLength(ScriptingObjectPtr self)
{
    return GetRef<AnimationCurve>(self).GetKeyCount();
}

void AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe* value)
{
    // Tested before the curve is looked up, so -1 raises the index error even on a cleaned-up
    // curve, while 0 on such a curve raises the null one. With three keys, 0 to 2 are answered and
    // 3 raises.
    if (index < 0)
        RaiseIndexOutOfRangeException("GetKey");
    const AnimationCurve& curve = GetRef<AnimationCurve>(self);
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("GetKey");
    *value = curve.GetKey(index);
}

float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(AABB* bounds, Vector3f* point)
{
    return SqrDistancePointAABB(*point, *bounds);
}

void GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, Matrix4x4f* worldToProjection)
{
    ScriptingCheckNotNull(planes);
    const int length = ScriptingArrayGetLength(planes);
    // A longer array is accepted; only its first kPlaneCount elements are written and the rest
    // keep their values.
    if (length < kPlaneCount)
        RaiseArgumentException("The planes array holds %d planes; the frustum needs %d.", length, (int)kPlaneCount);
    // The planes are worked out in a local array and then copied, so the script array is touched
    // only once all of them are ready.
    Plane extracted[kPlaneCount];
    ExtractProjectionPlanes(*worldToProjection, extracted);
    Plane* out = static_cast<Plane*>(ScriptingArrayElementAddress(planes, 0, sizeof(Plane)));
    for (int i = 0; i < kPlaneCount; ++i)
        out[i] = extracted[i];
}

bool GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, AABB* bounds)
{
    const int count = ScriptingArrayGetLengthOrZero(planes);
    // A null array counts as length 0, so null and empty arrays both reach the test as no planes,
    // without an element address being taken.
    return TestPlanesAABB(count > 0 ? PlaneElements(planes) : nullptr, count, *bounds);
}
