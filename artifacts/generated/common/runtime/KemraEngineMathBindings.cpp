#include "artifacts/generated/common/runtime/KemraEngineMathBindings.h"

#include <algorithm>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
template<class Record>
Record*& RecordSlot(ScriptingObjectPtr self)
{
    return *reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
}

template<class Record>
Record& GetRef(ScriptingObjectPtr self)
{
    if (self == nullptr || RecordSlot<Record>(self) == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *RecordSlot<Record>(self);
}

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
    KEMRA_DELETE(RecordSlot<Record>(self), label);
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
    Create<AnimationCurve>(self, kMemAnimation);
    if (keys == nullptr)
        return;
    AnimationCurve& curve = *RecordSlot<AnimationCurve>(self);
    const Keyframe* first = reinterpret_cast<const Keyframe*>(covane::ArrayElements(keys));
    curve.Assign(first, first + covane::ArrayLength(keys));
    curve.StripInvalidKeys();
    curve.InvalidateCache();
    AnimationCurve::KeyframeContainer sorted = curve.GetKeys();
    std::sort(sorted.begin(), sorted.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.Assign(sorted.data(), sorted.data() + sorted.size());
    curve.InvalidateCache();
}

void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    Destroy<AnimationCurve>(self, kMemAnimation);
}
