/*
 * Pins down how the tag manager numbers tags, fills layers and orders sorting layers, both through
 * direct calls and through stored data. The fixture gives each test a freshly reset manager. Tests
 * of stored data fill a plain record with the same layout, write it to bytes and let the manager
 * read them, then often write the manager out and read the record back. Two further tests cover
 * names of text assets, which share the string handling.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tags = static_cast<TagManager*>(
            CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // A fatal assertion, because the Reset below would otherwise go through a null pointer.
        ASSERT_NE(nullptr, tags);
        tags->Reset();
    }
    void TearDown() override { DeleteObject(tags); }

    static TagManager::StringArray Names(std::initializer_list<const char*> names)
    {
        TagManager::StringArray out;
        for (const char* name : names)
            out.push_back(name);
        return out;
    }
    // Gives "tag0" to "tag<count-1>", so an entry's name tells its index, and the expected number
    // of a read tag is 20000 plus that index.
    static TagManager::StringArray Numbered(int count)
    {
        TagManager::StringArray out;
        for (int i = 0; i < count; ++i)
            out.push_back(FormatString("tag%d", i));
        return out;
    }

    TagManager* tags = nullptr;
};
}

TEST_F(TagManagerTest, ResetRegistersTheBuiltInNames)
{
    // Lookups that find nothing do not fail: an unknown name gives -1, and an unused tag number or
    // layer slot gives an empty string.
    EXPECT_EQ(5, tags->StringToTag("MainCamera"));
    EXPECT_EQ(6, tags->StringToTag("Player"));
    EXPECT_EQ(-1, tags->StringToTag("Enemy"));
    EXPECT_EQ("", tags->TagToString(4));
    EXPECT_EQ("GameController", tags->TagToString(7));
    EXPECT_EQ("Ignore Raycast", tags->LayerToString(2));
    EXPECT_EQ("", tags->LayerToString(3));
    EXPECT_EQ("UI", tags->LayerToString(5));
    ASSERT_EQ(1u, tags->GetSortingLayers().size());
    EXPECT_EQ("Default", tags->GetSortingLayers()[0].name);
    EXPECT_EQ(0u, tags->GetSortingLayers()[0].uniqueID);
    EXPECT_EQ(1, tags->GetClassFlag());
}

TEST_F(TagManagerTest, LayerOutOfBoundsIsAnErrorAndEmpty)
{
    // Valid layers are 0 to 31, so -1 and 32 sit just outside either end. The log entry has mode
    // 1, whereas duplicate registrations log with mode 4.
    for (int layer : {-1, 32, 1000})
    {
        LogCapture log;
        EXPECT_EQ("", tags->LayerToString(layer));
        ASSERT_EQ(1u, log.Count()) << layer;
        EXPECT_EQ("Layer index out of bounds", log.Entries()[0].message);
        EXPECT_EQ(1, log.Entries()[0].mode);
    }
}

TEST_F(TagManagerTest, ReadTagsAreNumberedFrom20000SkippingEmptyNames)
{
    // The empty name uses up no number, so "Coin", third in the list, gets 20001 and not 20002.
    tags->ApplyReadTags(Names({"Enemy", "", "Coin"}));
    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_EQ(20001, tags->StringToTag("Coin"));
    EXPECT_EQ("Coin", tags->TagToString(20001));
    EXPECT_EQ("", tags->TagToString(20002));
}

TEST_F(TagManagerTest, ReadTagWithABuiltInNameKeepsTheBuiltInNumber)
{
    LogCapture log;
    tags->ApplyReadTags(Names({"Player"}));
    // The two directions differ after this: the name still leads to 6, while both 6 and 20000 are
    // numbers for "Player".
    EXPECT_EQ(6, tags->StringToTag("Player"));
    EXPECT_EQ("Player", tags->TagToString(20000));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Default GameObject Tag: Player already registered", log.Entries()[0].message);
    EXPECT_EQ(4, log.Entries()[0].mode);
    EXPECT_EQ(tags->GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLog)
{
    // The cases pair up: first a number that is taken, then a name that is taken, for tags and for
    // layers. Each gets its own LogCapture, so entry 0 is the message of that case.
    const struct { bool tag; int number; const char* name; const char* message; } cases[] = {
        {true, 5, "Other", "Default GameObject Tag for name: Other already registered"},
        {true, 9, "Respawn", "Default GameObject Tag: Respawn already registered"},
        {false, 1, "Water2", "Default GameObject BitMask for name: Water2 already registered"},
        {false, 9, "UI", "Default GameObject BitMask: UI already registered"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        if (c.tag)
            tags->RegisterDefaultTag(c.number, c.name);
        else
            tags->RegisterDefaultLayer(c.number, c.name);
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_EQ(4, log.Entries().at(0).mode) << c.name;
    }
    EXPECT_EQ("MainCamera", tags->TagToString(5));
    EXPECT_EQ(1, tags->StringToTag("Respawn"));
    EXPECT_EQ("TransparentFX", tags->LayerToString(1));
    EXPECT_EQ("UI", tags->LayerToString(9)) << "a duplicate name still fills an empty slot";
}

TEST_F(TagManagerTest, OnlyUserLayersAreTakenFromData)
{
    // Eight names cover indices 0 to 7, which are all built-in, so reading them changes nothing
    // and layer 8 stays empty.
    TagManager::StringArray few = Names({"a", "b", "c", "d", "e", "f", "g", "h"});
    tags->ApplyReadLayers(few);
    EXPECT_EQ("Default", tags->LayerToString(0));
    EXPECT_EQ("", tags->LayerToString(3));
    EXPECT_EQ("", tags->LayerToString(8));

    // Of 40 names only indices 8 to 31 are used. The first eight belong to built-in layers, and 32
    // to 39 have no slot.
    TagManager::StringArray many = Numbered(40);
    tags->ApplyReadLayers(many);
    EXPECT_EQ("Default", tags->LayerToString(0));
    EXPECT_EQ("tag8", tags->LayerToString(8));
    EXPECT_EQ("tag31", tags->LayerToString(31));
}

TEST_F(TagManagerTest, StoredTagsStopAt30000)
{
    // All 10003 tags are registered, up to number 30002. Writing stops after number 30000, which
    // is still included, so 20000 to 30000 gives 10001 tags.
    tags->ApplyReadTags(Numbered(10003));
    EXPECT_EQ(30002, tags->StringToTag("tag10002"));
    TagManager::StringArray written = tags->CollectWrittenTags();
    ASSERT_EQ(10001u, written.size());
    EXPECT_EQ("tag0", written.front());
    EXPECT_EQ("tag10000", written.back());
}

TEST_F(TagManagerTest, TagNumbersPast65535AreRefusedWithAnError)
{
    LogCapture log;
    // The highest number here is 20000 + 45535 = 65535, the last one accepted, and nothing is
    // logged.
    tags->ApplyReadTags(Numbered(45536));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(65535, tags->StringToTag("tag45535"));
    tags->Reset();

    // Two tags too many: "tag45536" would need 65536. The single log entry, which also covers the
    // first half of the test, shows that the error names the first refused tag and is not repeated
    // for the second.
    tags->ApplyReadTags(Numbered(45538));
    EXPECT_EQ(65535, tags->StringToTag("tag45535"));
    EXPECT_EQ(-1, tags->StringToTag("tag45536"));
    EXPECT_EQ(-1, tags->StringToTag("tag45537"));
    EXPECT_EQ("", tags->TagToString(65536));
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("'tag45536'"));
    EXPECT_EQ(1, log.Entries()[0].mode);
}

TEST(NamedObjectTests, SetNameCopiesUnderTheObjectsLabelOnlyWhenItDiffers)
{
    Object* object = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemTextAsset, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("", object->GetName());
    std::string name = "Level Intro";
    object->SetName(name.c_str());
    // Changing the source afterwards shows that the object holds its own copy of the text.
    name[0] = 'X';
    EXPECT_STREQ("Level Intro", object->GetName());
    const char* before = object->GetName();
    object->SetName("Level Intro");
    // Compares addresses, not text: setting an equal name must leave the stored string where it
    // is.
    EXPECT_EQ(before, object->GetName()) << "an equal name keeps the shared text";
    EXPECT_TRUE(IsDerivedFrom(TextAsset::kClassID, NamedObject::kClassID));
    DeleteObject(object);
}

namespace
{
// The tag manager's stored layout, for building input.
struct StoredTagManager
{
    TagManager::StringArray tags;
    TagManager::StringArray layers;
    TagManager::SortingLayers sortingLayers;

    DECLARE_SERIALIZE(StoredTagManager)
};

// The order of these three calls is the layout. The streamed form is read back field by field in
// sequence, so it has to match the order in which the tag manager transfers its own fields.
template<class TransferFunction>
void StoredTagManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(tags, "tags", 0x800);
    transfer.Transfer(layers, "layers", 0x800);
    transfer.Transfer(sortingLayers, "m_SortingLayers");
}

SortingLayerEntry Layer(const char* name, uint32_t id)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = id;
    return entry;
}
}

TEST_F(TagManagerTest, ResetStateWrites208Bytes)
{
    std::vector<uint8_t> bytes = WriteObjectBytes(*tags);
    // The empty tag list takes 4 bytes, the layers 4 for the count and 32 times 4 for the string
    // lengths, and the one sorting layer 20 with its count, padded name and ID. The remaining 52
    // are the padded texts of the built-in layer names.
    EXPECT_EQ(208u, bytes.size());
    StoredTagManager stored;
    ReadBytes<StreamedReader>(bytes, stored);
    EXPECT_TRUE(stored.tags.empty());
    ASSERT_EQ(32u, stored.layers.size());
    EXPECT_EQ("Ignore Raycast", stored.layers[2]);
    ASSERT_EQ(1u, stored.sortingLayers.size());
    EXPECT_EQ("Default", stored.sortingLayers[0].name);
}

TEST_F(TagManagerTest, StreamReadRegistersTagsLayersAndSortingLayers)
{
    StoredTagManager stored;
    stored.tags = Names({"Enemy", "", "Coin"});
    stored.layers = Numbered(10);
    stored.layers[0] = "NotDefault";
    stored.sortingLayers = {Layer("Back", 11), Layer("Middle", 22), Layer("Default", 0)};
    // Registered only to be lost: if reading merged into the existing state, this tag would still
    // be found.
    tags->RegisterDefaultTag(20005, "Stale");
    ReadObjectBytes<StreamedReader>(*tags, WriteBytes(stored));

    EXPECT_EQ(-1, tags->StringToTag("Stale")) << "reading starts from Reset";
    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_EQ(20001, tags->StringToTag("Coin"));
    EXPECT_EQ("Default", tags->LayerToString(0)) << "built-in layers are never read";
    EXPECT_EQ("tag8", tags->LayerToString(8));
    EXPECT_EQ("tag9", tags->LayerToString(9));
    EXPECT_EQ("", tags->LayerToString(10));
    // "Default" is at index 2 and "Back" at 0, and a layer's value is its distance from the
    // default: 0 - 2 = -2.
    EXPECT_EQ(-2, tags->GetSortingLayerValueFromUniqueID(11));

    StoredTagManager again;
    ReadBytes<StreamedReader>(WriteObjectBytes(*tags), again);
    // The empty tag was dropped on reading, so it does not come back when the manager is written.
    EXPECT_EQ(Names({"Enemy", "Coin"}), again.tags);
    EXPECT_EQ("tag9", again.layers[9]);
    ASSERT_EQ(3u, again.sortingLayers.size());
    EXPECT_EQ(22u, again.sortingLayers[1].uniqueID);
}

TEST_F(TagManagerTest, StreamedTagsPast30000AreNotWritten)
{
    StoredTagManager stored;
    stored.tags = Numbered(10003);
    stored.layers = tags->CollectLayerNames();
    // Has no entry with ID 0, so the manager adds its default layer, which is why two layers are
    // expected from one stored.
    stored.sortingLayers = {Layer("Front", 5)};
    ReadObjectBytes<StreamedReader>(*tags, WriteBytes(stored));
    EXPECT_EQ(30001, tags->StringToTag("tag10001"));
    EXPECT_EQ(30002, tags->StringToTag("tag10002"));
    ASSERT_EQ(2u, tags->GetSortingLayers().size());
    EXPECT_EQ(0u, tags->GetSortingLayers()[0].uniqueID) << "a default layer is put in front";

    StoredTagManager written;
    ReadBytes<StreamedReader>(WriteObjectBytes(*tags), written);
    ASSERT_EQ(10001u, written.tags.size());
    EXPECT_EQ("tag10000", written.tags.back());
}

TEST(NamedObjectTests, NameStreamsAsAnAlignedString)
{
    Object* object = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemTextAsset, kCreateObjectDefault);
    object->SetName("Hello");
    std::vector<uint8_t> bytes = WriteObjectBytes(*object);
    // The name first; the text asset's own two strings (empty) follow it.
    EXPECT_EQ(Bytes({5, 0, 0, 0, 'H', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), bytes);
    Object* copy = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemTextAsset, kCreateObjectDefault);
    ReadObjectBytes<StreamedReader>(*copy, bytes);
    EXPECT_STREQ("Hello", copy->GetName());
    DeleteObject(object);
    DeleteObject(copy);
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromTheDefault)
{
    // Each call replaces the earlier state, because reading resets the manager first. The second
    // list below is thus read on its own and not added to the first.
    auto read = [this](TagManager::SortingLayers layers) {
        StoredTagManager stored;
        stored.layers = tags->CollectLayerNames();
        stored.sortingLayers = layers;
        ReadObjectBytes<StreamedReader>(*tags, WriteBytes(stored));
    };
    read({Layer("a", 11), Layer("b", 22), Layer("Default", 0), Layer("c", 33)});
    // The default is third, at index 2, so "a" gets 0 - 2 = -2 and "c" gets 3 - 2 = 1. An unknown
    // ID such as 99 gives 0, the same as the default layer itself.
    EXPECT_EQ(2, tags->GetDefaultSortingLayer());
    EXPECT_EQ(-2, tags->GetSortingLayerValueFromUniqueID(11));
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(33));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(0));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(99));

    // The default goes in front of the two stored layers and moves them to 1 and 2, so "b" now has
    // the value 2.
    read({Layer("a", 11), Layer("b", 22)});
    ASSERT_EQ(3u, tags->GetSortingLayers().size());
    EXPECT_EQ("Default", tags->GetSortingLayers()[0].name);
    EXPECT_EQ(0, tags->GetDefaultSortingLayer());
    EXPECT_EQ(2, tags->GetSortingLayerValueFromUniqueID(22));
    // A new entry starts with ID 1, so it does not pass for the default layer, whose ID is 0.
    EXPECT_EQ(1u, SortingLayerEntry().uniqueID);
}

TEST_F(TagManagerTest, NamesWithZeroBytesStreamBackAsRead)
{
    StoredTagManager stored;
    // The explicit length is needed, since a plain C string would end at the zero byte and this
    // tag would be empty. With length 2 it counts as a name and is registered.
    stored.tags.push_back(EngineString("\0a", 2));
    stored.layers = tags->CollectLayerNames();
    // A zero at the end tests the other side: it must not be trimmed as if it were a terminator.
    stored.layers[8] = EngineString("x\0", 2);
    ReadObjectBytes<StreamedReader>(*tags, WriteBytes(stored));
    StoredTagManager written;
    ReadBytes<StreamedReader>(WriteObjectBytes(*tags), written);
    ASSERT_EQ(1u, written.tags.size());
    EXPECT_EQ(EngineString("\0a", 2), written.tags[0]);
    EXPECT_EQ(EngineString("x\0", 2), written.layers[8]);
}

namespace
{
// The tag manager as version 1 stored it: each layer name a field of its own.
// `layers` holds the stored fields (layer index, name); others are absent.
struct Version1TagManager
{
    // The record's tree has to carry the manager's type name, not the name of this helper.
    static const char* GetTypeString() { return "TagManager"; }
    TagManager::StringArray tags;
    std::vector<std::pair<int, EngineString>> layers;

    // Gives "Builtin Layer 3" for 3 and "User Layer 8" for 8. The names are built once and kept in
    // a static vector, so the returned pointers stay valid after the call. The index must be
    // within 0 to 31, as it is not checked.
    static const char* FieldName(int layer)
    {
        static const std::vector<std::string> s_Names = [] {
            std::vector<std::string> names;
            for (int i = 0; i < 32; ++i)
                names.push_back(FormatString(i < 8 ? "Builtin Layer %d" : "User Layer %d", i).c_str());
            return names;
        }();
        return s_Names[layer].c_str();
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the data as version 1, which lets a reader tell these separate layer fields from
        // the later array.
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags", 0x800);
        for (std::pair<int, EngineString>& layer : layers)
            transfer.Transfer(layer.second, FieldName(layer.first));
    }
};
}

TEST_F(TagManagerTest, TypeTreeReadsVersion1LayerFieldsIntoUserLayersOnly)
{
    Version1TagManager stored;
    stored.tags = Names({"Enemy"});
    // Mixes fields that must be ignored (0, 3 and 7), fields that must be taken (8 and 31) and one
    // stored empty (10). Layer 9 has no field at all.
    stored.layers = {{0, "Floor"}, {3, "Three"}, {7, "Seven"}, {8, "Ground"}, {10, ""}, {31, "Last"}};
    TypeTree tree;
    // Tree and bytes both come from the record's Transfer, so they describe the same fields in the
    // same order.
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);

    LogCapture log;
    ReadObjectWithTypeTree(tree, bytes, *tags);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(20000, tags->StringToTag("Enemy"));
    EXPECT_EQ("Default", tags->LayerToString(0)) << "built-in layers are never taken from data";
    EXPECT_EQ("", tags->LayerToString(3));
    EXPECT_EQ("", tags->LayerToString(7));
    EXPECT_EQ("Ground", tags->LayerToString(8));
    EXPECT_EQ("", tags->LayerToString(9)) << "an absent field names no layer";
    EXPECT_EQ("", tags->LayerToString(10));
    EXPECT_EQ("Last", tags->LayerToString(31));
    // Version 1 data has no sorting layers, and the manager still ends up with its default one.
    ASSERT_EQ(1u, tags->GetSortingLayers().size());
    EXPECT_EQ(0u, tags->GetSortingLayers()[0].uniqueID);

    // A manager stored in the current form reads back through the same reader.
    TypeTree current;
    GenerateTypeTree(*tags, current, 0);
    const std::vector<uint8_t> written = WriteObjectBytes(*tags);
    TagManager* copy = static_cast<TagManager*>(
        CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, copy);
    ReadObjectWithTypeTree(current, written, *copy);
    EXPECT_EQ(20000, copy->StringToTag("Enemy"));
    EXPECT_EQ("Ground", copy->LayerToString(8));
    EXPECT_EQ("Last", copy->LayerToString(31));
    // The test calls no Reset on the copy, yet the built-in name has to be there after reading.
    EXPECT_EQ("UI", copy->LayerToString(5));
    // The fixture deletes only its own manager, so this one has to be released here.
    DeleteObject(copy);
    EXPECT_EQ(0u, log.Count());
}
