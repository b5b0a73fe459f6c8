#pragma once

#include <cstddef>

// The built-in table of common strings: 99 names stored back to back, each with
// its NUL, and one more NUL that ends the table. Type trees refer to these
// names by offset, and constant strings point into the table instead of
// copying, so a name that lies in the table is equal to another table name
// exactly when the pointers are equal. The order and content are part of the
// stored type-tree format and must not change.
inline constexpr char kCommonStringTable[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0"
    "ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0"
    "GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0"
    "MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0m_Enabled\0"
    "m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0m_ObjectHideFlags\0"
    "m_PrefabInternal\0m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0"
    "PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0"
    "PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0"
    "Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0"
    "staticvector\0string\0TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0"
    "UInt64\0UInt8\0unsigned int\0unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
    "m_ScriptingClassIdentifier\0";

inline constexpr size_t kCommonStringTableSize = sizeof(kCommonStringTable);
inline constexpr size_t kCommonStringCount = 99;
static_assert(kCommonStringTableSize == 1043, "the common-string table spans 1043 bytes");

// Offset of `name` in the table, for the direct pointers below.
constexpr size_t CommonStringOffset(const char* name)
{
    size_t offset = 0;
    while (offset + 1 < kCommonStringTableSize)
    {
        size_t i = 0;
        while (name[i] != '\0' && kCommonStringTable[offset + i] == name[i])
            ++i;
        if (name[i] == '\0' && kCommonStringTable[offset + i] == '\0')
            return offset;
        while (kCommonStringTable[offset] != '\0')
            ++offset;
        ++offset;
    }
    return kCommonStringTableSize;
}

static_assert(CommonStringOffset("int") == 222 && CommonStringOffset("string") == 840 &&
    CommonStringOffset("m_ScriptingClassIdentifier") == 1015, "type trees store these offsets");

// True when `text` points into the table (the final empty string included).
inline bool IsCommonString(const char* text)
{
    return text >= kCommonStringTable && text < kCommonStringTable + kCommonStringTableSize;
}

// Direct pointers to the entries that engine code names most often.
namespace CommonString
{
inline constexpr const char* k_bool = kCommonStringTable + CommonStringOffset("bool");
inline constexpr const char* k_char = kCommonStringTable + CommonStringOffset("char");
inline constexpr const char* k_ColorRGBA = kCommonStringTable + CommonStringOffset("ColorRGBA");
inline constexpr const char* k_double = kCommonStringTable + CommonStringOffset("double");
inline constexpr const char* k_first = kCommonStringTable + CommonStringOffset("first");
inline constexpr const char* k_float = kCommonStringTable + CommonStringOffset("float");
inline constexpr const char* k_int = kCommonStringTable + CommonStringOffset("int");
inline constexpr const char* k_map = kCommonStringTable + CommonStringOffset("map");
inline constexpr const char* k_pair = kCommonStringTable + CommonStringOffset("pair");
inline constexpr const char* k_PPtrMaterial = kCommonStringTable + CommonStringOffset("PPtr<Material>");
inline constexpr const char* k_PPtrObject = kCommonStringTable + CommonStringOffset("PPtr<Object>");
inline constexpr const char* k_PPtrSprite = kCommonStringTable + CommonStringOffset("PPtr<Sprite>");
inline constexpr const char* k_Quaternionf = kCommonStringTable + CommonStringOffset("Quaternionf");
inline constexpr const char* k_Rectf = kCommonStringTable + CommonStringOffset("Rectf");
inline constexpr const char* k_second = kCommonStringTable + CommonStringOffset("second");
inline constexpr const char* k_set = kCommonStringTable + CommonStringOffset("set");
inline constexpr const char* k_SInt16 = kCommonStringTable + CommonStringOffset("SInt16");
inline constexpr const char* k_SInt32 = kCommonStringTable + CommonStringOffset("SInt32");
inline constexpr const char* k_SInt64 = kCommonStringTable + CommonStringOffset("SInt64");
inline constexpr const char* k_SInt8 = kCommonStringTable + CommonStringOffset("SInt8");
inline constexpr const char* k_staticvector = kCommonStringTable + CommonStringOffset("staticvector");
inline constexpr const char* k_string = kCommonStringTable + CommonStringOffset("string");
inline constexpr const char* k_UInt16 = kCommonStringTable + CommonStringOffset("UInt16");
inline constexpr const char* k_UInt32 = kCommonStringTable + CommonStringOffset("UInt32");
inline constexpr const char* k_UInt64 = kCommonStringTable + CommonStringOffset("UInt64");
inline constexpr const char* k_UInt8 = kCommonStringTable + CommonStringOffset("UInt8");
inline constexpr const char* k_unsigned_int = kCommonStringTable + CommonStringOffset("unsigned int");
inline constexpr const char* k_vector = kCommonStringTable + CommonStringOffset("vector");
inline constexpr const char* k_Vector2f = kCommonStringTable + CommonStringOffset("Vector2f");
inline constexpr const char* k_Vector3f = kCommonStringTable + CommonStringOffset("Vector3f");
inline constexpr const char* k_Vector4f = kCommonStringTable + CommonStringOffset("Vector4f");
// The empty string that a reset constant string points to: the table's last NUL.
inline constexpr const char* k_Empty = kCommonStringTable + kCommonStringTableSize - 1;
}
