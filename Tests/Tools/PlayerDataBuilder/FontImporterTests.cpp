/*
 * Imports a .font.json description and checks the result: a texture, then a text asset whose JSON
 * gives the texture's width and page name. Source's callbacks record each created object in m_Made
 * and each object reported as loadable in m_Loadable. The second test feeds bad descriptions
 * through the same path and matches a piece of the reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
class FontImporterTests : public testing::Test
{
protected:
    void TearDown() override
    {
        // Deletion goes through m_Made alone; m_Loadable holds second pointers to objects made
        // here and owns nothing.
        for (Object* object : m_Made)
            DeleteObject(object);
    }

    AssetImportSource Source(const std::string& bytes)
    {
        AssetImportSource source;
        source.path = "Fonts/Resources/Body.font.json";
        source.bytes = bytes;
        source.create = [this](int classID) {
            Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
            // Recorded before the importer gets it, so an import that fails halfway still has its
            // objects deleted.
            m_Made.push_back(object);
            return object;
        };
        source.alsoLoadable = [this](Object* object) { m_Loadable.push_back(object); };
        return source;
    }

    std::vector<Object*> m_Made;
    std::vector<Object*> m_Loadable;
};
}

TEST_F(FontImporterTests, ADescriptionBecomesThePageThenItsTableBothLoadable)
{
    const AssetImporter* importer = FindAssetImporter("Fonts/Resources/Body.font.json");
    ASSERT_NE(nullptr, importer);
    EXPECT_STREQ(".font.json", importer->suffix);
    std::string error;
    ASSERT_TRUE(importer->import(Source(R"({"face": "DejaVu Sans", "pixelSize": 12})"), error)) << error;
    ASSERT_EQ(2u, m_Made.size());
    auto* page = dynamic_cast<Texture2D*>(m_Made[0]);
    auto* table = dynamic_cast<TextAsset*>(m_Made[1]);
    ASSERT_NE(nullptr, page);
    ASSERT_NE(nullptr, table);
    EXPECT_STREQ("Body", page->GetName());
    EXPECT_STREQ("Body", table->GetName());
    EXPECT_FALSE(page->IsReadable());
    // Drawn facing the screen, the page is never filtered anisotropically,
    // not even where the quality settings force it on every texture.
    int minAniso = 0, maxAniso = 0;
    Texture::GetAnisoLimits(minAniso, maxAniso);
    // With a lower limit of 9, a texture that followed the limits would report at least 9, so the
    // expected 1 shows the page stays out of them. The limits are static, so the old pair is put
    // back below; the check between is an EXPECT, which does not leave the test early.
    Texture::SetAnisoLimits(9, 16);
    EXPECT_EQ(1, page->GetSettings().GetEffectiveAniso());
    Texture::SetAnisoLimits(minAniso, maxAniso);
    const std::string text(table->GetScript().c_str(), table->GetScript().size());
    // The trailing comma pins the whole number: 12 matches, 120 would not.
    EXPECT_NE(std::string::npos, text.find("\"pixelSize\":12,")) << text.substr(0, 80);
    EXPECT_NE(std::string::npos, text.find("\"texWidth\":" + std::to_string(page->GetDataWidth()) + ","));
    EXPECT_NE(std::string::npos, text.find("\"page\":\"Body.png\""));
    ASSERT_EQ(1u, m_Loadable.size());
    EXPECT_EQ(table, m_Loadable[0]);
}

TEST_F(FontImporterTests, ABadDescriptionFailsTheImportWithItsReason)
{
    // The rows cover the wrong JSON type, an unknown key, a missing size, a fractional size, a
    // whole size outside 1 to 256 and an unknown face.
    const struct
    {
        const char* description;
        const char* reason;
    } rows[] = {
        {"[]", "a font description is a JSON object"},
        {R"({"face": "DejaVu Sans", "pixelSize": 12, "size": 3})", "\"size\": unknown key"},
        {R"({"face": "DejaVu Sans"})", "\"pixelSize\""},
        {R"({"face": "DejaVu Sans", "pixelSize": 1.5})", "\"pixelSize\""},
        {R"({"face": "DejaVu Sans", "pixelSize": 999})", "1 to 256 pixels"},
        {R"({"face": "No Such Face", "pixelSize": 12})", "\"No Such Face\" is not installed"},
    };
    const AssetImporter* importer = FindAssetImporter("Fonts/Resources/Body.font.json");
    ASSERT_NE(nullptr, importer);
    for (const auto& row : rows)
    {
        // A fresh string for each row, so an earlier row's reason cannot satisfy a later check.
        std::string error;
        EXPECT_FALSE(importer->import(Source(row.description), error)) << row.description;
        EXPECT_NE(std::string::npos, error.find(row.reason)) << row.description << ": " << error;
    }
}
