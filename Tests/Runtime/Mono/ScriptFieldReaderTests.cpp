/*
 * Checks that script fields stored as bytes are read back correctly by the streamed reader. The
 * input is either put together by hand from small byte helpers or produced by WriteScriptFields
 * from a filled probe; it is then read into another probe, and the test compares values, object
 * identity, the position reached and, for damaged data, the log. Identity counts as much as the
 * values, because a read is expected to keep the arrays, lists, strings and nested objects a field
 * already holds when the stored data permits it. The allocation failure hook, the IMGUI interface
 * and the recorded event lists are process-wide state, so the tests that use them set, clear or
 * restore them around the read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"
#include "Tests/Runtime/Mono/ScriptFieldTestSupport.h"
#include "Tests/Support/LogCapture.h"

using namespace kemratests;

namespace
{
// Gives the floats' in-memory bytes with no count in front. A stored array or list therefore needs
// Int32Bytes(count) before it, as in Concat({Int32Bytes(2), FloatBytes({1, 2})}), which makes 4 +
// 8 = 12 bytes.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    // An empty list may have a null begin() and an empty vector a null data(), and memcpy must not
    // be given null pointers even for zero bytes.
    if (values.size() != 0)
        std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Takes ints so that character literals and values above 0x7F can be mixed in one braced list;
// only the low eight bits of each value are kept.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back((uint8_t)v);
    return out;
}

std::vector<uint8_t> Zeros(size_t count)
{
    return std::vector<uint8_t>(count, 0);
}

// The result is built from pointer and size, so a zero character inside the script string would
// survive into it. The "zero byte cuts" case relies on this: a string read as 'a', 0, 'b' would
// not compare equal to "a".
std::string Utf8(covane::String* string)
{
    EngineString text;
    ScriptingStringToUTF8(text, string);
    return std::string(text.c_str(), text.size());
}

// Copies the first `count` elements. The caller vouches that the array holds floats and has at
// least that many of them, as nothing here checks either. With a count of 0 the array is not
// touched at all.
std::vector<float> Floats(covane::Array* array, size_t count)
{
    std::vector<float> out(count);
    if (count != 0)
        std::memcpy(out.data(), covane::ArrayElements(array), count * sizeof(float));
    return out;
}

// T only names the probe's C++ type; the fields to read come from `className`, so the two must
// describe the same class. The result is compared with the byte count, which shows that the read
// neither stopped early nor ran past the object.
template<class T>
uint64_t Read(const std::vector<uint8_t>& bytes, T* probe, const char* className,
    TransferInstructionFlags flags = kNoTransferInstructionFlags)
{
    return ReadScriptFields(bytes, probe, FieldProbeClass(className), nullptr, flags);
}
}

namespace
{
// Reads `bytes`, placed `offset` bytes into the stream, with the list `kind`
// builds for the class; answers the position after the object.
uint64_t ReadWithList(const std::vector<uint8_t>& bytes, size_t offset, void* instance, ScriptingClassPtr klass,
    const ScriptTransferKindCommands& kind)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The filler is nonzero, so a read that started too early would pick up 0xEE bytes and show up
    // as wrong values instead of passing as zeros.
    buffer.resize_initialized(offset, 0xEE);
    for (uint8_t byte : bytes)
        buffer.push_back(byte);
    MemoryCacheReader source(buffer);
    // The reader works on `source`, which in turn reads from `buffer`, so all three have to stay
    // alive until End() has been asked for the position.
    StreamedReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, offset, bytes.size());
    // The commands are run against a StreamedReader, so `kind` has to be the streamed reader's
    // table or a variation of it, such as the one without plain runs.
    ScriptTransferCommandList list = BuildCommands(klass, kind);
    RunScriptTransferCommands(list.commands, &reader, ScriptTransferRunArguments{1, instance, klass});
    return reader.GetCachedReader().End();
}
}

// Runs of plain fields read what the same fields read one command each read,
// wherever the object starts in the stream's blocks (runs that cross a
// block's end take the field-by-field path).
TEST_F(ScriptFieldFixture, ScriptFieldPlainRunsReadAsFieldByFieldReads)
{
    // This is a copy, so clearing the entry below leaves the shared table alone. Without a
    // plainFieldRun command the builder has to give each plain field its own command, which makes
    // the reference result the runs are compared with.
    ScriptTransferKindCommands fieldByField = GetStreamedReaderCommands();
    fieldByField.plainFieldRun = nullptr;
    // The makers return void* so that probes of unrelated types fit the one `make` signature in
    // the table. Each call makes a fresh object.
    auto callbackDerived = [] {
        auto* probe = NewProbe<CallbackDerived>("CallbackDerived");
        probe->baseValue = -7;
        // Four different bytes, so a swapped, shifted or partly copied value cannot look right by
        // chance.
        probe->middleValue = 0x01020304;
        probe->ownValue = 99;
        return static_cast<void*>(probe);
    };
    auto structProbe = [] {
        auto* probe = NewProbe<StructProbe>("StructProbe");
        probe->before = 3;
        probe->single = Pair{-1, 0x7FFFFFFF};
        return static_cast<void*>(probe);
    };
    auto renamedProbe = [] {
        auto* probe = NewProbe<RenamedProbe>("RenamedProbe");
        probe->count = 12;
        probe->state = -3;
        probe->spot = KemraEngine::Vector3{0.5f, -2, 1e30f};
        probe->plain = 0x0BADF00D;
        return static_cast<void*>(probe);
    };
    auto boolField = [] {
        auto* probe = NewProbe<BoolField>("BoolField");
        probe->value = true;
        return static_cast<void*>(probe);
    };
    // SIZE_MAX means that all of the bytes must come back, since it is cut down to the written
    // size below. WriteProbe stops at 64 because its reference does not survive the trip.
    const struct
    {
        const char* className;
        std::function<void*()> make;
        const char* runs;  // the reader's list, in RecordCommands' words
        size_t sameBytes;  // how many leading bytes read back unchanged
    } rows[] = {
        {"WriteProbe", [] { return static_cast<void*>(MakeWriteProbe()); }, "run:4", 64},
        {"CallbackDerived", callbackDerived, "run:3", SIZE_MAX},
        {"StructProbe", structProbe, "run:1", SIZE_MAX},
        {"RenamedProbe", renamedProbe, "run:2", SIZE_MAX},
        {"BoolField", boolField, "run:1", SIZE_MAX},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.className);
        ScriptingClassPtr klass = FieldProbeClass(row.className);
        const ScriptTransferKindCommands& reader = GetStreamedReaderCommands();
        const std::vector<std::string> recorded = RecordCommands(BuildCommands(klass, reader).commands, reader);
        // Makes sure the comparison means something: the normal list must contain the expected
        // run, and the other list must contain no entry starting with "run:". Without these checks
        // two identical lists would pass the whole test.
        EXPECT_NE(recorded.end(), std::find(recorded.begin(), recorded.end(), std::string(row.runs)));
        const std::vector<std::string> unfused = RecordCommands(BuildCommands(klass, fieldByField).commands, fieldByField);
        EXPECT_EQ(unfused.end(), std::find_if(unfused.begin(), unfused.end(),
                                     [](const std::string& line) { return line.rfind("run:", 0) == 0; }));
        const std::vector<uint8_t> bytes = WriteScriptFields(row.make(), klass);
        const size_t sameBytes = std::min(bytes.size(), row.sameBytes);
        // Tries the 64 starting positions 0, 4, ... 252. All are multiples of four, so the
        // object's own four-byte alignment stays the same while its place relative to a block's
        // end moves.
        for (size_t offset = 0; offset < 256; offset += 4)
        {
            SCOPED_TRACE(offset);
            // MonoBehaviour is only the static type used for the pointer; the class name decides
            // which object is made.
            void* runs = NewProbe<KemraEngine::MonoBehaviour>(row.className);
            void* fields = NewProbe<KemraEngine::MonoBehaviour>(row.className);
            EXPECT_EQ(offset + bytes.size(), ReadWithList(bytes, offset, runs, klass, reader));
            EXPECT_EQ(offset + bytes.size(), ReadWithList(bytes, offset, fields, klass, fieldByField));
            // Both objects are written out again and compared as bytes, which covers all stored
            // fields of any row's class without naming them. It also shows a difference that the
            // end position alone would hide.
            const std::vector<uint8_t> again = WriteScriptFields(runs, klass);
            EXPECT_EQ(WriteScriptFields(fields, klass), again);
            // The probe's reference names no live object and reads as null;
            // everything before it comes back as written.
            ASSERT_GE(again.size(), sameBytes);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + sameBytes),
                std::vector<uint8_t>(again.begin(), again.begin() + sameBytes));
        }
    }
}

// ---- Round trip ----

TEST_F(ScriptFieldFixture, ScriptFieldReadGivesBackEveryValueOfTheWriteProbe)
{
    ::Object* native = monotests::NewNative(4);
    // The target is bound to a live native object, unlike in the run test above, so that its
    // stored instance ID can be resolved again and the reference can be compared by identity.
    WriteProbe* source = MakeWriteProbe();
    source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    const std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    // The exact size pins the stored layout. It is an ASSERT because the later checks make no
    // sense if the writer produced something else.
    ASSERT_EQ(172u, bytes.size());

    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    EXPECT_EQ(172u, Read(bytes, read, "WriteProbe"));
    EXPECT_EQ(0x7F, read->byteValue);
    EXPECT_EQ(0x11223344, read->intValue);
    EXPECT_EQ(0x5566, read->shortValue);
    EXPECT_TRUE(read->flag);
    EXPECT_EQ("abc", Utf8(read->text));
    ASSERT_NE(nullptr, read->floats);
    ASSERT_EQ(3u, covane::ArrayLength(read->floats));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Floats(read->floats, 3));
    ASSERT_NE(nullptr, read->list);
    ASSERT_EQ(3, read->list->_size);
    // Only _size elements count as the list's content; _items may be longer, so the length is
    // passed in and not taken from the array.
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Floats(read->list->_items, 3));
    EXPECT_EQ(2.0f, read->position.y);
    EXPECT_EQ(4, read->tint.a);
    EXPECT_EQ(source->target, read->target);
    ASSERT_NE(nullptr, read->curve);
    const auto* curve = GetWrappedNativeValue<AnimationCurve>(read->curve);
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(0u, curve->GetKeys().size());
    EXPECT_EQ(2, curve->GetPreInfinity());
    ASSERT_NE(nullptr, read->gradient);
    EXPECT_EQ(2, GetWrappedNativeValue<Gradient>(read->gradient)->m_NumColorKeys);
    ASSERT_NE(nullptr, read->inner);
    EXPECT_EQ(5, read->inner->a);

    // The same shape again: every container stays, no array is made.
    covane::Array* floats = read->floats;
    covane::ListObject* list = read->list;
    covane::Array* items = read->list->_items;
    Inner* inner = read->inner;
    KemraEngine::AnimationCurve* curveObject = read->curve;
    // Clears the value so that the 5 seen after the second read must have come from the stream and
    // not from the first read.
    read->inner->a = 0;
    // Taken right before the second read, so that the arrays made for the source and by the first
    // read are not counted.
    const uint64_t arrays = covane::ArraysCreatedForTests();
    EXPECT_EQ(172u, Read(bytes, read, "WriteProbe"));
    EXPECT_EQ(arrays, covane::ArraysCreatedForTests());
    EXPECT_EQ(floats, read->floats);
    EXPECT_EQ(list, read->list);
    EXPECT_EQ(items, read->list->_items);
    EXPECT_EQ(inner, read->inner);
    EXPECT_EQ(5, read->inner->a);
    EXPECT_EQ(curveObject, read->curve);
    // Finalizes the wrapped curve and gradient at once instead of leaving them to a later
    // collection. This comes after the last use of their native values.
    FinalizeWrappedNow(read->curve);
    FinalizeWrappedNow(read->gradient);
    monotests::DestroyNative(native);
}

// A read into fields that already hold arrays, a list and an object gives
// what a read into empty fields gives: the same values, each reference
// resolved alike (a held object stays only while it is the live object the
// stored ID names), and containers of the stored length kept.
TEST_F(ScriptFieldFixture, ScriptFieldReadIntoHeldFieldsMatchesAReadIntoEmptyOnes)
{
    ScriptingClassPtr klass = FieldProbeClass("WriteProbe");
    // Makes a script object that merely carries an instance ID and is not bound to a native
    // object. As a source target it puts a chosen ID into the bytes; as a held target it is an
    // impostor that has the right ID but is not the object the ID resolves to.
    auto engineObject = [](int32_t instanceID) {
        auto* object = static_cast<KemraEngine::Object*>(ScriptingNewObject(monotests::EngineClass("Object")));
        object->instanceID = instanceID;
        return object;
    };
    auto bound = [](::Object* native) {
        return static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    };
    ::Object* live = monotests::NewNative(4);
    ::Object* other = monotests::NewNative(4);
    ::Object* gone = monotests::NewNative(4);
    KemraEngine::Object* liveObject = bound(live);
    KemraEngine::Object* otherObject = bound(other);
    KemraEngine::Object* goneObject = bound(gone);
    const int32_t liveID = live->GetInstanceID();
    const int32_t goneID = gone->GetInstanceID();
    // The ID and the script object are taken first, because afterwards there is no native object
    // left to ask. The row using them expects null although the field already holds the object
    // that once had this ID.
    monotests::DestroyNative(gone);
    // Each row combines a stored ID with what the field holds before the read. `expected` depends
    // only on the stored ID, so it applies to the empty probe as well as to the held one.
    const struct
    {
        const char* name;
        int32_t stored;  // the instance ID written
        KemraEngine::Object* held;
        KemraEngine::Object* expected;
    } references[] = {
        {"null over a live object", 0, liveObject, nullptr},
        {"the held object", liveID, liveObject, liveObject},
        {"over another live object", liveID, otherObject, liveObject},
        {"into an empty field", liveID, nullptr, liveObject},
        {"over an unbound object of the same ID", liveID, engineObject(liveID), liveObject},
        {"a destroyed object over its own", goneID, goneObject, nullptr},
        {"a missing object over one of its ID", 1234, engineObject(1234), nullptr},
    };
    // Element i is first + i, so different starting values keep source and held content apart: the
    // sources count up from 1 and 10, the held arrays from -1 and -5.
    auto floatArray = [](int32_t length, float first) {
        covane::Array* array = NewArray("System.Single", (size_t)length);
        for (int32_t i = 0; i < length; ++i)
            reinterpret_cast<float*>(covane::ArrayElements(array))[i] = first + (float)i;
        return array;
    };
    for (const int32_t length : {0, 1, 40})
        for (const int32_t heldLength : {length, length + 2})
            for (const auto& row : references)
            {
                SCOPED_TRACE(testing::Message() << row.name << ", length " << length << ", held " << heldLength);
                WriteProbe* source = MakeWriteProbe();
                source->floats = floatArray(length, 1);
                source->list = FloatList((size_t)length + 1, {});
                // The backing array is one element longer than the list, so the bytes are right
                // only if the writer goes by _size. For length 40 the array holds 10 to 50 and the
                // list's content is 10 to 49; the last element must not be stored.
                source->list->_items = floatArray(length + 1, 10);
                source->list->_size = length;
                source->target = row.stored != 0 ? engineObject(row.stored) : nullptr;
                const std::vector<uint8_t> bytes = WriteScriptFields(source, klass);

                WriteProbe* empty = NewProbe<WriteProbe>("WriteProbe");
                WriteProbe* held = MakeWriteProbe();
                covane::Array* heldFloats = floatArray(heldLength, -1);
                covane::ListObject* heldList = FloatList((size_t)heldLength, {});
                heldList->_items = floatArray(heldLength, -5);
                heldList->_size = heldLength;
                covane::Array* heldItems = heldList->_items;
                held->floats = heldFloats;
                held->list = heldList;
                held->target = row.held;
                EXPECT_EQ(bytes.size(), Read(bytes, empty, "WriteProbe"));
                EXPECT_EQ(bytes.size(), Read(bytes, held, "WriteProbe"));

                // The same expectation for both probes is the point of the test: what a field held
                // before must not influence which object the stored ID gives.
                EXPECT_EQ(row.expected, empty->target);
                EXPECT_EQ(row.expected, held->target);
                ASSERT_NE(nullptr, held->floats);
                ASSERT_EQ((size_t)length, covane::ArrayLength(held->floats));
                EXPECT_EQ(Floats(source->floats, (size_t)length), Floats(held->floats, (size_t)length));
                // The array object stays exactly when the lengths agree. With length 1 and held
                // length 3 a new array of one element has to take its place.
                EXPECT_EQ(heldLength == length, held->floats == heldFloats);
                // The list object stays in either case; when the sizes differ only its _items
                // array is exchanged.
                EXPECT_EQ(heldList, held->list);
                ASSERT_EQ(length, held->list->_size);
                EXPECT_EQ(heldLength == length, held->list->_items == heldItems);
                EXPECT_EQ(Floats(source->list->_items, (size_t)length), Floats(held->list->_items, (size_t)length));
                // Covers the remaining fields, which are not compared one by one: both probes must
                // produce the same bytes.
                EXPECT_EQ(WriteScriptFields(empty, klass), WriteScriptFields(held, klass));
                for (WriteProbe* probe : {empty, held})
                {
                    FinalizeWrappedNow(probe->curve);
                    FinalizeWrappedNow(probe->gradient);
                }
            }
    monotests::DestroyNative(live);
    monotests::DestroyNative(other);
}

TEST_F(ScriptFieldFixture, ScriptFieldReadOfAnotherCountMakesANewArrayOthersKeepTheOld)
{
    Containers* probe = NewProbe<Containers>("Containers");
    Containers* other = NewProbe<Containers>("Containers");
    probe->array = ArrayOf<float>("System.Single", {7, 8});
    // Two fields share one array. As the stored count 3 differs from the held length 2, the read
    // must give the first probe a new array; changing the old one in place would alter the other
    // probe as well.
    other->array = probe->array;
    // The array's count and three floats, followed by a zero count for each of the two lists: 4 +
    // 12 + 4 + 4 = 24 bytes.
    const std::vector<uint8_t> bytes = Concat({Int32Bytes(3), FloatBytes({1, 2, 3}), Int32Bytes(0), Int32Bytes(0)});
    EXPECT_EQ(bytes.size(), Read(bytes, probe, "Containers"));
    ASSERT_NE(other->array, probe->array);
    EXPECT_EQ(3u, covane::ArrayLength(probe->array));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Floats(probe->array, 3));
    EXPECT_EQ(2u, covane::ArrayLength(other->array));
    EXPECT_EQ((std::vector<float>{7, 8}), Floats(other->array, 2));
}

// ---- Edge cases ----

TEST_F(ScriptFieldFixture, ScriptFieldReaderEdgeCases)
{
    // One read: `fill` prepares the new object, `bytes` is the stored form and must be consumed
    // completely, and `check` looks at the result.
    struct Case
    {
        const char* name;
        const char* className;
        std::function<void(void*)> fill;
        std::vector<uint8_t> bytes;
        std::function<void(void*)> check;
    };
    // These carry an object's identity from a case's fill to its check. The lambdas hold them by
    // reference and run only in the loop below, so they have to be declared outside the table, and
    // a later fill may overwrite them.
    covane::ListObject* longList = nullptr;
    covane::Array* longItems = nullptr;
    Inner* kept = nullptr;
    covane::String* keptString = nullptr;
    covane::Array* keptArray = nullptr;
    const std::vector<uint8_t> emptyLists = Concat({Int32Bytes(0), Int32Bytes(0)});
    // Strings are stored as a byte count, the UTF-8 bytes and padding up to a multiple of four, so
    // "ab" takes 4 + 2 + 2 = 8 bytes. In the invalid text, 0xC0 cannot begin a UTF-8 sequence and
    // becomes U+FFFD, while the 0x41 after it is still read as 'A'.
    const Case cases[] = {
        {"null array", "Containers", [](void*) {}, Concat({Int32Bytes(2), FloatBytes({1, 2}), emptyLists}),
            [](void* o) {
                auto* c = static_cast<Containers*>(o);
                ASSERT_NE(nullptr, c->array);
                EXPECT_EQ((std::vector<float>{1, 2}), Floats(c->array, covane::ArrayLength(c->array)));
                // A stored count of zero gives an empty list, not null, even where the field held
                // null before.
                ASSERT_NE(nullptr, c->other);
                EXPECT_EQ(0, c->other->_size);
            }},
        {"null list", "Containers", [](void*) {}, Concat({Int32Bytes(0), Int32Bytes(2), FloatBytes({4, 5}), Int32Bytes(0)}),
            [](void* o) {
                auto* c = static_cast<Containers*>(o);
                ASSERT_NE(nullptr, c->list);
                ASSERT_EQ(2, c->list->_size);
                EXPECT_EQ((std::vector<float>{4, 5}), Floats(c->list->_items, 2));
                ASSERT_NE(nullptr, c->array);
                EXPECT_EQ(0u, covane::ArrayLength(c->array));
            }},
        {"equal-size list with a longer array", "Containers",
            [&](void* o) {
                auto* c = static_cast<Containers*>(o);
                // Two elements in an array of eight. The stored count 2 matches _size, so the
                // longer array must stay: the list is compared by its size, not by its capacity.
                c->list = longList = FloatList(8, {1, 2});
                longItems = longList->_items;
            },
            Concat({Int32Bytes(0), Int32Bytes(2), FloatBytes({5, 6}), Int32Bytes(0)}),
            [&](void* o) {
                auto* c = static_cast<Containers*>(o);
                EXPECT_EQ(longList, c->list);
                EXPECT_EQ(longItems, c->list->_items);
                EXPECT_EQ(8u, covane::ArrayLength(c->list->_items));
                EXPECT_EQ(2, c->list->_size);
                EXPECT_EQ((std::vector<float>{5, 6}), Floats(c->list->_items, 2));
            }},
        {"empty string", "StringField", [](void*) {}, Int32Bytes(0),
            [](void* o) {
                auto* s = static_cast<StringField*>(o);
                ASSERT_NE(nullptr, s->value);
                EXPECT_EQ(0, covane::StringLength(s->value));
            }},
        {"zero byte cuts", "StringField", [](void*) {}, Bytes({3, 0, 0, 0, 'a', 0, 'b', 0}),
            [](void* o) { EXPECT_EQ("a", Utf8(static_cast<StringField*>(o)->value)); }},
        {"invalid UTF-8", "StringField", [](void*) {}, Bytes({2, 0, 0, 0, 0xC0, 0x41, 0, 0}),
            [](void* o) { EXPECT_EQ("\xEF\xBF\xBD" "A", Utf8(static_cast<StringField*>(o)->value)); }},
        // Strings never change: an equal ASCII text keeps the field's string.
        {"equal text keeps the string", "StringField",
            [&](void* o) { static_cast<StringField*>(o)->value = keptString = covane::StringNew("ab"); },
            Bytes({2, 0, 0, 0, 'a', 'b', 0, 0}),
            [&](void* o) { EXPECT_EQ(keptString, static_cast<StringField*>(o)->value); }},
        {"other text replaces the string", "StringField",
            [&](void* o) { static_cast<StringField*>(o)->value = keptString = covane::StringNew("ab"); },
            Bytes({2, 0, 0, 0, 'a', 'c', 0, 0}),
            [&](void* o) {
                EXPECT_NE(keptString, static_cast<StringField*>(o)->value);
                EXPECT_EQ("ac", Utf8(static_cast<StringField*>(o)->value));
                EXPECT_EQ("ab", Utf8(keptString));
            }},
        {"code units equal to the bytes are not the text", "StringField",
            [&](void* o) {
                // As UTF-16 these are the two characters U+00C3 and U+00A9, while the stored bytes
                // C3 A9 are UTF-8 for the single character U+00E9. Comparing bytes with code units
                // one by one would call them equal and wrongly keep the old string.
                const char16_t units[] = {0xC3, 0xA9};
                static_cast<StringField*>(o)->value = keptString = covane::StringNewUTF16(units, 2);
            },
            Bytes({2, 0, 0, 0, 0xC3, 0xA9, 0, 0}),
            [&](void* o) {
                EXPECT_NE(keptString, static_cast<StringField*>(o)->value);
                EXPECT_EQ("\xC3\xA9", Utf8(static_cast<StringField*>(o)->value));
            }},
        {"string elements: equal kept, other replaced", "StringArrayField",
            [&](void* o) {
                auto* f = static_cast<StringArrayField*>(o);
                f->value = covane::ArrayNew(covane::ClassFromFullName("System.String"), 2);
                covane::ArraySetObject(f->value, 0, keptString = covane::StringNew("x"));
                covane::ArraySetObject(f->value, 1, covane::StringNew("y"));
                keptArray = f->value;
            },
            Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 1, 0, 0, 0, 'z', 0, 0, 0}),
            [&](void* o) {
                auto* f = static_cast<StringArrayField*>(o);
                // The count is still 2, so the array itself stays and the strings are decided on
                // slot by slot: "x" equals the stored text and is kept, "y" gives way to "z".
                ASSERT_EQ(keptArray, f->value);
                EXPECT_EQ(keptString, covane::ArrayGetObject(f->value, 0));
                EXPECT_EQ("z", Utf8(static_cast<covane::String*>(covane::ArrayGetObject(f->value, 1))));
            }},
        {"null nested object", "NullHolders", [](void*) {}, Concat({Int32Bytes(9), Int32Bytes(0), Int32Bytes(0)}),
            [](void* o) {
                auto* h = static_cast<NullHolders*>(o);
                ASSERT_NE(nullptr, h->inner);
                EXPECT_EQ(9, h->inner->a);  // constructed (5) before its field was read
            }},
        {"nested-array nulls filled", "NullHolders",
            [&](void* o) {
                auto* h = static_cast<NullHolders*>(o);
                // Slot 0 is left null and slot 1 holds an object. The stored items 3 and 4 must go
                // into a newly made object and into the held one, respectively.
                h->items = covane::ArrayNew(FieldProbeClass("Inner"), 2);
                kept = static_cast<Inner*>(NewConstructedScriptObject(FieldProbeClass("Inner")));
                covane::ArraySetObject(h->items, 1, kept);
            },
            Concat({Int32Bytes(1), Int32Bytes(0), Int32Bytes(2), Int32Bytes(3), Int32Bytes(4)}),
            [&](void* o) {
                auto* h = static_cast<NullHolders*>(o);
                auto* first = static_cast<Inner*>(covane::ArrayGetObject(h->items, 0));
                ASSERT_NE(nullptr, first);
                EXPECT_EQ(3, first->a);
                EXPECT_EQ(kept, covane::ArrayGetObject(h->items, 1));
                EXPECT_EQ(4, kept->a);
            }},
        {"struct in place and in an array", "StructProbe", [](void*) {},
            Concat({Int32Bytes(1), Int32Bytes(2), Int32Bytes(3), Int32Bytes(2), Int32Bytes(4), Int32Bytes(5),
                Int32Bytes(6), Int32Bytes(7)}),
            [](void* o) {
                auto* s = static_cast<StructProbe*>(o);
                EXPECT_EQ(1, s->before);
                EXPECT_EQ(2, s->single.x);
                EXPECT_EQ(3, s->single.y);
                ASSERT_EQ(2u, covane::ArrayLength(s->many));
                // Struct elements lie inline in the array's storage, not behind references, so
                // they can be viewed as a plain row of Pair. The stored values 4, 5, 6, 7 make the
                // pairs {4, 5} and {6, 7}.
                const auto* pairs = reinterpret_cast<const Pair*>(covane::ArrayElements(s->many));
                EXPECT_EQ(4, pairs[0].x);
                EXPECT_EQ(7, pairs[1].y);
            }},
        {"bool normalised", "BoolField", [](void*) {}, Bytes({2, 0, 0, 0}),
            [](void* o) {
                // Looks at the raw byte, because a C++ bool holding 2 could still test as true.
                // The stored 2 must have become exactly 1.
                uint8_t stored = 0;
                std::memcpy(&stored, &static_cast<BoolField*>(o)->value, 1);
                EXPECT_EQ(1, stored);
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        void* probe = ScriptingNewObject(FieldProbeClass(c.className));
        c.fill(probe);
        EXPECT_EQ(c.bytes.size(), ReadScriptFields(c.bytes, probe, FieldProbeClass(c.className)));
        // Has to run before the next case's fill, which may reuse the captured pointers. A failed
        // ASSERT inside a check returns only from that lambda, so the remaining cases still run.
        c.check(probe);
    }
}

TEST_F(ScriptFieldFixture, ScriptFieldStoredPathIDZeroReadsAsNull)
{
    ::Object* native = monotests::NewNative(4);
    for (TransferInstructionFlags flags : {kReadWriteFromSerializedFile, kNoTransferInstructionFlags})
    {
        ReferenceField* probe = NewProbe<ReferenceField>("ReferenceField");
        // The field starts out with a live object, so the null afterwards must come from the read
        // and cannot be a leftover.
        probe->value = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
        EXPECT_EQ(12u, Read(Zeros(12), probe, "ReferenceField", flags));
        EXPECT_EQ(nullptr, probe->value);
    }
    // Without the file flag the first word is the instance ID.
    ReferenceField* probe = NewProbe<ReferenceField>("ReferenceField");
    // A stored reference takes 12 bytes, a four-byte word and eight more. With only the first word
    // set, the live object must be found by its ID alone.
    Read(Concat({Int32Bytes(native->GetInstanceID()), Zeros(8)}), probe, "ReferenceField");
    EXPECT_EQ(ScriptingObjectFromNative(native), probe->value);
    monotests::DestroyNative(native);
}

TEST_F(ScriptFieldFixture, ScriptFieldMatrixIsReadColumnByColumn)
{
    std::vector<float> stored(16);
    for (int i = 0; i < 16; ++i)
        stored[(size_t)i] = (float)i;
    std::vector<uint8_t> bytes(64);
    std::memcpy(bytes.data(), stored.data(), 64);
    MatrixField* probe = NewProbe<MatrixField>("MatrixField");
    EXPECT_EQ(64u, Read(bytes, probe, "MatrixField"));
    float memory[16];
    std::memcpy(memory, &probe->value, sizeof(memory));
    // The memory order is the transpose of the stored order: memory[i] = stored[(i % 4) * 4 + i /
    // 4]. For i = 7 that is 3 * 4 + 1 = 13.
    const float expected[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], memory[i]) << i;
}

TEST_F(ScriptFieldFixture, ScriptFieldAfterDeserializeOnceAfterTheBaseFieldsBeforeSerializeNever)
{
    CallbackDerived* source = NewProbe<CallbackDerived>("CallbackDerived");
    source->middleValue = 3;
    source->ownValue = 4;
    const std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("CallbackDerived"));
    // Writing the source can record events too, so the list is emptied before the read under test.
    CallbackEvents().clear();
    CallbackDerived* read = NewProbe<CallbackDerived>("CallbackDerived");
    EXPECT_EQ(bytes.size(), Read(bytes, read, "CallbackDerived"));
    // Comparing the whole list checks three things at once: each callback came once, the nested
    // object's came before its holder's, and no event from before serialization was recorded.
    EXPECT_EQ((std::vector<std::string>{"after CallbackInner", "after CallbackDerived"}), CallbackEvents());
    EXPECT_EQ(7, read->baseValue);
    EXPECT_EQ(3, read->middleValue);
    EXPECT_EQ(4, read->ownValue);
    ASSERT_NE(nullptr, read->inner);
    EXPECT_EQ(9, read->inner->value);
}

TEST_F(ScriptFieldFixture, ScriptFieldStyleArrayRefreshesEveryElementInOrder)
{
    StandInIMGUI imgui;
    IIMGUI* previous = GetIIMGUI();
    // Replaces a global pointer with the address of a local object, so the previous one has to be
    // put back before this function ends.
    SetIIMGUI(&imgui);
    StyleProbe* source = NewProbe<StyleProbe>("StyleProbe");
    source->styles = covane::ArrayNew(FieldProbeClass("TestGUIStyle"), 2);
    const std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("StyleProbe"));
    StyleProbe* read = NewProbe<StyleProbe>("StyleProbe");
    // Starts the record right before the read, so that refreshes caused by making or writing the
    // probes do not count.
    TestGUIStyle::refreshedOrder.clear();
    EXPECT_EQ(bytes.size(), Read(bytes, read, "StyleProbe"));
    // Restored ahead of the first ASSERT, since a failed ASSERT leaves the function and the global
    // would then point to a dead stack object.
    SetIIMGUI(previous);
    ASSERT_NE(nullptr, read->style);
    ASSERT_EQ(2u, covane::ArrayLength(read->styles));
    // Compares addresses: the single style comes first and then the array's elements by index. The
    // source array's slots were left null, so these element objects were made by the read.
    const std::vector<const TestGUIStyle*> expected = {read->style,
        static_cast<TestGUIStyle*>(covane::ArrayGetObject(read->styles, 0)),
        static_cast<TestGUIStyle*>(covane::ArrayGetObject(read->styles, 1))};
    EXPECT_EQ(expected, TestGUIStyle::refreshedOrder);
}

// ---- Damaged data ----

TEST_F(ScriptFieldFixture, ScriptFieldImpossibleCountsAreOneRangeErrorAndAnEmptyField)
{
    // One count far larger than the data and one below zero; both must be refused before anything
    // of that size is allocated.
    for (int32_t claimed : {0x7FFFFFFF, -5})
    {
        SCOPED_TRACE(claimed);
        Containers* probe = NewProbe<Containers>("Containers");
        probe->list = FloatList(0, {});
        probe->other = FloatList(0, {});
        covane::Array* listItems = probe->list->_items;
        // After the refused count come 12 zero bytes, enough for the two lists to read a count of
        // zero each.
        const std::vector<uint8_t> bytes = Concat({Int32Bytes(claimed), Zeros(12)});
        LogCapture log;
        // Counted only after the probe's own lists are set up, so that the difference belongs to
        // the read alone.
        const uint64_t arrays = covane::ArraysCreatedForTests();
        Read(bytes, probe, "Containers");
        EXPECT_EQ(1u, log.CountContaining("is corrupted! Remove it and launch kemra again!"));
        EXPECT_EQ(1u, log.CountContaining("[Position out of bounds!]"));
        ASSERT_NE(nullptr, probe->array);
        EXPECT_EQ(0u, covane::ArrayLength(probe->array));
        // The one array made is the empty one; the lists read zero counts.
        EXPECT_EQ(arrays + 1, covane::ArraysCreatedForTests());
        EXPECT_EQ(listItems, probe->list->_items);
        EXPECT_EQ(0, probe->other->_size);
    }
}

TEST_F(ScriptFieldFixture, ScriptFieldReferenceOfAnotherClassIsNullWithOneError)
{
    ::Object* gameObject = monotests::NewNative(1);
    ASSERT_NE(nullptr, gameObject);
    const int32_t id = gameObject->GetInstanceID();
    TypedReferences* probe = NewProbe<TypedReferences>("TypedReferences");
    // The same ID is stored twice, once for the single field and once as the only element of the
    // array. It names a live object, so the lookup finds something and it is the class that does
    // not fit.
    const std::vector<uint8_t> bytes = Concat({Int32Bytes(id), Zeros(8), Int32Bytes(1), Int32Bytes(id), Zeros(8)});
    LogCapture log;
    EXPECT_EQ(bytes.size(), Read(bytes, probe, "TypedReferences"));
    EXPECT_EQ(nullptr, probe->single);
    // The refused element still occupies its slot as null; the array keeps its stored length, so
    // later elements would not move up.
    ASSERT_EQ(1u, covane::ArrayLength(probe->many));
    EXPECT_EQ(nullptr, covane::ArrayGetObject(probe->many, 0));
    // Two in total and one for each field name, so each refused reference is reported once and
    // under the field that holds it.
    EXPECT_EQ(2u, log.CountContaining("which is not a 'Transform'"));
    EXPECT_EQ(1u, log.CountContaining("script field 'single'"));
    EXPECT_EQ(1u, log.CountContaining("script field 'many'"));
    monotests::DestroyNative(gameObject);
}

TEST_F(ScriptFieldFixture, ScriptFieldsUnderARefusedHolderAreConsumedAndLaterFieldsReadRight)
{
    NullHolders* probe = NewProbe<NullHolders>("NullHolders");
    // The 9 belongs to the object that cannot be made. If it were not consumed, it would be taken
    // as the list's count and everything after it would be read from the wrong place.
    const std::vector<uint8_t> bytes =
        Concat({Int32Bytes(9), Int32Bytes(2), FloatBytes({1, 2}), Int32Bytes(1), Int32Bytes(7)});
    // Armed only now, after the probe exists, so the first object the read creates is the one
    // refused: the nested `inner`. Later ones succeed, as the list and the array item below show.
    covane::FailNthNewObjectForTests(1);
    EXPECT_EQ(bytes.size(), Read(bytes, probe, "NullHolders"));
    // Switched off before the checks, so that an ASSERT leaving early does not carry the setting
    // over into other tests.
    covane::FailNthNewObjectForTests(0);
    EXPECT_EQ(nullptr, probe->inner);
    ASSERT_NE(nullptr, probe->list);
    ASSERT_EQ(2, probe->list->_size);
    EXPECT_EQ((std::vector<float>{1, 2}), Floats(probe->list->_items, 2));
    ASSERT_EQ(1u, covane::ArrayLength(probe->items));
    auto* item = static_cast<Inner*>(covane::ArrayGetObject(probe->items, 0));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(7, item->a);
}
