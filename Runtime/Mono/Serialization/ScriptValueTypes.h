#pragma once

#include <cstdint>

#include "Runtime/Core/BitField.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// The script-field transfers of the fourteen engine value types, one per type
// for every transfer kind: the ten inline types (Vector2, Vector3, Vector4,
// Quaternion, Rect, Matrix4x4, Bounds, Color, Color32, LayerMask) on the
// field's or element's memory, reinterpreted as the records below, which lay
// out exactly as the script side holds them; the four wrapped ones
// (AnimationCurve, Gradient, RectOffset, GUIStyle) on a native value. The
// engine's own transfers do the work, with their fix-ups after a read:
// curve caches reset, gradient key counts repaired, the version-1 LayerMask
// rule, packed colours kept in stored byte order by the swapping readers.
// Where the script table's flags differ from an engine transfer's (the
// vectors' and the quaternion's node flag, the float colour's member flags,
// the mask's "m_Bits" flags), the record sets the table's, and the engine's
// own objects keep theirs.

// Flags of the mask's "m_Bits" node in script fields.
constexpr TransferMetaFlags kScriptLayerMaskBitsFlags = 0x400001;

// An engine record moved as it is, with the script table's flags on its node.
template<class Native, TransferMetaFlags kFlags>
struct ScriptValueRecord
{
    Native value;
};

template<class Native, TransferMetaFlags kFlags>
struct SerializeTraits<ScriptValueRecord<Native, kFlags>>
{
    typedef ScriptValueRecord<Native, kFlags> value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = SerializeTraits<Native>::kAllowTransferOptimization;
    static constexpr int kPlainSize = SerializeTraits<Native>::kPlainSize;
    static constexpr size_t kMinimumStreamSize = SerializeTraits<Native>::kMinimumStreamSize;
    static constexpr bool kMightContainPPtr = false;
    static constexpr TransferMetaFlags kNodeMetaFlags = kFlags;
    // Read against a stored tree by its members, whatever the stored type name.
    static constexpr bool kAcceptsOtherStoredType = true;
    static const char* GetTypeString() { return SerializeTraits<Native>::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        SerializeTraits<Native>::Transfer(data.value, transfer);
    }
};

typedef ScriptValueRecord<Vector2f, kTransferAsColorOrBoundsMask> ScriptVector2Value;
typedef ScriptValueRecord<Vector3f, kTransferAsColorOrBoundsMask> ScriptVector3Value;
typedef ScriptValueRecord<Vector4f, kTransferAsColorOrBoundsMask> ScriptVector4Value;
typedef ScriptValueRecord<Quaternionf, kTransferAsColorOrBoundsMask> ScriptQuaternionValue;
typedef ScriptValueRecord<Rectf, kNoTransferFlags> ScriptRectValue;
typedef ScriptValueRecord<Matrix4x4f, kNoTransferFlags> ScriptMatrixValue;
typedef ScriptValueRecord<AABB, kNoTransferFlags> ScriptBoundsValue;
typedef ScriptValueRecord<ColorRGBA32, kNoTransferFlags> ScriptColor32Value;

// The float colour with its members hidden, as the script table has them.
struct ScriptColorValue
{
    ColorRGBAf value;
};

template<>
struct SerializeTraits<ScriptColorValue> : SerializeTraitsPlainRecord<ScriptColorValue>
{
    static constexpr TransferMetaFlags kNodeMetaFlags = kTransferAsColorOrBoundsMask;
    static constexpr bool kAcceptsOtherStoredType = true;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ScriptColorValue& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.value.r, "r", kHideInEditorMask);
        transfer.Transfer(data.value.g, "g", kHideInEditorMask);
        transfer.Transfer(data.value.b, "b", kHideInEditorMask);
        transfer.Transfer(data.value.a, "a", kHideInEditorMask);
    }
};

// The 32-bit mask: version 2, "m_Bits" with the table's flags, and the
// version-1 rule (bit 0x20 stood for the whole upper half).
struct ScriptLayerMaskValue
{
    uint32_t bits;
};

template<>
struct SerializeTraits<ScriptLayerMaskValue> : SerializeTraitsPlainRecord<ScriptLayerMaskValue>
{
    static constexpr bool kAcceptsOtherStoredType = true;
    static const char* GetTypeString() { return BitField::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(ScriptLayerMaskValue& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.bits, "m_Bits", kScriptLayerMaskBitsFlags);
        if (transfer.IsOldVersion(1) && (data.bits & 0x20) != 0)
            data.bits = (data.bits & 0xFFFFu) - 0x10000u;
    }
};

static_assert(sizeof(ScriptVector3Value) == 12 && sizeof(ScriptColorValue) == 16 && sizeof(ScriptMatrixValue) == 64 &&
        sizeof(ScriptBoundsValue) == 24 && sizeof(ScriptColor32Value) == 4 && sizeof(ScriptLayerMaskValue) == 4,
    "the records lay out as the script side's values");

// Calls `visit` with the value of a field of kind `kind` as its record:
// `value` is the inline value's memory, or the wrapped type's native value.
// False for a kind that is none of the fourteen.
template<class Visitor>
bool VisitScriptValueType(ScriptFieldKind kind, void* value, Visitor&& visit)
{
    switch (kind)
    {
        case kScriptFieldVector2: visit(*static_cast<ScriptVector2Value*>(value)); return true;
        case kScriptFieldVector3: visit(*static_cast<ScriptVector3Value*>(value)); return true;
        case kScriptFieldVector4: visit(*static_cast<ScriptVector4Value*>(value)); return true;
        case kScriptFieldQuaternion: visit(*static_cast<ScriptQuaternionValue*>(value)); return true;
        case kScriptFieldRect: visit(*static_cast<ScriptRectValue*>(value)); return true;
        case kScriptFieldMatrix4x4: visit(*static_cast<ScriptMatrixValue*>(value)); return true;
        case kScriptFieldBounds: visit(*static_cast<ScriptBoundsValue*>(value)); return true;
        case kScriptFieldColor: visit(*static_cast<ScriptColorValue*>(value)); return true;
        case kScriptFieldColor32: visit(*static_cast<ScriptColor32Value*>(value)); return true;
        case kScriptFieldLayerMask: visit(*static_cast<ScriptLayerMaskValue*>(value)); return true;
        case kScriptFieldAnimationCurve: visit(*static_cast<AnimationCurve*>(value)); return true;
        case kScriptFieldGradient: visit(*static_cast<Gradient*>(value)); return true;
        case kScriptFieldRectOffset: visit(*static_cast<RectOffset*>(value)); return true;
        case kScriptFieldGUIStyle: visit(*static_cast<GUIStyle*>(value)); return true;
        default: return false;
    }
}

// Transfers the value of a field of kind `kind` as node `name` (see
// VisitScriptValueType for `value`).
template<class TransferFunction>
bool TransferScriptValueType(ScriptFieldKind kind, void* value, const char* name, TransferMetaFlags metaFlags,
    TransferFunction& transfer)
{
    return VisitScriptValueType(kind, value, [&](auto& record) { transfer.Transfer(record, name, metaFlags); });
}
