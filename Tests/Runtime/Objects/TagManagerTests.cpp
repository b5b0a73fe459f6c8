#include <string>

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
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
    EXPECT_EQ(6, tags->StringToTag("Player"));
    EXPECT_EQ("Player", tags->TagToString(20000));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Default GameObject Tag: Player already registered", log.Entries()[0].message);
    EXPECT_EQ(4, log.Entries()[0].mode);
    EXPECT_EQ(tags->GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLog)
{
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
    TagManager::StringArray few = Names({"a", "b", "c", "d", "e", "f", "g", "h"});
    tags->ApplyReadLayers(few);
    EXPECT_EQ("Default", tags->LayerToString(0));
    EXPECT_EQ("", tags->LayerToString(3));
    EXPECT_EQ("", tags->LayerToString(8));

    TagManager::StringArray many = Numbered(40);
    tags->ApplyReadLayers(many);
    EXPECT_EQ("Default", tags->LayerToString(0));
    EXPECT_EQ("tag8", tags->LayerToString(8));
    EXPECT_EQ("tag31", tags->LayerToString(31));
}

TEST_F(TagManagerTest, StoredTagsStopAt30000)
{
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
    tags->ApplyReadTags(Numbered(45536));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(65535, tags->StringToTag("tag45535"));
    tags->Reset();

    tags->ApplyReadTags(Numbered(45538));
    EXPECT_EQ(65535, tags->StringToTag("tag45535"));
    EXPECT_EQ(-1, tags->StringToTag("tag45536"));
    EXPECT_EQ(-1, tags->StringToTag("tag45537"));
    EXPECT_EQ("", tags->TagToString(65536));
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("'tag45536'"));
    EXPECT_EQ(1, log.Entries()[0].mode);
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromTheDefault)
{
    // Stands in for the read step: the stored list replaces the vector.
    auto read = [this](std::initializer_list<uint32_t> ids) {
        TagManager::SortingLayers& layers = const_cast<TagManager::SortingLayers&>(tags->GetSortingLayers());
        layers.clear();
        for (uint32_t id : ids)
        {
            SortingLayerEntry entry;
            entry.name = FormatString("layer%u", id);
            entry.uniqueID = id;
            layers.push_back(entry);
        }
        tags->ApplyReadSortingLayers();
    };
    read({11, 22, 0, 33});
    EXPECT_EQ(2, tags->GetDefaultSortingLayer());
    EXPECT_EQ(-2, tags->GetSortingLayerValueFromUniqueID(11));
    EXPECT_EQ(1, tags->GetSortingLayerValueFromUniqueID(33));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(0));
    EXPECT_EQ(0, tags->GetSortingLayerValueFromUniqueID(99));

    read({11, 22});
    ASSERT_EQ(3u, tags->GetSortingLayers().size());
    EXPECT_EQ("Default", tags->GetSortingLayers()[0].name);
    EXPECT_EQ(0, tags->GetDefaultSortingLayer());
    EXPECT_EQ(2, tags->GetSortingLayerValueFromUniqueID(22));
    EXPECT_EQ(1u, SortingLayerEntry().uniqueID);
}

TEST(NamedObjectTests, SetNameCopiesUnderTheObjectsLabelOnlyWhenItDiffers)
{
    Object* object = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemTextAsset, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("", object->GetName());
    std::string name = "Level Intro";
    object->SetName(name.c_str());
    name[0] = 'X';
    EXPECT_STREQ("Level Intro", object->GetName());
    const char* before = object->GetName();
    object->SetName("Level Intro");
    EXPECT_EQ(before, object->GetName()) << "an equal name keeps the shared text";
    EXPECT_TRUE(IsDerivedFrom(TextAsset::kClassID, NamedObject::kClassID));
    DeleteObject(object);
}
