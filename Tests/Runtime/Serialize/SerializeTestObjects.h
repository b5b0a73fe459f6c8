/*
 * Declares three object classes for serialization tests and a helper that creates and registers
 * them. One holds a wide spread of field types, one holds references for building graphs, and one
 * can change its field set per instance. Each passes its class ID constant to the base in the
 * constructor and returns the same constant from GetClassID. The transfers are defined in the .cpp
 * file, so a field added here is not stored until it is added there too.
 */
#pragma once

#include <map>
#include <vector>

#include "Runtime/Audio/StreamedResource.h"
#include "Runtime/Core/BitField.h"
#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"

// A test class holding every shared field shape, typeless data and a
// StreamingInfo; its transfer lives in SerializeTestObjects.cpp.
class SerializeTestObject : public Object
{
public:
    static constexpr int kClassID = 1001;
    static constexpr bool kIsAbstract = false;
    // The transfer calls Super::Transfer first, so this must name the direct base or that base's
    // data is skipped.
    typedef Object Super;
    static const char* GetClassStringStatic() { return "SerializeTestObject"; }
    DECLARE_OBJECT_SERIALIZE()

    explicit SerializeTestObject(MemoryLabel label) : Object(label) { SetClassIDBits(kClassID); }
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { lastAwakeMode = mode; }

    // Fills every field with values derived from `seed`.
    void Fill(int seed);
    // Compares the transferred fields only; lastAwakeMode is left out, so a loaded object can
    // equal one that never awoke.
    bool SameData(const SerializeTestObject& other) const;

    // Stays -1 until AwakeFromLoad runs; each call overwrites the mode of the one before.
    int lastAwakeMode = -1;

    // A fresh object does not equal a filled one: even seed 0 sets m_Int to 3.
    bool m_Flag = false;
    uint8_t m_Byte = 0;
    int16_t m_Short = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    int64_t m_Long = 0;
    float m_Float = 0;
    double m_Double = 0;
    EngineString m_Name;
    std::vector<EngineString> m_Names;
    // Iterates in key order, so the order of insertion does not affect the order of the entries.
    std::map<EngineString, PPtr<Object>> m_Table;
    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<PPtr<Object>> m_Links;
    std::vector<uint8_t> m_Bytes;
    std::vector<uint32_t> m_Words;
    Hash128 m_Hash;
    Vector2f m_V2;
    Vector3f m_V3;
    Vector4f m_V4;
    Quaternionf m_Rotation;
    ColorRGBAf m_Color;
    ColorRGBA32 m_Color32;
    Rectf m_Rect;
    Matrix4x4f m_Matrix;
    AABB m_Bounds;
    BitField m_Mask;
    PackedBitVector m_Packed;
    AnimationCurve m_Curve;
    StreamedResource m_Resource;
    StreamingInfo m_Streaming;
    // Transferred as a size and a raw block, unlike m_Bytes, which goes through as an ordinary
    // array.
    std::vector<uint8_t> m_Typeless;
    int32_t m_Last = 0;
};

// Holds a list of strong references only: the collector's test graph.
class LinkObject : public Object
{
public:
    static constexpr int kClassID = 1002;
    static constexpr bool kIsAbstract = false;
    typedef Object Super;
    static const char* GetClassStringStatic() { return "LinkObject"; }
    DECLARE_OBJECT_SERIALIZE()

    explicit LinkObject(MemoryLabel label) : Object(label) { SetClassIDBits(kClassID); }
    int GetClassID() const override { return kClassID; }

    std::vector<PPtr<Object>> m_Strong;
    PPtr<Object> m_Weak;
};

// Stands in for a script component: one class whose instances may hold
// different fields (here: m_Extra only when `hasExtra`).
class ScriptLikeObject : public Object
{
public:
    static constexpr int kClassID = 1003;
    static constexpr bool kIsAbstract = false;
    typedef Object Super;
    static const char* GetClassStringStatic() { return "ScriptLikeObject"; }
    DECLARE_OBJECT_SERIALIZE()

    explicit ScriptLikeObject(MemoryLabel label) : Object(label) { SetClassIDBits(kClassID); }
    int GetClassID() const override { return kClassID; }
    int IsScriptObject() const override { return 1; }

    // Not transferred itself, so it must be set on the instance before reading, to match what was
    // written.
    bool hasExtra = false;
    int32_t m_Value = 0;
    // Keeps its present value in a read while hasExtra is false.
    int32_t m_Extra = 0;
};

// A registered run-time object of class T.
template<class T>
T* NewTestObject()
{
    // The memory and the constructor must be given the same label. Sixteen is the alignment of the
    // block.
    T* object = new (KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(T), 16)) T(kMemBaseObject);
    return static_cast<T*>(AllocateInstanceID(object));
}
