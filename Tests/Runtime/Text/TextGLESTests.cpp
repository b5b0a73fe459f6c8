// "Hi" in the built-in "Arial.ttf" that the player-data builder wrote, laid
// out by the text mesh generator and drawn through the OpenGL ES device on
// Mesa into a 48 x 40 pbuffer with the font's own material. The read-back is
// written as text-hi.png beside the program and text-reference, which knows
// FreeType and PNG files only, renders the same glyphs to compare with.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/BuiltinDataGLESFixture.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"

namespace
{
constexpr int kWidth = 48;
constexpr int kHeight = 40;
// Where the text starts, in pixels from the left and the top. The same two values go to the
// drawing and to the reference program; if they differed, the pictures would be shifted against
// each other.
constexpr int kLeft = 8;
constexpr int kTop = 8;

// Rows as GL reads them (bottom first), written top row first.
void WritePNG(const std::filesystem::path& path, const std::vector<ColorRGBA32>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    // A negative row stride tells libpng that the rows lie bottom first in memory. The pointer
    // still names the start of the buffer, and each row is 48 × 4 = 192 bytes.
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -kWidth * 4, nullptr);
}

std::string RunCommand(const std::string& command, int& exitCode)
{
    std::string output;
    // The error stream is joined to the output, so the text shown on a failure includes the
    // program's complaints.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again. If the pipe could not be opened, the loop does not run and the output stays empty.
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    // A pipe that failed to open (-1) or a program ended by a signal did not exit normally, so
    // both give -1, which cannot pass for the 0 of a success.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

class TextGLES : public BuiltinDataGLESFixture
{
protected:
    // A fatal assertion inside a helper leaves only that helper. The wrapper turns it into a fatal
    // failure of SetUp itself, and the test body is then not run.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartBuiltinData(kWidth, kHeight, "/tmp/kemra_text_gles_XXXXXX")); }
    void TearDown() override { StopBuiltinData(); }
};
} // namespace

TEST_F(TextGLES, DrawHi)
{
    Font* font = static_cast<Font*>(GetBuiltinResourceManager().GetResource(Font::kClassID, "Arial.ttf"));
    ASSERT_NE(nullptr, font);
    ASSERT_TRUE(font->IsDynamic());
    EXPECT_EQ(16, font->GetFontSize());
    Material* material = font->GetDefaultMaterialPtr().Dereference();
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, material->GetShader());
    ASSERT_TRUE(material->GetShader()->IsSupported());
    // The material draws the font's own glyph texture.
    ASSERT_NE(0, font->GetTexture());
    EXPECT_EQ(font->GetTexture(), material->GetTexture(FastPropertyName::IDFromName("_MainTex"))->GetInstanceID());

    // No font is given here. The comparison of font IDs below shows that the generator then falls
    // back to the built-in font loaded above.
    TextMeshSettings settings;
    settings.pixelCorrect = true;
    settings.fontSize = 16;
    TextMeshGenerator* generator = TextMeshGenerator::Get(UTF16String("Hi"), settings);
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(font->GetInstanceID(), generator->GetFontID());
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(nullptr, mesh);

    // Room for 48 × 40 = 1920 pixels, exactly what ReadPixels fills in below.
    std::vector<ColorRGBA32> pixels(size_t(kWidth) * kHeight);
    {
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferTargetSetup(*m_Device));
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        // Pixels with y down, as the layout counts them.
        Matrix4x4f projection;
        // Bottom is 40 and top is 0, so y grows downwards and one unit is one pixel.
        projection.SetOrtho(0.0f, float(kWidth), float(kHeight), 0.0f, -1.0f, 1.0f);
        m_Device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        Matrix4x4f place;
        place.SetTranslate(Vector3f(float(kLeft), float(kTop), 0.0f));
        m_Device->SetWorldMatrix(place);
        // Black behind the text lets the count below recognise letter pixels by their red value
        // alone.
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
        // The pass also reports which vertex channels the shader takes, and the mesh is drawn with
        // just those, so it comes before the draw call.
        const ChannelAssigns* channels = material->SetPass(0, GetShaderPassContext());
        ASSERT_NE(nullptr, channels);
        DrawUtil::DrawMesh(*channels, *mesh, 0);
        // The pixels are read before the frame ends, while the back buffer still holds what was
        // drawn.
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, pixels.data()));
        m_Device->EndFrame();
    }
    // Resolves the running program's own path, so the picture lands beside it whatever the working
    // directory is.
    const std::filesystem::path picture = std::filesystem::canonical("/proc/self/exe").parent_path() / "text-hi.png";
    WritePNG(picture, pixels);

    int lit = 0;
    for (const ColorRGBA32& pixel : pixels)
        lit += pixel.r > 128 ? 1 : 0;
    // A rough check that something was drawn at all; an empty picture fails here before the exact
    // comparison.
    EXPECT_GT(lit, 30);
    int exitCode = -1;
    const std::string font_path = (FindSourceTreeFolder("Data/Fonts") / "DejaVuSans.ttf").string();
    // The 16 has to match the font size in the settings above. The quotes keep paths with spaces
    // together as one argument.
    const std::string output = RunCommand(std::string(KEMRA_TEXT_REFERENCE) + " '" + font_path + "' 16 " +
            std::to_string(kLeft) + " " + std::to_string(kTop) + " Hi '" + picture.string() + "'",
        exitCode);
    // The reference program reports its verdict by exit code, and its output is shown if that is
    // not 0.
    EXPECT_EQ(0, exitCode) << output;
}
