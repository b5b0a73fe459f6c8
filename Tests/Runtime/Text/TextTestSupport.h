#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Support/SourceTree.h"

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// DejaVu Sans 2.37, the sample font of the content folder.
inline std::string DejaVuSansBytes()
{
    return ReadFileBytes((FindSourceTreeFolder("Data/Fonts") / "DejaVuSans.ttf").string());
}

inline std::string FixtureFontBytes(const char* name)
{
    return ReadFileBytes((FindSourceTreeFolder("Tests/Runtime/Text/Fonts") / name).string());
}

// The object model with the font class, a recording OpenGL ES device, a
// frame clock and the content folder's fonts as the system's.
class TextFixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The content folder's fonts stand for the system's: DejaVu Sans alone.
        setenv("KEMRA_FONT_DIRS", FindSourceTreeFolder("Data/Fonts").c_str(), 1);
        StartObjectModel();
        ForgetSystemFontTableForTests();
    }
    static void TearDownTestSuite()
    {
        TextMeshGenerator::Flush();
        StopObjectModel();
        unsetenv("KEMRA_FONT_DIRS");
    }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        TextMeshGenerator::Flush();
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        m_Objects.clear();
        SetGfxDevice(nullptr);
    }

    // A dynamic font of `bytes` at `size` with its own glyph texture, loaded.
    Font& MakeDynamicFont(const std::string& bytes, int size, std::vector<std::string> names = {})
    {
        Texture2D* texture = Texture2D::CreateFromCode();
        m_Objects.push_back(texture);
        Font* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(font);
        font->Reset();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(size);
        font->GetFontData().assign(reinterpret_cast<const uint8_t*>(bytes.data()),
            reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
        font->GetFontNames() = names.empty() ? std::vector<std::string>{"Fixture"} : names;
        font->GetTexturePtr() = PPtr<Texture>(texture);
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *font;
    }

    // A static font whose glyphs the test gives.
    Font& MakeStaticFont(const std::vector<CharacterInfo>& glyphs, int size, float lineSpacing)
    {
        Font* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(font);
        font->Reset();
        font->SetFontSize(size);
        font->SetLineSpacing(lineSpacing);
        font->GetCharacterRects() = glyphs;
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *font;
    }

    static CharacterInfo Glyph(int character, float advance, Rectf vert = Rectf())
    {
        CharacterInfo glyph;
        glyph.index = uint32_t(character);
        glyph.advance = advance;
        glyph.vert = vert;
        return glyph;
    }

    RecordingGfxDevice m_Device;
    // Installed for the test's lifetime.
    FakeTimeSource m_Clock;
    std::vector<Object*> m_Objects;
};

// UTF-16 of a plain ASCII or UTF-8 text.
inline UTF16String Text(const char* utf8)
{
    return UTF16String(utf8);
}
