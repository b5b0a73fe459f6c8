// A behaviour's OnGUI drawn by RepaintDisplay through the OpenGL ES device
// on Mesa into a 200 x 100 pbuffer: a style with a 12 x 12 nine-slice
// background (border 4, padding 4) at (10, 10, 120, 40) with the text "Hi",
// and a group clipped at (10, 60, 40, 20) holding a wider box. The picture
// is checked by rectangle arithmetic: the slices' colours more than 1.5
// pixels from their edges, the text's ink inside the content rectangle, the
// box cut at the group. It is written as imgui-draw.png beside the program.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/BuiltinDataGLESFixture.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"

namespace
{
constexpr int kWidth = 200;
constexpr int kHeight = 100;

const ColorRGBA32 kRing(255, 0, 0, 255);
const ColorRGBA32 kCentre(0, 0, 255, 255);
const ColorRGBA32 kBox(0, 255, 0, 255);

// The one behaviour: its OnGUI is the test's.
std::function<void(GUIDisplayState&)> s_OnGUI;
BehaviourGUIState* s_State = nullptr;
int32_t s_BehaviourID = 0;

bool DoBehaviourGUI(Object& behaviour, int layoutType, int skinMode, int display)
{
    return GetIIMGUI()->DoGUI(display, *s_State, layoutType, skinMode, ScriptingMethod{}, behaviour.GetInstanceID());
}
ScriptingObjectPtr InvokeOnGUI(const ScriptingMethod&, int32_t)
{
    s_OnGUI(GetCurrentDisplayState());
    return nullptr;
}
bool UsesLayout(Object&) { return true; }
int Displays(Object&) { return 1; }
const IMGUIScriptingHooks kHooks = {nullptr, nullptr, nullptr, nullptr, &InvokeOnGUI, nullptr, nullptr,
    &DoBehaviourGUI, &UsesLayout, &Displays, nullptr, nullptr, nullptr, nullptr, nullptr};

class GUIDraw : public BuiltinDataGLESFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartBuiltinData(kWidth, kHeight, "/tmp/kemra_imgui_draw_XXXXXX"));
        RegisterTextRenderingModule();
        SetIMGUIScriptingHooks(&kHooks);
        CreateIMGUIModule();
    }

    void TearDown() override
    {
        {
            DestroyIMGUIModule();
            SetIMGUIScriptingHooks(nullptr);
            UnregisterTextRenderingModule();
            for (Object* object : m_Objects)
                DestroyObjectImmediate(object, true);
            m_Objects.clear();
        }
        StopBuiltinData();
    }

    Texture2D* MakeTexture(int size, const std::function<ColorRGBA32(int, int)>& texel)
    {
        Texture2D* texture = Texture2D::CreateFromCode();
        m_Objects.push_back(texture);
        texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1, nullptr);
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->ApplySettings();
        std::vector<ColorRGBA32> pixels;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels.push_back(texel(x, y));
        texture->SetPixels32(0, pixels.data(), (int64_t)pixels.size());
        texture->UpdateImageDataDontTouchMipmap();
        return texture;
    }

    // Pixel (x, y) with y down, as the GUI counts.
    ColorRGBA32 At(int x, int y) const { return m_Pixels[size_t(kHeight - 1 - y) * kWidth + size_t(x)]; }

    std::vector<Object*> m_Objects;
    std::vector<ColorRGBA32> m_Pixels;
};

bool Near(const ColorRGBA32& a, const ColorRGBA32& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 2)
            return false;
    return true;
}

void WritePNG(const std::filesystem::path& path, const std::vector<ColorRGBA32>& pixels)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -kWidth * 4, nullptr);
}
} // namespace

TEST_F(GUIDraw, NineSliceTextAndAClippedGroup)
{
    Texture2D* nineSlice = MakeTexture(12, [](int x, int y) {
        const bool ring = x < 4 || y < 4 || x >= 8 || y >= 8;
        return ring ? kRing : kCentre;
    });
    Texture2D* solid = MakeTexture(4, [](int, int) { return kBox; });
    GUIStyle style;
    style.m_Normal.m_Background = PPtr<Object>(nineSlice);
    style.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
    style.m_Border = RectOffset{4, 4, 4, 4};
    style.m_Padding = RectOffset{4, 4, 4, 4};
    style.m_Alignment = 3;
    GUIStyle box;
    box.m_Normal.m_Background = PPtr<Object>(solid);
    GUIContent hi;
    hi.text = UTF16String("Hi");
    GUIContent none;

    Kemra::GameObject* behaviour = static_cast<Kemra::GameObject*>(
        CreateObjectFromClassID(Kemra::GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    m_Objects.push_back(behaviour);
    ListNode<Object> node(behaviour);
    BehaviourGUIState state;
    s_State = &state;
    s_BehaviourID = behaviour->GetInstanceID();
    s_OnGUI = [&](GUIDisplayState& gui) {
        DoLabelControl(Rectf(10, 10, 120, 40), hi, style);
        Vector2f scroll(0, 0);
        gui.clipState.Push(gui.GetEvent(), Rectf(10, 60, 40, 20), scroll, Vector2f(0, 0), false);
        DoLabelControl(Rectf(0, 0, 100, 20), none, box);
        gui.clipState.Pop(gui.GetEvent());
    };
    GetIIMGUI()->AddGUIScript(node);

    m_Pixels.assign(size_t(kWidth) * kHeight, ColorRGBA32());
    {
        m_Device->BeginFrame();
        m_Device->SetRenderTargets(BackBufferTargetSetup(*m_Device));
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetShaderPassContext());
        RepaintDisplay(0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
        m_Device->EndFrame();
    }
    node.RemoveFromList();
    WritePNG(std::filesystem::canonical("/proc/self/exe").parent_path() / "imgui-draw.png", m_Pixels);

    // The slices: the ring 4 pixels wide, the centre stretched; edges kept 1.5 pixels off.
    for (int y = 12; y <= 47; ++y)
    {
        for (int x = 12; x <= 127; ++x)
        {
            const bool nearEdge = std::abs(x - 14) < 2 || std::abs(x - 126) < 2 || std::abs(y - 14) < 2 ||
                std::abs(y - 46) < 2;
            if (nearEdge)
                continue;
            const bool ring = x < 14 || x >= 126 || y < 14 || y >= 46;
            const ColorRGBA32 pixel = At(x, y);
            // White text ink over the blue centre keeps blue full and red equal to green.
            if (!ring && pixel.b >= 250 && std::abs(int(pixel.r) - int(pixel.g)) <= 2)
                continue;
            ASSERT_TRUE(Near(ring ? kRing : kCentre, pixel))
                << x << "," << y << ": " << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
        }
    }
    // The text: ink inside the content rectangle (14, 14, 112, 32), its left part.
    int ink = 0;
    int inkLeft = 1000, inkRight = -1;
    for (int y = 14; y < 46; ++y)
        for (int x = 14; x < 126; ++x)
            if (At(x, y).g > 128)
            {
                ++ink;
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    EXPECT_GT(ink, 20);
    EXPECT_GE(inkLeft, 14);
    EXPECT_LT(inkRight, 40);
    // Outside the style nothing but the clear colour, away from the group.
    EXPECT_TRUE(Near(ColorRGBA32(0, 0, 0, 255), At(5, 5)));
    EXPECT_TRUE(Near(ColorRGBA32(0, 0, 0, 255), At(150, 30)));
    // The box is cut at the group: inside green, right of it the clear colour.
    EXPECT_TRUE(Near(kBox, At(12, 62)));
    EXPECT_TRUE(Near(kBox, At(47, 77)));
    EXPECT_TRUE(Near(ColorRGBA32(0, 0, 0, 255), At(53, 70)));
    EXPECT_TRUE(Near(ColorRGBA32(0, 0, 0, 255), At(100, 70)));
    EXPECT_TRUE(Near(ColorRGBA32(0, 0, 0, 255), At(30, 83)));
}
