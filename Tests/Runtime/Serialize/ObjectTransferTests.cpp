/*
 * Exercises the transfer functions that write, read, remap and copy the fields of an object. The
 * fixture makes objects and deletes them after each test, while small holder structs push a single
 * shared type through the same writer and readers. Written bytes are compared with literal ones,
 * so the tests pin the stored layout as well as the round trip. The later tests run the ID
 * functors over linked objects: the collector, the clone remap and the copy between two objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/RemapFunctors.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "SerializeTestObjects.h"
#include "SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The log text expected when a read goes beyond the end of its data.
const char* const kCorrupt = "is corrupted! Remove it and launch kemra again!\n[Position out of bounds!]";

// Gives a lone matrix the Transfer method that the byte helpers call; the holders below do the
// same for their types.
struct MatrixHolder
{
    DECLARE_SERIALIZE_NO_PPTR(MatrixHolder)
    Matrix4x4f m_Matrix;
};
template<class TransferFunction>
void MatrixHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Matrix, "m_Matrix");
}

struct ColorHolder
{
    DECLARE_SERIALIZE_NO_PPTR(ColorHolder)
    ColorRGBA32 m_Color;
    // Follows the colour so that a swapping reader has a true 32-bit number to swap right after
    // four bytes it must leave alone.
    uint32_t m_Word = 0;
};
template<class TransferFunction>
void ColorHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Word, "m_Word");
}

struct CurveHolder
{
    DECLARE_SERIALIZE_NO_PPTR(CurveHolder)
    AnimationCurve m_Curve;
};
template<class TransferFunction>
void CurveHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Curve, "m_Curve");
}

// Records what the remap transfer hands over; answers ID + 1000.
struct RecordingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        return instanceID + 1000;
    }
    std::vector<std::pair<int32_t, TransferMetaFlags>> seen;
};

class ObjectTransferTests : public testing::Test
{
protected:
    void SetUp() override { SetCurrentThreadAsMainThread(); }
    void TearDown() override
    {
        // The fixture owns what Make returns, so a test must not delete such an object itself.
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    template<class T>
    T* Make()
    {
        T* object = NewTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    std::vector<Object*> m_Objects;
};
}

TEST_F(ObjectTransferTests, EveryShapeRoundTripsThroughTheStreamedReader)
{
    SerializeTestObject* source = Make<SerializeTestObject>();
    source->Fill(3);
    dynamic_array<uint8_t> buffer(kMemDefault);
    WriteObjectToVector(*source, buffer, 0);
    SerializeTestObject* destination = Make<SerializeTestObject>();
    // The two must differ before the read, or their equality afterwards would prove nothing.
    EXPECT_FALSE(destination->SameData(*source));
    LogCapture log;
    ReadObjectFromVector(*destination, buffer, 0);
    EXPECT_EQ(0u, log.Count());
    EXPECT_TRUE(destination->SameData(*source));
    // Written again, the copy gives the same bytes.
    dynamic_array<uint8_t> again(kMemDefault);
    WriteObjectToVector(*destination, again, 0);
    // Asserted before the compare, because memcmp reads buffer.size() bytes from both arrays.
    ASSERT_EQ(buffer.size(), again.size());
    EXPECT_EQ(0, memcmp(buffer.data(), again.data(), buffer.size()));
}

TEST_F(ObjectTransferTests, ABufferShortOfItsLastByteReadsTheValueAsZeros)
{
    SerializeTestObject* source = Make<SerializeTestObject>();
    source->Fill(1);
    dynamic_array<uint8_t> buffer(kMemDefault);
    WriteObjectToVector(*source, buffer, 0);
    // Dropping one byte cuts into the value written last, m_Last, and leaves all the fields before
    // it whole.
    buffer.resize_uninitialized(buffer.size() - 1);
    SerializeTestObject* destination = Make<SerializeTestObject>();
    LogCapture log;
    ReadObjectFromVector(*destination, buffer, 0);
    EXPECT_EQ(2u, log.CountContaining(kCorrupt));
    EXPECT_EQ(2u, log.CountContaining("'MemoryStream'"));
    EXPECT_FALSE(log.Contains("Error while reading serialized data."));
    EXPECT_EQ(source->m_Name, destination->m_Name);
    EXPECT_EQ(source->m_Typeless, destination->m_Typeless);
    // The cut value comes back as zero, not as a mix of the bytes that were still there, and the
    // fields read before it keep their data.
    EXPECT_EQ(0, destination->m_Last);
}

TEST(SharedTypeTransferTests, MatrixStreamsRowByRow)
{
    MatrixHolder holder;
    holder.m_Matrix.SetIdentity();
    holder.m_Matrix.SetPosition(Vector3f(12.0f, 13.0f, 14.0f));
    const std::vector<uint8_t> bytes = WriteBytes(holder);
    ASSERT_EQ(64u, bytes.size());
    // The fourth float of the stream is the end of the first row, which holds the x position:
    // 12.0f is 0x41400000, stored low byte first as 00 00 40 41. Stored column by column, the
    // position would start at byte 48 instead.
    EXPECT_EQ(Bytes({0, 0, 0x40, 0x41}), std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16));
    MatrixHolder back;
    ReadBytes<StreamedReader>(bytes, back);
    EXPECT_EQ(0, memcmp(&back.m_Matrix, &holder.m_Matrix, 64));
}

TEST(SharedTypeTransferTests, SwapReaderKeepsA32BitColourInStoredOrder)
{
    // r g b a, then a big-endian word.
    const std::vector<uint8_t> bytes = Bytes({10, 20, 30, 40, 0x01, 0x02, 0x03, 0x04});
    ColorHolder swapped;
    ReadBytes<StreamedSwapReader>(bytes, swapped);
    // A colour is four single bytes to the swapping reader. Swapped as one 32-bit number it would
    // come back as 40, 30, 20, 10.
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), swapped.m_Color);
    // The word is swapped: the stored bytes 01 02 03 04 are taken with the high byte first.
    EXPECT_EQ(0x01020304u, swapped.m_Word);
    ColorHolder plain;
    ReadBytes<StreamedReader>(bytes, plain);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), plain.m_Color);
    // The writer stores the bytes in memory order.
    const std::vector<uint8_t> written = WriteBytes(plain);
    ASSERT_EQ(8u, written.size());
    EXPECT_EQ(Bytes({10, 20, 30, 40}), std::vector<uint8_t>(written.begin(), written.begin() + 4));
}

TEST(SharedTypeTransferTests, CurveKeysAreCountThenSixteenBytesEach)
{
    CurveHolder holder;
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f, 2.0f, 3.0f), Keyframe(4.0f, 5.0f, 6.0f, 7.0f)};
    holder.m_Curve.Assign(keys, keys + 2);
    holder.m_Curve.SetPostInfinity(0);
    const std::vector<uint8_t> bytes = WriteBytes(holder);
    // A 4-byte count, two keys of 16 bytes and 12 bytes for the rest of the curve make 48.
    ASSERT_EQ(4u + 32 + 12, bytes.size());
    float fifth;
    // Offset 20 is past the count and the first key, so this is the time of the second key. It is
    // copied out with memcpy because a byte buffer may not be read through a float pointer.
    memcpy(&fifth, bytes.data() + 4 + 16, 4);
    EXPECT_EQ(4.0f, fifth);
    CurveHolder back;
    ReadBytes<StreamedReader>(bytes, back);
    ASSERT_EQ(2, back.m_Curve.GetKeyCount());
    EXPECT_EQ(7.0f, back.m_Curve.GetKey(1).outSlope);
    EXPECT_EQ(0, back.m_Curve.GetPostInfinity());
    // The evaluation caches were reset: the new keys are evaluated.
    EXPECT_FLOAT_EQ(5.0f, back.m_Curve.Evaluate(4.0f));
}

TEST(SharedTypeTransferTests, CurveClaimingMoreKeysThanTheDataHoldsReadsNone)
{
    // The first four bytes are the key count, 0x7FFFFFFF or 2147483647 keys, with 12 bytes left,
    // which is less than one key of 16.
    const std::vector<uint8_t> bytes = Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    LogCapture log;
    CurveHolder back;
    ReadBytes<StreamedReader>(bytes, back);
    // The count is checked against the data before it is believed, so the curve stays empty and
    // the log gets a single message.
    EXPECT_EQ(0, back.m_Curve.GetKeyCount());
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
}

TEST(SharedTypeTransferTests, KeyframeArrayTakesTheReadersLabelWhenEmpty)
{
    dynamic_array<uint8_t> data(kMemDefault);
    // One key: the count 1, time 1.0 (00 00 80 3F), value 2.0 (00 00 00 40) and two zero slopes,
    // 20 bytes in all.
    const uint8_t bytes[] = {1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0};
    data.assign(bytes, bytes + sizeof(bytes));
    MemoryCacheReader source(data);
    // The label given to the reader differs from the one the array is built with below, so the
    // label found afterwards tells which of the two won.
    StreamedReader reader(0, kMemAnimation);
    reader.GetCachedReader().InitRead(source, 0, data.size());
    dynamic_array<Keyframe> keys(kMemDefault);
    TransferKeyframeArray(keys, reader);
    // The read stops exactly at the end of the 20 bytes.
    EXPECT_EQ(20u, reader.GetCachedReader().End());
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(kMemAnimation, keys.get_label());
    EXPECT_EQ(1.0f, keys[0].time);
    EXPECT_EQ(2.0f, keys[0].value);
}

TEST_F(ObjectTransferTests, RemapWithoutWriteBackLeavesEveryFieldAlone)
{
    SerializeTestObject* object = Make<SerializeTestObject>();
    object->Fill(2);
    // Filled with the same number as the first object, it serves as the untouched reference for
    // the compare after the remap.
    SerializeTestObject* copy = Make<SerializeTestObject>();
    copy->Fill(2);
    RecordingFunctor functor;
    // The second argument turns off the write back. The functor answers a different ID for every
    // reference, so a stored answer would show in the compare.
    PPtrRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&functor);
    object->VirtualRedirectTransfer(transfer);
    EXPECT_TRUE(object->SameData(*copy));
    // Table values (2), strong, weak, two links: in field order.
    ASSERT_EQ(6u, functor.seen.size());
    EXPECT_EQ(std::make_pair(4, TransferMetaFlags(0)), functor.seen[0]);
    EXPECT_EQ(std::make_pair(-4, TransferMetaFlags(0)), functor.seen[1]);
    EXPECT_EQ(std::make_pair(14, TransferMetaFlags(kStrongPPtrMask)), functor.seen[2]);
    EXPECT_EQ(std::make_pair(16, TransferMetaFlags(0)), functor.seen[3]);
    // Array elements carry the flags pushed for the array.
    EXPECT_EQ(std::make_pair(2, TransferMetaFlags(kStrongPPtrMask)), functor.seen[4]);
    EXPECT_EQ(std::make_pair(4, TransferMetaFlags(kStrongPPtrMask)), functor.seen[5]);
}

TEST_F(ObjectTransferTests, RemapWithWriteBackStoresTheAnswers)
{
    SerializeTestObject* object = Make<SerializeTestObject>();
    object->Fill(2);
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    object->VirtualRedirectTransfer(transfer);
    // The answers are the old IDs plus 1000: 14 becomes 1014 here, and -4 in the table becomes
    // 996.
    EXPECT_EQ(1014, object->m_Strong.GetInstanceID());
    EXPECT_EQ(1016, object->m_Weak.GetInstanceID());
    EXPECT_EQ(1002, object->m_Links[0].GetInstanceID());
    EXPECT_EQ(996, object->m_Table["second"].GetInstanceID());
    // A plain number is not a reference, so it is not offered to the functor and keeps its value.
    EXPECT_EQ(2003, object->m_Int);
}

TEST(PPtrRemapTransferTests, MetaFlagsAccumulateAndPopBack)
{
    PPtrRemapTransfer transfer(0, false);
    EXPECT_EQ(0u, transfer.GetMetaFlags());
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x1);
    // A push adds to the flags already set, 0x40 and 0x1 giving 0x41, and a pop goes back to the
    // set before it instead of clearing everything.
    EXPECT_EQ(0x41u, transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    EXPECT_EQ(0x40u, transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    EXPECT_EQ(0u, transfer.GetMetaFlags());
}

TEST(CloneRemapTableTests, FindsOnlyExactSources)
{
    CloneRemapTable empty;
    RemapFunctorTempRemapTable none(empty);
    // With nothing in the table an ID is answered with itself.
    EXPECT_EQ(42, none.GenerateInstanceID(42, 0));

    CloneRemapTable table;
    table.Add(30, -300);
    table.Add(10, -100);
    table.Add(20, -200);
    // The pairs went in as 30, 10, 20, and all lookups come after this sort.
    table.Sort();
    RemapFunctorTempRemapTable remap(table);
    // The last three IDs lie below, between and above the entries, and all come back unchanged.
    const struct { int32_t id; int32_t expected; } cases[] = {{10, -100}, {20, -200}, {30, -300}, {5, 5}, {15, 15}, {35, 35}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, remap.GenerateInstanceID(c.id, kStrongPPtrMask)) << c.id;
    // 25 falls between two entries. A search that stopped at the next larger key without comparing
    // it would hand back the entry of 30.
    EXPECT_EQ(table.end(), table.Find(25));
    EXPECT_EQ(-200, table.Find(20)->second);
}

TEST_F(ObjectTransferTests, CollectorFollowsStrongLinksOnly)
{
    LinkObject* root = Make<LinkObject>();
    LinkObject* strong = Make<LinkObject>();
    LinkObject* weak = Make<LinkObject>();
    LinkObject* deeper = Make<LinkObject>();
    // The root also links to itself, so the collector has to notice IDs it already holds.
    root->m_Strong = {PPtr<Object>(root), PPtr<Object>(strong)};
    root->m_Weak = PPtr<Object>(weak);
    // The second link names no object. Its ID must stay out of the result, which lists objects
    // that were found.
    strong->m_Strong = {PPtr<Object>(deeper), PPtr<Object>::FromInstanceID(-999998)};
    weak->m_Strong = {PPtr<Object>(deeper)};
    InstanceIDSet ids;
    CollectReferencedIDs(*root, ids);
    // The weak object is missing although it has a strong link of its own. What it links to is
    // present because another strong path reaches it.
    const InstanceIDSet expected = {root->GetInstanceID(), strong->GetInstanceID(), deeper->GetInstanceID()};
    EXPECT_EQ(expected, ids);

    InstanceIDSet self;
    CollectReferencedIDs(*deeper, self);
    // An object without links still yields its own ID.
    EXPECT_EQ(InstanceIDSet({deeper->GetInstanceID()}), self);
}

TEST_F(ObjectTransferTests, CollectorWalksAChainOfAHundredThousandLinks)
{
    // Long enough that one nested call per link could use up the stack, so the walk has to keep
    // its pending work elsewhere.
    const int kLength = 100000;
    std::vector<LinkObject*> chain;
    for (int i = 0; i < kLength; ++i)
        chain.push_back(Make<LinkObject>());
    for (int i = 0; i + 1 < kLength; ++i)
        chain[i]->m_Strong = {PPtr<Object>(chain[i + 1])};
    // The last object links back to the first. The walk must end by finding the ID already
    // collected, since no link in the ring is empty.
    chain.back()->m_Strong = {PPtr<Object>(chain.front())};
    InstanceIDSet ids;
    CollectReferencedIDs(*chain.front(), ids);
    EXPECT_EQ((size_t)kLength, ids.size());
}

TEST_F(ObjectTransferTests, CopySerializedCopiesStateAndAwakens)
{
    SerializeTestObject* source = Make<SerializeTestObject>();
    source->Fill(5);
    SerializeTestObject* destination = Make<SerializeTestObject>();
    LogCapture log;
    CopySerialized(*source, *destination);
    EXPECT_EQ(0u, log.Count());
    EXPECT_TRUE(destination->SameData(*source));
    // The copy is awakened as an object made from code, not as one loaded from disk.
    EXPECT_EQ(kInstantiateOrCreateFromCodeAwakeFromLoad, destination->lastAwakeMode);
}

TEST_F(ObjectTransferTests, CopySerializedRefusesDifferentClasses)
{
    SerializeTestObject* source = Make<SerializeTestObject>();
    source->Fill(5);
    LinkObject* destination = Make<LinkObject>();
    // A marker value: finding 77 still there after the refused copy shows that no field was
    // touched.
    destination->m_Weak = PPtr<Object>::FromInstanceID(77);
    LogCapture log;
    CopySerialized(*source, *destination);
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(77, destination->m_Weak.GetInstanceID());
    EXPECT_TRUE(destination->m_Strong.empty());
}

TEST_F(ObjectTransferTests, CopySerializedComparesTheLayoutsOfScriptObjects)
{
    ScriptLikeObject* source = Make<ScriptLikeObject>();
    // Both objects have the same class, and this flag makes their serialized fields differ.
    // Comparing classes alone would let the copy through.
    source->hasExtra = true;
    source->m_Value = 5;
    source->m_Extra = 6;
    ScriptLikeObject* other = Make<ScriptLikeObject>();
    other->m_Value = 1;
    {
        // The extra block ends this capture before the second copy starts its own, whose count
        // must be zero.
        LogCapture log;
        CopySerialized(*source, *other);
        EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
        EXPECT_EQ(1, other->m_Value);
    }
    ScriptLikeObject* same = Make<ScriptLikeObject>();
    same->hasExtra = true;
    LogCapture log;
    CopySerialized(*source, *same);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(5, same->m_Value);
    EXPECT_EQ(6, same->m_Extra);
}

TEST_F(ObjectTransferTests, ClonedDataNamesTheClones)
{
    LinkObject* a = Make<LinkObject>();
    LinkObject* b = Make<LinkObject>();
    LinkObject* outside = Make<LinkObject>();
    a->m_Strong = {PPtr<Object>(b), PPtr<Object>(outside)};
    b->m_Strong = {PPtr<Object>(a)};
    b->m_Weak = PPtr<Object>(b);
    LinkObject* cloneA = Make<LinkObject>();
    LinkObject* cloneB = Make<LinkObject>();
    CloneRemapTable table;
    table.Add(a->GetInstanceID(), cloneA->GetInstanceID());
    table.Add(b->GetInstanceID(), cloneB->GetInstanceID());
    // Sorted once all pairs are in, before the copy looks up the links in it.
    table.Sort();
    CopyClonedObjectsData(table);
    ASSERT_EQ(2u, cloneA->m_Strong.size());
    // The link from a to b becomes one from clone to clone, while the link to an object without a
    // clone keeps its old target.
    EXPECT_EQ(cloneB->GetInstanceID(), cloneA->m_Strong[0].GetInstanceID());
    EXPECT_EQ(outside->GetInstanceID(), cloneA->m_Strong[1].GetInstanceID());
    ASSERT_EQ(1u, cloneB->m_Strong.size());
    EXPECT_EQ(cloneA->GetInstanceID(), cloneB->m_Strong[0].GetInstanceID());
    // A link of b to itself points at the clone of b, not back at the source.
    EXPECT_EQ(cloneB->GetInstanceID(), cloneB->m_Weak.GetInstanceID());
    // The sources are untouched.
    EXPECT_EQ(b->GetInstanceID(), a->m_Strong[0].GetInstanceID());
}

namespace
{
// Objects "in a file": not in the instance-ID map, handed out by a stand-in
// persistent manager that records every load it is asked for.
struct FileObjects
{
    // Static, because the load hook is a plain function that receives an instance ID and no other
    // context.
    static inline std::vector<LinkObject*> objects;
    static inline std::vector<int32_t> loads;
    static Object* Load(int32_t instanceID)
    {
        loads.push_back(instanceID);
        for (LinkObject* object : objects)
            if (object->GetInstanceID() == instanceID)
                return object;
        return nullptr;
    }
};
}

TEST_F(ObjectTransferTests, CollectorVisitsDepthFirstInFieldOrder)
{
    // A -> [B, C], B -> [D], D -> [C]: descending where each link is met
    // visits A, B, D, C and meets C once more from A.
    for (int i = 0; i < 4; ++i)
    {
        // Built by hand and not through Make, which keeps the object out of the instance-ID map,
        // so the collector has to ask the load hook for it. The loop at the end of the test must
        // therefore destroy and free it by hand too.
        LinkObject* object = new (KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(LinkObject), 16)) LinkObject(kMemBaseObject);
        // A, B, C and D get 100, 102, 104 and 106.
        object->SetInstanceID(100 + 2 * i);
        FileObjects::objects.push_back(object);
    }
    LinkObject* a = FileObjects::objects[0];
    LinkObject* b = FileObjects::objects[1];
    LinkObject* c = FileObjects::objects[2];
    LinkObject* d = FileObjects::objects[3];
    a->m_Strong = {PPtr<Object>(b), PPtr<Object>(c)};
    b->m_Strong = {PPtr<Object>(d)};
    d->m_Strong = {PPtr<Object>(c)};
    PersistentManagerHooks hooks = {};
    hooks.loadObject = FileObjects::Load;
    // The hooks live on this test's stack, so they are taken out again once the walk is over,
    // before the pointer to them would go stale.
    SetPersistentManagerHooks(&hooks);

    InstanceIDSet ids;
    IDCollectorFunctor collector(ids);
    collector.GenerateInstanceID(a->GetInstanceID(), kStrongPPtrMask);
    SetPersistentManagerHooks(nullptr);

    // In IDs the order is A, B, D, C, then C again. C is met under D first because B is followed
    // to its end before the second link of A. The second meeting asks for the object again but
    // adds nothing to the set.
    EXPECT_EQ(std::vector<int32_t>({100, 102, 106, 104, 104}), FileObjects::loads);
    EXPECT_EQ(InstanceIDSet({100, 102, 104, 106}), ids);
    for (LinkObject* object : FileObjects::objects)
    {
        object->~LinkObject();
        KEMRA_FREE(kMemBaseObject, object);
    }
    // The list outlives the test, and its pointers are dead from here on.
    FileObjects::objects.clear();
}
