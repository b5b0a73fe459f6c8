/*
 * Tells the transfer kinds how to move shared math and value types, through specialisations of
 * SerializeTraits. Each one pairs compile-time facts (fixed size, least size, block copying,
 * persistent pointers) with a Transfer template that takes the running transfer as its argument.
 * One template serves reading and writing alike, so the order of its calls is the stream layout.
 * Plain records also let arrays skip those calls and go as one block, which ties their memory
 * layout to the same order. Types that need reordering, conversion or repair turn block copying
 * off, and several finish a read with extra work under kIsReading.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialize/Transfer/KeyframeArrayTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"

// Field transfers of the value types that many classes share. A record's
// transfer writes only its members; the enclosing field names the node.
// kNodeMetaFlags are flags the type-tree generator adds to the record's own node.

// Plain float records: their memory is their stream bytes.
template<class T>
struct SerializeTraitsPlainRecord
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    // Arrays of T may be copied without calling T's Transfer, so T must have no padding and must
    // hold its members in the order in which Transfer names them.
    static constexpr bool kAllowTransferOptimization = true;
    // Follows the memory size, so a member added to T needs a matching Transfer call: without it,
    // a block-copied element and one moved field by field would differ in length.
    static constexpr int kPlainSize = (int)sizeof(T);
    static constexpr size_t kMinimumStreamSize = sizeof(T);
    static constexpr bool kMightContainPPtr = false;
};

template<>
struct SerializeTraits<Vector2f> : SerializeTraitsPlainRecord<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        // Reordering these calls changes the stored format, and would also break the match with
        // the block path, which takes the members as they lie in memory.
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f> : SerializeTraitsPlainRecord<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};
// With a padded 16-byte vector, block-copied arrays would advance 16 bytes per element where the
// three field calls account for 12.
static_assert(sizeof(Vector3f) == 12, "Vector3f is its three floats");

template<>
struct SerializeTraits<Vector4f> : SerializeTraitsPlainRecord<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Quaternionf> : SerializeTraitsPlainRecord<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsPlainRecord<ColorRGBAf>
{
    // Applies to the colour's own node only; the four channel calls below pass no flags.
    static constexpr TransferMetaFlags kNodeMetaFlags = kTransferAsColorOrBoundsMask;
    // ColorRGBA32 below reports this same name, so the name alone does not tell four floats from
    // one packed word; the child fields do ("r", "g", "b", "a" against a single "rgba").
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

// Version 2: one "unsigned int" holding the four bytes in memory order. A
// big-endian file keeps the bytes in that order too, so a swapping reader
// undoes its swap.
template<>
struct SerializeTraits<ColorRGBA32>
{
    typedef ColorRGBA32 value_type;
    static constexpr bool kIsBasicType = false;
    // Off although the size is fixed at 4: each value has to pass through Transfer, where the byte
    // swap is undone.
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 4;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // On this little-endian host the word's bytes are r, g, b, a.
        uint32_t rgba = data.GetUInt32();
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::kIsReading)
        {
            // A stored tree without "rgba" leaves the colour as it was: no
            // swap to undo.
            bool read = true;
            // Must be asked right after the "rgba" call, since it speaks of the last property. A
            // kind without this method cannot report a missing field, so its read counts as done.
            if constexpr (requires { transfer.DidReadLastProperty(); })
                read = transfer.DidReadLastProperty();
            // Stream bytes 11 22 33 44 (r, g, b, a) come out of a swapping reader as 0x11223344,
            // which lies in memory here as 44 33 22 11. The second swap gives 0x44332211, and r is
            // 11 again.
            if (read && transfer.SwapsEndianness())
                SwapEndianBytes(rgba);
            // rgba was seeded from data before the transfer, so when the field was not read this
            // puts the same colour back.
            data = ColorRGBA32::FromUInt32(rgba);
        }
    }
};

template<>
struct SerializeTraits<Rectf> : SerializeTraitsPlainRecord<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// The eight keys (colour in r, g, b, alpha in a), the eight colour times,
// the eight alpha times and the two counts, padded to 4 bytes: 68 bytes from
// an aligned start. Every field is hidden from the inspector. A read repairs
// counts outside 2..8, so evaluation never walks past the keys.
template<>
struct SerializeTraits<Gradient>
{
    typedef Gradient value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    // Eight keys of 4 bytes, sixteen times of 2 and two counts of 1 make 66 bytes; the padding
    // adds 2.
    static constexpr size_t kMinimumStreamSize = 68;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "GradientNEW"; }
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeyNames[kGradientMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[kGradientMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[kGradientMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        // All eight slots are transferred whatever the key counts say, each as a named field and
        // not as an array element, so the layout does not depend on how many keys are in use.
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.Transfer(data.m_Keys[i], kKeyNames[i], kHideInEditorMask);
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimeNames[i], kHideInEditorMask);
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimeNames[i], kHideInEditorMask);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
        // The two one-byte counts leave the stream off a 4-byte boundary; this pads it for
        // whatever field follows.
        transfer.Align();
        // Has to come after both counts have been read; a stored 0 or 200, for example, lies
        // outside 2..8 and is corrected here.
        if constexpr (TransferFunction::kIsReading)
            data.RepairKeyCounts();
    }
};

// Memory is column-major; the stream goes row by row (e00, e01, ... e33).
template<>
struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static constexpr bool kIsBasicType = false;
    // A block copy would put columns where the stream has rows and so transpose the matrix; the
    // elements go one by one despite the fixed 64 bytes.
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 64;
    static constexpr size_t kMinimumStreamSize = 64;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
            "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Names are indexed by row like the stream: row 1, column 2 is kNames[6], "e12", though in
        // column-major memory it is float 9 (2 * 4 + 1). Get has to yield a reference, or values
        // read would not reach the matrix.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<AABB>
{
    typedef AABB value_type;
    static constexpr bool kIsBasicType = false;
    // Relies on the centre lying before the extent in memory, as on the stream; the size check
    // below would not notice the two changing places.
    static constexpr bool kAllowTransferOptimization = true;
    static constexpr int kPlainSize = 24;
    static constexpr size_t kMinimumStreamSize = 24;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center", kTransferAsColorOrBoundsMask);
        transfer.Transfer(data.m_Extent, "m_Extent", kTransferAsColorOrBoundsMask);
    }
};
static_assert(sizeof(AABB) == 24, "AABB is its two vectors");

template<>
struct SerializeTraits<Hash128>
{
    typedef Hash128 value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = true;
    static constexpr int kPlainSize = 16;
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
            "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]",
            "bytes[14]", "bytes[15]"};
        // Sixteen fields of one byte each have no byte order, so a swapping reader leaves the hash
        // as it is. Grouping them into wider integers would lose that.
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.bytes[i], kNames[i]);
    }
};

// One key as its time and three values (16, 40 or 52 bytes); the streamed
// kinds move whole float key arrays instead.
template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    typedef KeyframeTpl<T> value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = true;
    // Time plus three values: 4 + 3 * 4 = 16 for float, 4 + 3 * 12 = 40 for Vector3f, 4 + 3 * 16 =
    // 52 for Quaternionf. Block copying needs these sizes to stay free of padding.
    static constexpr int kPlainSize = (int)sizeof(KeyframeTpl<T>);
    static constexpr size_t kMinimumStreamSize = sizeof(KeyframeTpl<T>);
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};

// The key array goes through CachedWriter as the animation code writes it.
struct CachedWriterKeyframeSink
{
    // Borrowed, so the sink must not outlive the transfer that owns the writer; the curve code
    // below keeps it on the stack for a single call.
    CachedWriter& writer;
    // Keys go into the same cached writer as the fields around them, which keeps them in stream
    // order.
    void Write(const void* data, size_t size) { writer.Write(data, size); }
};

// Version 2: "m_Curve", then the two wrap modes and the rotation order. The
// same for float, Vector3f and Quaternionf keys; only float key arrays take
// the whole-array stream paths.
template<class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    typedef AnimationCurveTpl<T> value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    // The size of a curve without keys: a 4-byte key count and three 4-byte ints.
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        typename AnimationCurveTpl<T>::KeyframeContainer keys;
        // Kinds that do not read work on a copy of the curve's keys. Readers start with an empty
        // container and hand it to the curve through Assign at the end.
        if constexpr (!TransferFunction::kIsReading)
            keys = data.GetKeys();
        // Chosen at compile time by exact type: StreamedSwapReader and the type-tree kinds take
        // the general branch even for float keys. Both shortcuts therefore have to keep the layout
        // that the general branch describes.
        if constexpr (std::is_same_v<T, float> && std::is_same_v<TransferFunction, StreamedReader>)
            TransferKeyframeArray(keys, transfer);
        else if constexpr (std::is_same_v<T, float> && std::is_same_v<TransferFunction, StreamedWriter>)
        {
            CachedWriterKeyframeSink sink{transfer.GetCachedWriter()};
            WriteKeyframeArray(keys.data(), keys.size(), sink);
        }
        else
            transfer.TransferWithTypeString(keys, "m_Curve", "vector");
        // Seeded with the curve's current modes, which are what a writer stores. If a reader
        // leaves one of these fields untouched, the setter below puts the old value back.
        int preInfinity = data.GetPreInfinity();
        int postInfinity = data.GetPostInfinity();
        int rotationOrder = data.GetRotationOrder();
        transfer.Transfer(preInfinity, "m_PreInfinity", kHideInEditorMask);
        transfer.Transfer(postInfinity, "m_PostInfinity", kHideInEditorMask);
        transfer.Transfer(rotationOrder, "m_RotationOrder", kHideInEditorMask);
        if constexpr (TransferFunction::kIsReading)
        {
            // Takes a pointer to the first key and one past the last, so zero keys give an empty
            // range.
            data.Assign(keys.data(), keys.data() + keys.size());
            data.SetPreInfinity(preInfinity);
            data.SetPostInfinity(postInfinity);
            data.SetRotationOrder(rotationOrder);
            // Comes after the keys and all three modes are in place, so that nothing cached from
            // the previous ones stays in use.
            data.InvalidateCache();
        }
    }
};
