#pragma once

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

// Script classes of "KemraTests.dll", namespace KemraTests, whose fields the
// script-field serialization tests and benchmarks write.
class MonoScriptCache;

namespace kemratests
{
ScriptingClassPtr FieldProbeClass(const char* name);

// The bytes TransferScriptObject writes for the instance alone.
std::vector<uint8_t> WriteScriptFields(void* instance, ScriptingClassPtr klass, MonoScriptCache* cache = nullptr,
    TransferInstructionFlags flags = kNoTransferInstructionFlags);
// Reads `bytes` into the instance with TransferScriptObject's streamed
// reader, the bytes being the object's whole range; answers the final position.
uint64_t ReadScriptFields(const std::vector<uint8_t>& bytes, void* instance, ScriptingClassPtr klass,
    MonoScriptCache* cache = nullptr, TransferInstructionFlags flags = kNoTransferInstructionFlags);
// Frees the native value a wrapped object (curve, gradient, offset) holds
// now, through its class's finaliser, and clears its pointer so the
// collector's later run of the finaliser frees nothing. Null is ignored.
void FinalizeWrappedNow(covane::Object* wrapper);
// One line per command: "before", "after", "field:<name>", "nested:<name>(n)",
// "array:<name>", "array:<name>(n)" for arrays of nested classes, "run:<n>"
// for a run of n plain fields.
std::vector<std::string> RecordCommands(const ScriptTransferCommandArray& commands,
    const ScriptTransferKindCommands& kind);
// The class's list of the kind, built as an uncached transfer builds it.
ScriptTransferCommandList BuildCommands(ScriptingClassPtr klass, const ScriptTransferKindCommands& kind);

// Serializable; its constructor sets a to 5.
struct Inner : covane::Object
{
    int32_t a;
    static constexpr const char* kScriptTypeName = "KemraTests.Inner";
    void Construct() { a = 5; }
};

struct WriteProbe : KemraEngine::MonoBehaviour
{
    uint8_t byteValue;
    int32_t intValue;
    int16_t shortValue;
    bool flag;
    covane::String* text;
    covane::Array* floats;       // float[]
    covane::ListObject* list;    // List<float>
    KemraEngine::Vector3 position;
    KemraEngine::Color32 tint;
    KemraEngine::Object* target;
    KemraEngine::AnimationCurve* curve;
    KemraEngine::Gradient* gradient;
    Inner* inner;
    static constexpr const char* kScriptTypeName = "KemraTests.WriteProbe";
};

// WriteProbe's shape with a large float array after it.
struct BulkProbe : WriteProbe
{
    covane::Array* samples;  // float[]
    static constexpr const char* kScriptTypeName = "KemraTests.BulkProbe";
};

// One class per row of the writer's edge cases.
struct BoolField : KemraEngine::MonoBehaviour
{
    bool value;
    static constexpr const char* kScriptTypeName = "KemraTests.BoolField";
};
struct StringField : KemraEngine::MonoBehaviour
{
    covane::String* value;
    static constexpr const char* kScriptTypeName = "KemraTests.StringField";
};
struct Containers : KemraEngine::MonoBehaviour
{
    covane::Array* array;       // float[]
    covane::ListObject* list;   // List<float>
    covane::ListObject* other;  // List<float>
    static constexpr const char* kScriptTypeName = "KemraTests.Containers";
};
struct ByteArrayField : KemraEngine::MonoBehaviour
{
    covane::Array* value;  // byte[]
    static constexpr const char* kScriptTypeName = "KemraTests.ByteArrayField";
};
struct UShortArrayField : KemraEngine::MonoBehaviour
{
    covane::Array* value;  // ushort[]
    static constexpr const char* kScriptTypeName = "KemraTests.UShortArrayField";
};
struct MatrixField : KemraEngine::MonoBehaviour
{
    KemraEngine::Matrix4x4 value;
    static constexpr const char* kScriptTypeName = "KemraTests.MatrixField";
};
struct ReferenceField : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* value;
    static constexpr const char* kScriptTypeName = "KemraTests.ReferenceField";
};
struct StringArrayField : KemraEngine::MonoBehaviour
{
    covane::Array* value;  // string[]
    static constexpr const char* kScriptTypeName = "KemraTests.StringArrayField";
};

// The field filter's rows, in this order.
struct SelfHolder : covane::Object
{
    int32_t value;
    SelfHolder* next;
    static constexpr const char* kScriptTypeName = "KemraTests.SelfHolder";
};
struct FilterProbe : KemraEngine::MonoBehaviour
{
    static int32_t s_Shared;
    int32_t readOnly;
    int32_t notSerialized;
    int32_t hidden;
    int32_t kept;
    int32_t dotted;   // named "a.b"
    covane::Delegate* handler;
    covane::Object* plain;  // a class that is not serializable
    SelfHolder* holder;
    int32_t visible;
    static constexpr const char* kScriptTypeName = "KemraTests.FilterProbe";
};
// Carries SerializePrivateVariables.
struct PrivateFields : KemraEngine::MonoBehaviour
{
    int32_t hidden;
    static constexpr const char* kScriptTypeName = "KemraTests.PrivateFields";
};

// Nests itself through an array.
struct Node : covane::Object
{
    int32_t value;
    Node* next;
    covane::Array* children;  // Node[]
    static constexpr const char* kScriptTypeName = "KemraTests.Node";
};
struct Tree : KemraEngine::MonoBehaviour
{
    Node* root;
    static constexpr const char* kScriptTypeName = "KemraTests.Tree";
};

struct EnumProbe : KemraEngine::MonoBehaviour
{
    int64_t big;     // LongEnum
    uint8_t small;   // ByteEnum
    int32_t normal;  // IntEnum
    static constexpr const char* kScriptTypeName = "KemraTests.EnumProbe";
};

struct ListProbe : KemraEngine::MonoBehaviour
{
    covane::ListObject* values;    // List<float>
    covane::DictionaryObject* map; // Dictionary<int, int>
    static constexpr const char* kScriptTypeName = "KemraTests.ListProbe";
};

// What the serialization callbacks did, in order.
std::vector<std::string>& CallbackEvents();

// Implements the callback interface; two classes derive from it.
struct CallbackBase : KemraEngine::MonoBehaviour
{
    int32_t baseValue;
    static constexpr const char* kScriptTypeName = "KemraTests.CallbackBase";
    void OnBeforeSerialize();
    void OnAfterDeserialize();
};
struct CallbackInner : covane::Object
{
    int32_t value;
    static constexpr const char* kScriptTypeName = "KemraTests.CallbackInner";
    void OnBeforeSerialize();
    void OnAfterDeserialize();
};
struct CallbackMiddle : CallbackBase
{
    int32_t middleValue;
    static constexpr const char* kScriptTypeName = "KemraTests.CallbackMiddle";
};
struct CallbackDerived : CallbackMiddle
{
    int32_t ownValue;
    CallbackInner* inner;
    static constexpr const char* kScriptTypeName = "KemraTests.CallbackDerived";
};
struct ThrowingCallback : KemraEngine::MonoBehaviour
{
    int32_t value;
    static constexpr const char* kScriptTypeName = "KemraTests.ThrowingCallback";
    void OnBeforeSerialize();
    void OnAfterDeserialize();
};

// Fields renamed in the class, with FormerlySerializedAs records naming the
// names their data were stored under; `plain` has none.
struct RenamedProbe : KemraEngine::MonoBehaviour
{
    int32_t count;              // formerly "oldCount"
    int32_t state;              // formerly "enabled", then "m_Enabled"
    covane::Array* values;      // float[], formerly "oldValues"
    KemraEngine::Vector3 spot;  // formerly "place"
    Inner* inner;               // formerly "oldInner"
    int32_t plain;
    static constexpr const char* kScriptTypeName = "KemraTests.RenamedProbe";
};

// Allocations the writer makes for null holders.
struct NullHolders : KemraEngine::MonoBehaviour
{
    Inner* inner;
    covane::ListObject* list;  // List<float>
    covane::Array* items;      // Inner[]
    static constexpr const char* kScriptTypeName = "KemraTests.NullHolders";
};

// A serializable struct, inline and in an array.
struct Pair
{
    int32_t x;
    int32_t y;
    static constexpr const char* kScriptTypeName = "KemraTests.Pair";
};
struct StructProbe : KemraEngine::MonoBehaviour
{
    int32_t before;
    Pair single;
    covane::Array* many;  // Pair[]
    static constexpr const char* kScriptTypeName = "KemraTests.StructProbe";
};

// Nested classes with and without references, for references-only lists.
struct RefHolder : covane::Object
{
    int32_t count;
    KemraEngine::Object* target;
    static constexpr const char* kScriptTypeName = "KemraTests.RefHolder";
};
struct RemapProbe : KemraEngine::MonoBehaviour
{
    int32_t plain;
    Inner* inner;
    RefHolder* holder;
    KemraEngine::Object* target;
    covane::Array* inners;   // Inner[]
    covane::Array* holders;  // RefHolder[]
    static constexpr const char* kScriptTypeName = "KemraTests.RemapProbe";
};

// Its constructor sets a to 6, then throws.
struct ThrowingInner : covane::Object
{
    int32_t a;
    static constexpr const char* kScriptTypeName = "KemraTests.ThrowingInner";
    void Construct();
};
struct ThrowingHolder : KemraEngine::MonoBehaviour
{
    ThrowingInner* inner;
    static constexpr const char* kScriptTypeName = "KemraTests.ThrowingHolder";
};

// A GUIStyle class for the stand-in GUI module: its constructor points at a
// style of its own, kept until the process ends, so nothing needs freeing
// and a read into one style changes no other.
struct TestGUIStyle : covane::Object
{
    GUIStyle* m_Ptr;
    static constexpr const char* kScriptTypeName = "KemraTests.TestGUIStyle";
    void Construct();
    void InternalOnAfterDeserialize();
    static inline int refreshed = 0;
    // The styles refreshed, in order.
    static inline std::vector<const TestGUIStyle*> refreshedOrder;
};
// References typed as a Transform, single and in an array.
struct TypedReferences : KemraEngine::MonoBehaviour
{
    KemraEngine::Object* single;  // Transform
    covane::Array* many;          // Transform[]
    static constexpr const char* kScriptTypeName = "KemraTests.TypedReferences";
};

struct StyleProbe : KemraEngine::MonoBehaviour
{
    TestGUIStyle* style;
    covane::Array* styles;  // TestGUIStyle[]
    static constexpr const char* kScriptTypeName = "KemraTests.StyleProbe";
};

// The GUI module as script serialization sees it: it reports TestGUIStyle.
class StandInIMGUI : public IIMGUI
{
public:
    bool DoGUI(int, BehaviourGUIState&, int, int, const ScriptingMethod&, int32_t) override { return false; }
    void AddGUIScript(ListNode<Object>&) override {}
    int GetGUITargetDisplays(ScriptingClassPtr) override { return 0; }
    ScriptingClassPtr GetGUIStyleClass() override { return FieldProbeClass("TestGUIStyle"); }
};

// The type-tree example: one field of each common kind, in this order.
struct TreeSettings
{
    uint8_t level;
    float weight;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeSettings";
};
struct TreeExample : KemraEngine::MonoBehaviour
{
    int32_t hits;
    bool armed;
    covane::String* title;
    KemraEngine::Vector3 offset;
    covane::ListObject* ids;  // List<int>
    covane::Array* blob;      // byte[]
    KemraEngine::Object* anchor;  // Transform
    TreeSettings settings;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeExample";
};

// Arrays of nested classes whose elements hold nested classes themselves.
struct TreeLeaf : covane::Object
{
    int32_t x;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeLeaf";
};
struct TreeItem : covane::Object
{
    TreeLeaf* leaf;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeItem";
};
struct TreeOuter : KemraEngine::MonoBehaviour
{
    covane::Array* items;  // TreeItem[]
    static constexpr const char* kScriptTypeName = "KemraTests.TreeOuter";
};

// The edge rows of the generator: arrays of the small kinds, a trailing bool
// in a nested class, an empty nested class.
struct TreeEmpty : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraTests.TreeEmpty";
};
struct TreeFlagged : covane::Object
{
    int32_t count;
    bool last;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeFlagged";
};
struct TreeEdges : KemraEngine::MonoBehaviour
{
    covane::Array* bools;    // bool[]
    covane::Array* signedBytes;  // sbyte[]
    covane::Array* chars;    // char[]
    covane::Array* names;    // string[]
    TreeEmpty* empty;
    TreeFlagged* flagged;
    static constexpr const char* kScriptTypeName = "KemraTests.TreeEdges";
};
}
