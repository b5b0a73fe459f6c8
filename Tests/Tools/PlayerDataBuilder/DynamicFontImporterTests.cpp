/*
 * Runs the importers found for a .ttf path and for a .dynfont.json path on a real font file from
 * the source tree and checks the objects they make. Source adds two lookups to the base fixture's
 * source, one that knows a single shader name and one that knows a single font file, and both
 * refuse other names. What an importer creates lands in m_Made in creation order, and ExpectFont
 * reads it back by position. Bad inputs go through the same source and are matched by a piece of
 * their error text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/Font.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ImporterFixture.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
class DynamicFontImporterTests : public ImporterFixture
{
protected:
    void SetUp() override
    {
        // Made directly and not through the source's create callback, so it stays out of m_Made
        // and ExpectFont's count of three covers the importer's objects alone.
        m_Shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        std::ifstream in(FindSourceTreeFolder("Data/Fonts") / "DejaVuSans.ttf", std::ios::binary);
        m_FontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void TearDown() override
    {
        // The made objects go first: the material among them refers to m_Shader, which therefore
        // has to outlive it.
        ImporterFixture::TearDown();
        DeleteObject(m_Shader);
    }

    AssetImportSource Source(const std::string& path, const std::string& bytes)
    {
        // The base source brings the path, the bytes and the create callback. The lambdas added
        // here capture this, so the source must not be used after the fixture is gone.
        AssetImportSource source = ImporterFixture::Source(path, bytes);
        source.findAsset = [this](const std::string& named, Object*& found, std::string& error) {
            found = named == "Shaders/Font.shader" ? m_Shader : nullptr;
            error = found == nullptr ? "no such asset" : "";
            return found != nullptr;
        };
        source.readBeside = [this](const std::string& named, std::string& out) {
            // Other names leave `out` untouched and return false, which is how the
            // "Fonts/None.ttf" row below gets its missing-file reason.
            if (named != "Fonts/DejaVuSans.ttf")
                return false;
            out = m_FontBytes;
            return true;
        };
        return source;
    }

    // The font, its texture and its material, in that order.
    void ExpectFont(const char* name, int size, const std::vector<std::string>& names)
    {
        ASSERT_EQ(3u, m_Made.size());
        auto* font = dynamic_cast<Font*>(m_Made[0]);
        auto* texture = dynamic_cast<Texture2D*>(m_Made[1]);
        auto* material = dynamic_cast<Material*>(m_Made[2]);
        // dynamic_cast gives null for an object of another type, so a changed creation order fails
        // here and not at a dereference below.
        ASSERT_TRUE(font != nullptr && texture != nullptr && material != nullptr);
        EXPECT_STREQ(name, font->GetName());
        EXPECT_TRUE(font->IsDynamic());
        EXPECT_EQ(size, font->GetFontSize());
        EXPECT_EQ(names, font->GetFontNames());
        EXPECT_EQ(m_FontBytes.size(), font->GetFontData().size());
        EXPECT_EQ(texture, font->GetTexturePtr().Dereference());
        EXPECT_EQ(material, font->GetDefaultMaterialPtr().Dereference());
        EXPECT_EQ(256, texture->GetDataWidth());
        EXPECT_EQ(256, texture->GetDataHeight());
        EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
        EXPECT_EQ(m_Shader, material->GetShader());
        const auto glyphs =
            material->GetSavedProperties().m_TexEnvs.find(FastPropertyName(FastPropertyName::IDFromName("_MainTex")));
        ASSERT_NE(material->GetSavedProperties().m_TexEnvs.end(), glyphs);
        EXPECT_EQ(texture->GetInstanceID(), glyphs->second.m_Texture.GetInstanceID());
    }

    Shader* m_Shader = nullptr;
    std::string m_FontBytes;
};
} // namespace

// The object name has no space, like the file's stem, while the expected family name "DejaVu Sans"
// has one.
TEST_F(DynamicFontImporterTests, ATrueTypeFileBecomesADynamicFontOfItsFamilyAtSixteen)
{
    const AssetImporter* importer = FindAssetImporter("Fonts/DejaVuSans.ttf");
    ASSERT_NE(nullptr, importer);
    EXPECT_STREQ(".ttf", importer->suffix);
    std::string error;
    ASSERT_TRUE(importer->import(Source("Fonts/DejaVuSans.ttf", m_FontBytes), error)) << error;
    ExpectFont("DejaVuSans", 16, {"DejaVu Sans"});
}

TEST_F(DynamicFontImporterTests, ADescriptionGivesAnotherSizeAndNames)
{
    const AssetImporter* importer = FindAssetImporter("Fonts/Title.dynfont.json");
    ASSERT_NE(nullptr, importer);
    EXPECT_STREQ(".dynfont.json", importer->suffix);
    std::string error;
    ASSERT_TRUE(importer->import(Source("Fonts/Title.dynfont.json",
                                     R"({"file": "Fonts/DejaVuSans.ttf", "fontSize": 24, "fontNames": ["Title", "Arial"]})"),
        error))
        << error;
    // The font data still comes through readBeside, so ExpectFont's size check against m_FontBytes
    // holds although the imported bytes are JSON.
    ExpectFont("Title", 24, {"Title", "Arial"});
}

TEST_F(DynamicFontImporterTests, ABadSourceFailsWithItsReason)
{
    const struct
    {
        const char* path;
        const char* bytes;
        const char* reason;
    } rows[] = {
        {"Fonts/Bad.ttf", "not a font", "no font FreeType can read"},
        {"Fonts/T.dynfont.json", "[]", "naming its \"file\""},
        {"Fonts/T.dynfont.json", R"({"file": "Fonts/None.ttf"})", "is no file of the content folder"},
        {"Fonts/T.dynfont.json", R"({"file": "Fonts/DejaVuSans.ttf", "fontSize": 0})", "1 to 500"},
        {"Fonts/T.dynfont.json", R"({"file": "Fonts/DejaVuSans.ttf", "fontNames": [3]})", "a list of family names"},
        {"Fonts/T.dynfont.json", R"({"file": "Fonts/DejaVuSans.ttf", "size": 3})", "\"size\": unknown key"},
    };
    for (const auto& row : rows)
    {
        // Looked up for each row because the rows mix two suffixes, .ttf and .dynfont.json.
        const AssetImporter* importer = FindAssetImporter(row.path);
        ASSERT_NE(nullptr, importer);
        std::string error;
        EXPECT_FALSE(importer->import(Source(row.path, row.bytes), error)) << row.bytes;
        EXPECT_NE(std::string::npos, error.find(row.reason)) << row.bytes << ": " << error;
    }
}
