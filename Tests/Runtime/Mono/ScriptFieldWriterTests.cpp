/*
 * Checks how fields of managed objects are turned into transfer commands and then into bytes, by
 * comparing small probe classes with fixed expectations. Tests of shape go through WriterRecord,
 * which builds a command list from a class and renders it as text. Tests of content pass an
 * instance, or null, to WriteScriptFields and compare the bytes it returns. Some tests also change
 * global state, such as the GUI interface, the identifier hooks or the allocation failure counter,
 * and must put it back before the test ends so that later tests start from the usual state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/LocalIdentifierHooks.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"
#include "Tests/Runtime/Mono/ScriptFieldTestSupport.h"
#include "Tests/Support/LogCapture.h"

using namespace kemratests;

namespace
{
// Each writer payload starts with the descriptor; names come from it.
const ScriptTransferKindCommands& Writer()
{
    return GetStreamedWriterCommands();
}

// Needs no instance, so it shows which fields are selected and how they nest, not their values.
// The number in brackets on a line counts the commands of that block that follow it:
// "nested:single(2)" is followed by the two fields of the struct.
std::vector<std::string> WriterRecord(const char* className)
{
    return RecordCommands(BuildCommands(FieldProbeClass(className), Writer()).commands, Writer());
}
}

TEST_F(ScriptFieldFixture, ScriptFieldEngineValueTypesFillTheCommonClasses)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Vector3 is three 4-byte floats, 3 * 4 = 12, and the matrix is 16 * 4 = 64. The matrix probe
    // below writes those same 64 bytes.
    const struct
    {
        ScriptingClassPtr klass;
        size_t valueSize;
    } rows[] = {
        {common.vector2, 8}, {common.vector3, 12}, {common.vector4, 16}, {common.quaternion, 16}, {common.rect, 16},
        {common.matrix4x4, 64}, {common.bounds, 24}, {common.color, 16}, {common.color32, 4}, {common.layerMask, 4},
        {common.keyframe, 16},
    };
    for (const auto& row : rows)
    {
        // Fatal on purpose: the next line reads the class, and its name for the message, through
        // this pointer.
        ASSERT_NE(nullptr, row.klass);
        EXPECT_EQ(row.valueSize, covane::ClassGetValueSize(row.klass)) << row.klass->name;
    }
    EXPECT_NE(nullptr, common.rectOffset);
    EXPECT_NE(nullptr, common.animationCurve);
    EXPECT_NE(nullptr, common.gradient);
}

// ---- Known answers ----

TEST_F(ScriptFieldFixture, ScriptFieldKnownAnswerOfTheWriteProbe)
{
    WriteProbe* probe = MakeWriteProbe();
    const std::vector<uint8_t> bytes = WriteScriptFields(probe, FieldProbeClass("WriteProbe"));
    // Fatal, because the slice below takes the first 24 bytes. The checksum covers the whole
    // output, while the slice shows in readable form where a difference near the start lies.
    ASSERT_EQ(172u, bytes.size());
    EXPECT_EQ(0xBF1A29C4u, Crc(bytes, bytes.size()));
    // Numbers are little-endian and each field starts on a multiple of four: 0x7F takes four
    // bytes, then 0x11223344, then 0x5566 in four. The string is its length 3, the characters of
    // "abc" and one zero byte to fill the last four.
    const std::vector<uint8_t> start = {0x7F, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0,
        0x61, 0x62, 0x63, 0};
    EXPECT_EQ(start, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24));
    // The null nested object was made and kept; null wrapped values were not.
    ASSERT_NE(nullptr, probe->inner);
    // The 5 comes from constructing the nested object. When that allocation is refused, as in the
    // test of refused allocations below, the same kind of field is written as 0.
    EXPECT_EQ(5, probe->inner->a);
    EXPECT_EQ(nullptr, probe->curve);
    EXPECT_EQ(nullptr, probe->gradient);
}

TEST_F(ScriptFieldFixture, ScriptFieldKnownAnswerOfTheDefaultGUIStyle)
{
    StandInIMGUI imgui;
    // The interface pointer is global and imgui lives on this stack frame, so the previous one is
    // restored right after the write. It must happen before the first ASSERT, which would leave
    // the function and keep a dangling pointer installed.
    IIMGUI* previous = GetIIMGUI();
    SetIIMGUI(&imgui);
    StyleProbe* probe = NewProbe<StyleProbe>("StyleProbe");
    // One null element: written as the default style, nothing created.
    probe->styles = covane::ArrayNew(FieldProbeClass("TestGUIStyle"), 1);
    const std::vector<uint8_t> bytes = WriteScriptFields(probe, FieldProbeClass("StyleProbe"));
    SetIIMGUI(previous);

    // One style for the null field, a 4-byte element count, then one style for the null element.
    // Comparing the two 348-byte parts below shows that a null field and a null element give the
    // same default style.
    ASSERT_EQ(348u + 4u + 348u, bytes.size());
    EXPECT_EQ(0xCF9ACDF4u, Crc(bytes, 348));
    EXPECT_EQ(Int32Bytes(1), std::vector<uint8_t>(bytes.begin() + 348, bytes.begin() + 352));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 348), std::vector<uint8_t>(bytes.begin() + 352, bytes.end()));
    EXPECT_EQ(nullptr, probe->style);
    EXPECT_EQ(nullptr, covane::ArrayGetObject(probe->styles, 0));
}

// ---- The writer's edge cases ----

TEST_F(ScriptFieldFixture, ScriptFieldWriterEdgeCases)
{
    struct Case
    {
        const char* className;
        std::function<void(void*)> fill;
        std::vector<uint8_t> expected;
    };
    // Three 4-byte counts of zero, one for each of the three containers in the probe.
    const std::vector<uint8_t> zeroCounts(12, 0);
    const Case cases[] = {
        {"BoolField", [](void* o) { static_cast<BoolField*>(o)->value = true; }, {1, 0, 0, 0}},
        {"StringField", [](void* o) { static_cast<StringField*>(o)->value = covane::StringNew(""); }, {0, 0, 0, 0}},
        {"StringField", [](void*) {}, {0, 0, 0, 0}},
        {"Containers", [](void*) {}, zeroCounts},
        {"Containers", [](void* o) {
             // Empty containers must give the same bytes as null ones. The last list has a backing
             // array of four slots but no elements in use, so its count of 0 has to come from the
             // list's size and not from the array's length.
             auto* c = static_cast<Containers*>(o);
             c->array = NewArray("System.Single", 0);
             c->list = FloatList(0, {});
             c->other = FloatList(4, {});
         }, zeroCounts},
        {"ByteArrayField", [](void* o) {
             static_cast<ByteArrayField*>(o)->value = ArrayOf<uint8_t>("System.Byte", {1, 2, 3});
         }, {3, 0, 0, 0, 1, 2, 3, 0}},
        {"UShortArrayField", [](void* o) {
             static_cast<UShortArrayField*>(o)->value = ArrayOf<uint16_t>("System.UInt16", {1, 2});
         }, {2, 0, 0, 0, 1, 0, 2, 0}},
        // "a", a zero character and "b" is cut to "a"; a null element is "".
        {"StringArrayField", [](void* o) {
             covane::Array* strings = NewArray("System.String", 2);
             const char16_t units[] = {u'a', 0, u'b'};
             // The length 3 is passed explicitly so that the managed string really holds the zero
             // character; the cut then happens in the writer and not when the string is made.
             covane::ArraySetObject(strings, 0, covane::StringNewUTF16(units, 3));
             static_cast<StringArrayField*>(o)->value = strings;
         }, {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        void* probe = ScriptingNewObject(FieldProbeClass(c.className));
        c.fill(probe);
        EXPECT_EQ(c.expected, WriteScriptFields(probe, FieldProbeClass(c.className))) << c.className;
    }
}

// Three different cells are set so that the order shows: m01 must follow m00 at byte 4, and m10
// must open the second row at byte 1 * 4 * 4 = 16. Written column by column, the 2 and the 3 would
// change places.
TEST_F(ScriptFieldFixture, ScriptFieldMatrixIsWrittenRowByRow)
{
    MatrixField* probe = NewProbe<MatrixField>("MatrixField");
    probe->value.m00 = 1;
    probe->value.m01 = 2;
    probe->value.m10 = 3;
    const std::vector<uint8_t> bytes = WriteScriptFields(probe, FieldProbeClass("MatrixField"));
    ASSERT_EQ(64u, bytes.size());
    const std::vector<uint8_t> start = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(start, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    float e10 = 0;
    std::memcpy(&e10, bytes.data() + 16, 4);
    EXPECT_EQ(3.0f, e10);
}

TEST_F(ScriptFieldFixture, ScriptFieldListWritesItsSizeAndNeverPastItsArray)
{
    ListProbe* probe = NewProbe<ListProbe>("ListProbe");
    // Eight slots with three in use: the count must be 3 and the spare slots must not be written.
    probe->values = FloatList(8, {1, 2, 3});
    const std::vector<uint8_t> asList = WriteScriptFields(probe, FieldProbeClass("ListProbe"));
    Containers* containers = NewProbe<Containers>("Containers");
    containers->array = ArrayOf<float>("System.Single", {1, 2, 3});
    std::vector<uint8_t> asArray = WriteScriptFields(containers, FieldProbeClass("Containers"));
    // The array takes 4 + 3 * 4 = 16 bytes. The rest is the zero counts of the two null lists in
    // the same probe, which the cut removes so that only the array is compared.
    asArray.resize(16);
    EXPECT_EQ(asArray, asList);
    // A size beyond the backing array writes the array's length.
    probe->values = FloatList(3, {1, 2, 3});
    // Sets the list's own size field past its three-slot array. Trusting the 5 would read two
    // floats beyond the end, so the smaller of the two lengths has to win and the bytes equal
    // those of the plain array.
    probe->values->_size = 5;
    EXPECT_EQ(asArray, WriteScriptFields(probe, FieldProbeClass("ListProbe")));
}

TEST_F(ScriptFieldFixture, ScriptFieldStructsAreWrittenInPlaceAndInArrays)
{
    StructProbe* probe = NewProbe<StructProbe>("StructProbe");
    probe->before = 1;
    probe->single = Pair{2, 3};
    probe->many = covane::ArrayNew(FieldProbeClass("Pair"), 2);
    Pair* elements = reinterpret_cast<Pair*>(covane::ArrayElements(probe->many));
    elements[0] = Pair{4, 5};
    elements[1] = Pair{6, 7};
    // A single struct adds nothing around its fields, so 2 and 3 directly follow the 1. The array
    // puts its count first: the fourth number is the 2 elements, then come 4 to 7.
    const std::vector<uint8_t> expected = Concat({Int32Bytes(1), Int32Bytes(2), Int32Bytes(3), Int32Bytes(2),
        Int32Bytes(4), Int32Bytes(5), Int32Bytes(6), Int32Bytes(7)});
    EXPECT_EQ(expected, WriteScriptFields(probe, FieldProbeClass("StructProbe")));
    // The 2 in "array:many(2)" is the number of commands per element, not the number of elements.
    // The element count is known only when an instance is written, so x and y are listed once.
    const std::vector<std::string> lines = {"field:before", "nested:single(2)", "field:x", "field:y", "array:many(2)",
        "field:x", "field:y"};
    EXPECT_EQ(lines, WriterRecord("StructProbe"));
}

TEST_F(ScriptFieldFixture, ScriptFieldGUIStyleRefreshAfterReadingIsFoundByName)
{
    StandInIMGUI imgui;
    IIMGUI* previous = GetIIMGUI();
    // The counter is static and outlives a test, so it is reset before counting.
    TestGUIStyle::refreshed = 0;
    ScriptingObjectPtr style = ScriptingNewObject(FieldProbeClass("TestGUIStyle"));
    InvokeGUIStyleAfterDeserialize(style);
    EXPECT_EQ(0, TestGUIStyle::refreshed);  // no GUI module, no style class
    SetIIMGUI(&imgui);
    InvokeGUIStyleAfterDeserialize(style);
    // A null style must be passed over without effect, which is why the count below is 1 and not
    // 2.
    InvokeGUIStyleAfterDeserialize(nullptr);
    SetIIMGUI(previous);
    EXPECT_EQ(1, TestGUIStyle::refreshed);
}

TEST_F(ScriptFieldFixture, ScriptFieldReferencesAreInstanceIDsOrFileIdentifiers)
{
    ReferenceField* probe = NewProbe<ReferenceField>("ReferenceField");
    const std::vector<uint8_t> none(12, 0);
    EXPECT_EQ(none, WriteScriptFields(probe, FieldProbeClass("ReferenceField")));
    auto* target = static_cast<KemraEngine::Object*>(ScriptingNewObject(monotests::EngineClass("Object")));
    target->instanceID = 1234;
    probe->value = target;
    // With the file flag set, the reference becomes a 4-byte file number and an 8-byte path
    // number, here made by the hook: 1 and 1234 * 10 = 12340. The hooks are a local object
    // installed by address, so they are cleared straight after the write and before an ASSERT
    // could leave the function.
    const LocalIdentifierHooks hooks{[](int32_t id) { return LocalSerializedObjectIdentifier{1, (int64_t)id * 10}; },
        nullptr};
    SetLocalIdentifierHooks(&hooks);
    const std::vector<uint8_t> inFile =
        WriteScriptFields(probe, FieldProbeClass("ReferenceField"), nullptr, kReadWriteFromSerializedFile);
    SetLocalIdentifierHooks(nullptr);
    int32_t fileID = 0;
    int64_t pathID = 0;
    ASSERT_EQ(12u, inFile.size());
    std::memcpy(&fileID, inFile.data(), 4);
    std::memcpy(&pathID, inFile.data() + 4, 8);
    EXPECT_EQ(1, fileID);
    EXPECT_EQ(12340, pathID);
    // Without the flag the instance ID is written alone and the other eight bytes are zero, so
    // both forms take 12 bytes.
    EXPECT_EQ(Concat({Int32Bytes(1234), Int32Bytes(0), Int32Bytes(0)}),
        WriteScriptFields(probe, FieldProbeClass("ReferenceField")));
}

// ---- Lists and the filter ----

TEST_F(ScriptFieldFixture, ScriptFieldListOfAClassWithoutFieldsIsEmpty)
{
    // The cache is returned retained, so this test owes it one Release at the end.
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(kemratests::TestClass("", "Spinner"), nullptr);
    bool depth = false;
    // The second value of a key marks a references-only list. For these keys a class without
    // fields yields a list that exists and is empty; null is reserved for a key with no list, or
    // for a null cache, as the two lookups after the loop show.
    const ScriptTransferKey keys[] = {{1, 0}, {3, 0}, {5, 0}, {6, 0}, {7, 1}};
    for (ScriptTransferKey key : keys)
    {
        const ScriptTransferCommandArray* commands = FindScriptTransferCommands(cache, key, depth);
        ASSERT_NE(nullptr, commands) << (int)key.kind;
        EXPECT_EQ(0u, commands->size());
    }
    EXPECT_EQ(nullptr, FindScriptTransferCommands(cache, ScriptTransferKey{2, 0}, depth));
    EXPECT_EQ(nullptr, FindScriptTransferCommands(nullptr, ScriptTransferKey{3, 0}, depth));
    EXPECT_FALSE(depth);
    cache->Release();
}

TEST_F(ScriptFieldFixture, ScriptFieldCallbackPairOnceBasesFirstAndPerNestedClass)
{
    // Fields run from the base class down to the derived one, and the callback pair appears once
    // for the whole chain. The inner pair sits inside the nested block, so the last "after"
    // belongs to the outer object.
    const std::vector<std::string> expected = {"before", "field:baseValue", "field:middleValue", "field:ownValue",
        "nested:inner(3)", "before", "field:value", "after", "after"};
    EXPECT_EQ(expected, WriterRecord("CallbackDerived"));
    // The streamed reader's list has the writer's shape, with the plain
    // fields of each block (the bases' with the class's own) in one run.
    const ScriptTransferKindCommands& reader = *GetScriptTransferKindCommands(kScriptTransferStreamedReader);
    // The three plain fields merge into "run:3". A callback or a nested block ends a run, so the
    // inner field forms a run of its own.
    const std::vector<std::string> runs = {"before", "run:3", "nested:inner(3)", "before", "run:1", "after", "after"};
    EXPECT_EQ(runs, RecordCommands(BuildCommands(FieldProbeClass("CallbackDerived"), reader).commands, reader));
    // So has every other kind's: no kind keeps a list of the pair alone.
    for (ScriptTransferKind code : {kScriptTransferStreamedSwapReader, kScriptTransferTypeTreeReader,
             kScriptTransferTypeTreeGenerator})
    {
        const ScriptTransferKindCommands& kind = *GetScriptTransferKindCommands(code);
        EXPECT_EQ(expected, RecordCommands(BuildCommands(FieldProbeClass("CallbackDerived"), kind).commands, kind))
            << (int)code;
    }
}

TEST_F(ScriptFieldFixture, ScriptFieldFilterRows)
{
    const struct
    {
        const char* className;
        const char* field;
        bool serialized;
    } rows[] = {
        {"FilterProbe", "s_Shared", false},      // static
        {"FilterProbe", "readOnly", false},
        {"FilterProbe", "notSerialized", false},
        {"FilterProbe", "hidden", false},        // private, no attribute
        {"FilterProbe", "kept", true},           // private with SerializeField
        {"FilterProbe", "a.b", false},
        {"FilterProbe", "handler", false},       // a delegate
        {"FilterProbe", "plain", true},          // passes; the emitter skips it
        {"FilterProbe", "holder", true},
        {"FilterProbe", "visible", true},
        {"PrivateFields", "hidden", true},       // the class serializes private fields
        {"SelfHolder", "next", false},           // holds its own class
    };
    for (const auto& row : rows)
    {
        ScriptingClassPtr klass = FieldProbeClass(row.className);
        ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, row.field);
        // Without this check a misspelt field name could pass for a field the filter rejects.
        ASSERT_NE(nullptr, field) << row.field;
        ScriptTransferCommandList list;
        ScriptCommandBuildContext context = MakeScriptCommandBuildContext(klass, Writer());
        ScriptFieldInfo info;
        EXPECT_EQ(row.serialized, GetScriptFieldInfo(info, field, context, list)) << row.className << "." << row.field;
        // The flag must be set for rejected fields as well as accepted ones.
        EXPECT_EQ(kScriptFieldMetaFlag, info.metaFlags & kScriptFieldMetaFlag);
    }
    // "plain" passes the filter above yet has no line here, since accepting a field and emitting a
    // command for it are separate steps.
    const std::vector<std::string> filtered = {"field:kept", "nested:holder(1)", "field:value", "field:visible"};
    EXPECT_EQ(filtered, WriterRecord("FilterProbe"));
}

TEST_F(ScriptFieldFixture, ScriptFieldDepthLimitStopsTheNodeChainWithOneMessage)
{
    // The script must exist before the list is built, because the logged message carries its
    // instance ID. The capture starts after that, so it counts only what building the list logs.
    MonoScript* script = MonoScript::CreateForClass(FieldProbeClass("Node"));
    ASSERT_NE(nullptr, script);
    LogCapture log;
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(FieldProbeClass("Tree"), nullptr);
    bool depthLimitReported = false;
    const ScriptTransferCommandArray* commands =
        FindScriptTransferCommands(cache, ScriptTransferKey{3, 0}, depthLimitReported);
    ASSERT_NE(nullptr, commands);
    EXPECT_TRUE(depthLimitReported);

    const char* message = "Serialization depth limit exceeded at 'KemraTests::Node'. There may be an object "
                          "composition cycle in one or more of your serialized classes.";
    ASSERT_EQ(1u, log.Count());
    const LogCapture::Entry entry = log.Entries()[0];
    EXPECT_EQ(message, entry.message);
    EXPECT_EQ(kLogModeError, entry.mode);
    EXPECT_EQ(65, entry.line);
    EXPECT_EQ(script->GetInstanceID(), entry.instanceID);

    // Node blocks at depths 1 to 8; the children arrays of depths 1 to 7,
    // and the int of depth 8 still serialized.
    const std::vector<std::string> lines = RecordCommands(*commands, Writer());
    size_t values = 0;
    size_t arrays = 0;
    for (const std::string& line : lines)
    {
        values += line == "field:value";
        // Matches by prefix, because the line also carries the size of its block, which differs
        // from depth to depth.
        arrays += line.rfind("array:children", 0) == 0;
    }
    EXPECT_EQ(8u, values);
    EXPECT_EQ(7u, arrays);
    // The root block encloses the rest of the list, so its count is every line but its own.
    EXPECT_EQ("nested:root(" + std::to_string(lines.size() - 1) + ")", lines[0]);
    cache->Release();
    monotests::DestroyNative(script);
}

TEST_F(ScriptFieldFixture, ScriptFieldEnumsBySInt32AndUInt8OthersLoggedAndSkipped)
{
    LogCapture log;
    // The enum with a 64-bit name gets no command at all. The 99 set below is therefore missing
    // from the bytes, and the fields after it are not shifted by a gap.
    const std::vector<std::string> expected = {"field:small", "field:normal"};
    EXPECT_EQ(expected, WriterRecord("EnumProbe"));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Unsupported enum type 'KemraTests.LongEnum' used for field 'big' in class 'EnumProbe'",
        log.Entries()[0].message);
    EXPECT_EQ(195, log.Entries()[0].line);
    EXPECT_EQ(0, log.Entries()[0].instanceID);

    EnumProbe* probe = NewProbe<EnumProbe>("EnumProbe");
    probe->big = 99;
    probe->small = 3;
    probe->normal = 0x01020304;
    // The small enum 3 is padded to four bytes; 0x01020304 follows with its lowest byte first.
    const std::vector<uint8_t> bytes = {3, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(bytes, WriteScriptFields(probe, FieldProbeClass("EnumProbe")));
}

TEST_F(ScriptFieldFixture, ScriptFieldListOfFloatIsAnArrayAndDictionariesAreSkipped)
{
    // A list is recorded just like an array. The line has no count in brackets, unlike an array of
    // structs, because plain floats need no commands per element.
    const std::vector<std::string> expected = {"array:values"};
    EXPECT_EQ(expected, WriterRecord("ListProbe"));
}

TEST_F(ScriptFieldFixture, ScriptFieldReferencesOnlyListKeepsBlocksWithReferences)
{
    // A references-only kind whose every field kind has a command.
    auto any = [](const void*, ScriptTransferRunContext&) {};
    // With each entry filled, a field absent from the record was left out because it holds no
    // reference, not because its kind lacks a command. The table is static since the kind below
    // keeps a pointer to it.
    static ScriptTransferCommandFunction table[kScriptFieldKindCount];
    for (auto& entry : table)
        entry = any;
    auto nested = [](const void*, ScriptTransferRunContext&) {};
    auto array = [](const void*, ScriptTransferRunContext&) {};
    auto elements = [](const void*, ScriptTransferRunContext&) {};
    const ScriptTransferKindCommands remap{{kScriptTransferRemap, 1}, nullptr, table, table, nested, array, elements};
    const std::vector<std::string> expected = {"nested:holder(1)", "field:target", "field:target", "array:holders(1)",
        "field:target"};
    EXPECT_EQ(expected, RecordCommands(BuildCommands(FieldProbeClass("RemapProbe"), remap).commands, remap));
}

// ---- Callbacks ----

TEST_F(ScriptFieldFixture, ScriptFieldCallbacksRunBeforeEachObjectsBytes)
{
    CallbackDerived* probe = NewProbe<CallbackDerived>("CallbackDerived");
    probe->middleValue = 2;
    probe->ownValue = 3;
    const std::vector<uint8_t> bytes = WriteScriptFields(probe, FieldProbeClass("CallbackDerived"));
    // baseValue and the nested value are what the callbacks set.
    EXPECT_EQ(Concat({Int32Bytes(7), Int32Bytes(2), Int32Bytes(3), Int32Bytes(9)}), bytes);
    const std::vector<std::string> events = {"before CallbackDerived", "before CallbackInner"};
    EXPECT_EQ(events, CallbackEvents());
}

TEST_F(ScriptFieldFixture, ScriptFieldThrowingCallbackIsLoggedAndTheBytesStand)
{
    ThrowingCallback* probe = NewProbe<ThrowingCallback>("ThrowingCallback");
    probe->value = 4;
    DispatchCapture log;
    // The exception must not escape the write: it becomes one log entry, and the field is written
    // with the value it already had.
    const std::vector<uint8_t> bytes = WriteScriptFields(probe, FieldProbeClass("ThrowingCallback"));
    EXPECT_EQ(Int32Bytes(4), bytes);
    size_t logged = 0;
    // Counts matching messages instead of all entries, so unrelated messages captured during the
    // write do not disturb the result.
    for (const DispatchCapture::Entry& entry : log.Entries())
        logged += entry.message.find("refused by the callback") != std::string::npos;
    EXPECT_EQ(1u, logged);
    const std::vector<std::string> events = {"before ThrowingCallback"};
    EXPECT_EQ(events, CallbackEvents());
}

TEST_F(ScriptFieldFixture, ScriptFieldThrowingConstructorIsLoggedAndTheWriteGoesOn)
{
    ThrowingHolder* probe = NewProbe<ThrowingHolder>("ThrowingHolder");
    DispatchCapture log;
    EXPECT_EQ(Int32Bytes(6), WriteScriptFields(probe, FieldProbeClass("ThrowingHolder")));
    size_t logged = 0;
    for (const DispatchCapture::Entry& entry : log.Entries())
        logged += entry.message.find("refused by the constructor") != std::string::npos;
    EXPECT_EQ(1u, logged);
    // The object whose constructor threw is still stored in its holder, and the 6 it contains is
    // what was written.
    ASSERT_NE(nullptr, probe->inner);
    EXPECT_EQ(6, probe->inner->a);
}

// ---- Objects that cannot be made ----

TEST_F(ScriptFieldFixture, ScriptFieldRefusedAllocationsWriteTheZeroLayout)
{
    // The writer's allocations, in order: the nested object, the list only
    // its accessor sees, then the two array elements.
    const std::vector<uint8_t> five = Int32Bytes(5);
    const std::vector<uint8_t> zero = Int32Bytes(0);
    // Each row is five numbers: the nested value, the list's count, the array's count 2 and the
    // two elements. A refused object leaves a zero in its own place, so the length and the later
    // positions stay the same. Refusing the second allocation changes no byte, since that list is
    // written as count 0 either way.
    const struct
    {
        int refused;
        std::vector<uint8_t> expected;
    } rows[] = {
        {0, Concat({five, zero, Int32Bytes(2), five, five})},
        {1, Concat({zero, zero, Int32Bytes(2), five, five})},
        {2, Concat({five, zero, Int32Bytes(2), five, five})},
        {3, Concat({five, zero, Int32Bytes(2), zero, five})},
        {4, Concat({five, zero, Int32Bytes(2), five, zero})},
    };
    for (const auto& row : rows)
    {
        NullHolders* probe = NewProbe<NullHolders>("NullHolders");
        probe->items = covane::ArrayNew(FieldProbeClass("Inner"), 2);
        // Armed only after the probe and its array exist, so that the count starts with the
        // writer's own allocations. A value of 0 refuses none and is also used to disarm after the
        // write.
        covane::FailNthNewObjectForTests(row.refused);
        LogCapture log;
        EXPECT_EQ(row.expected, WriteScriptFields(probe, FieldProbeClass("NullHolders"))) << row.refused;
        covane::FailNthNewObjectForTests(0);
        // Only the refused object stays null in the probe; those that could be made are kept in
        // their holder.
        EXPECT_EQ(row.refused == 1, probe->inner == nullptr) << row.refused;
        EXPECT_EQ(row.refused == 3, covane::ArrayGetObject(probe->items, 0) == nullptr) << row.refused;
    }
}

TEST_F(ScriptFieldFixture, ScriptFieldWithoutAnInstanceEveryFieldIsItsZeroValue)
{
    WriteProbe* zeroed = NewProbe<WriteProbe>("WriteProbe");
    std::vector<uint8_t> expected = WriteScriptFields(zeroed, FieldProbeClass("WriteProbe"));
    // Empty text and arrays: 144 bytes.
    ASSERT_EQ(144u, expected.size());
    // The zeroed object's nested object was constructed; none is without a holder.
    std::memset(expected.data() + 140, 0, 4);
    EXPECT_EQ(expected, WriteScriptFields(nullptr, FieldProbeClass("WriteProbe")));
}

// ---- The cache ----

TEST_F(ScriptFieldFixture, ScriptFieldCachedListServesEveryWrite)
{
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(FieldProbeClass("WriteProbe"), nullptr);
    WriteProbe* probe = MakeWriteProbe();
    const std::vector<uint8_t> uncached = WriteScriptFields(probe, FieldProbeClass("WriteProbe"));
    EXPECT_EQ(uncached, WriteScriptFields(probe, FieldProbeClass("WriteProbe"), cache));
    // The first write with the cache fills the slot. The second must find the same pointer there,
    // which shows that the list was reused and not built again.
    ScriptTransferCommandCache* installed = cache->GetTransferCommandCacheSlot().load();
    ASSERT_NE(nullptr, installed);
    EXPECT_EQ(uncached, WriteScriptFields(probe, FieldProbeClass("WriteProbe"), cache));
    EXPECT_EQ(installed, cache->GetTransferCommandCacheSlot().load());
    EXPECT_EQ(5u, installed->count);
    // One write installs the lists of five kinds together, in this order. The entry at index 3,
    // kind 7, is the references-only one, matching the key {7, 1} looked up earlier.
    const uint8_t kinds[] = {1, 3, 6, 7, 5};
    for (uint32_t i = 0; i < installed->count; ++i)
        EXPECT_EQ(kinds[i], installed->entries[i].kind);
    EXPECT_EQ(1, installed->entries[3].referencesOnly);
    cache->Release();
}
