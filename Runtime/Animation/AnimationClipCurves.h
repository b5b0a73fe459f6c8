/*
 * Defines the records that hold a clip's keyed animation, each pairing a target path with its
 * keys. The quaternion and vector records leave the animated property to the list they sit in,
 * while the float and reference records name it through an attribute, a class ID and a script.
 * Their Transfer methods set the stored names and order and leave out the cached hash. The legacy
 * sampling pass fills that hash and keeps raw pointers to the records, so replacing records calls
 * for a rebind.
 */
#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// The keyed curve records a clip keeps, one list per kind. A new record has no
// keys, wrap modes 2 and rotation order 4. Readers reset each curve's
// evaluation caches (the curve transfer does).

template<class T>
AnimationCurveTpl<T> MakeClipCurve()
{
    // Serves as the default member initialiser of the curve records, so a record built in code has
    // these settings before any Transfer replaces them.
    AnimationCurveTpl<T> curve;
    curve.SetPreInfinity(kWrapClamp);
    curve.SetPostInfinity(kWrapClamp);
    curve.SetRotationOrder(kOrderZXY);
    return curve;
}

// The script of float and object-reference curves is stored as a script
// reference; the animation layer never looks inside it.
inline const char* ClipCurveScriptTypeString()
{
    return "PPtr<MonoScript>";
}

// Has no attribute or class ID: the sampling pass binds it as m_LocalRotation on the transform at
// `path`.
struct QuaternionCurve
{
    EngineString path;
    // The legacy binding's identity hash, 0 until computed; never stored.
    mutable uint32_t hash = 0;
    AnimationCurveTpl<Quaternionf> curve = MakeClipCurve<Quaternionf>();

    static const char* GetTypeString() { return "QuaternionCurve"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The curve goes before the path although the path is declared first; these names and this
        // order describe the stored form.
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

// Euler, position and scale curves.
struct Vector3Curve
{
    EngineString path;
    // The hash also covers the attribute name, which here depends on the list the record is in. A
    // record copied to another list, or given a new path, must have this reset to 0, because it is
    // computed only when it is 0.
    mutable uint32_t hash = 0;
    AnimationCurveTpl<Vector3f> curve = MakeClipCurve<Vector3f>();

    static const char* GetTypeString() { return "Vector3Curve"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    EngineString path;
    // Computed from path and attribute only; class ID and script are compared separately as parts
    // of the curve's identity.
    mutable uint32_t hash = 0;
    EngineString attribute;
    int32_t classID = 0;
    PPtr<Object> script;
    AnimationCurve curve = MakeClipCurve<float>();

    static const char* GetTypeString() { return "FloatCurve"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        // The member is declared as PPtr<Object>, so the type name is passed explicitly to
        // describe it as a script reference.
        transfer.TransferWithTypeString(script, "script", ClipCurveScriptTypeString());
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

typedef std::vector<PPtrKeyframe, stl_allocator<PPtrKeyframe, kMemAnimation>> PPtrKeyframes;

struct PPtrCurve
{
    EngineString path;
    mutable uint32_t hash = 0;
    EngineString attribute;
    int32_t classID = 0;
    PPtr<Object> script;
    // A plain key list and not an AnimationCurveTpl, so it has no wrap modes or rotation order.
    PPtrKeyframes curve;

    static const char* GetTypeString() { return "PPtrCurve"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.TransferWithTypeString(script, "script", ClipCurveScriptTypeString());
    }
};
