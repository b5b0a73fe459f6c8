/*
 * Checks the parts of a GUI style that can be tested without drawing: which of the eight states is
 * chosen, where image and text land in a rect, what sizes come back without a font, and how the
 * clip texture is filled. The fixture brings up the GUI module over a recording device and adds
 * textures that serve as backgrounds. State choice and layout are driven by tables, with the
 * expected result in each row. The measuring test changes one style step by step, so its
 * expectations depend on the order of its lines.
 */
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Tests/Runtime/IMGUI/IMGUITestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GUIStyleTests : public IMGUIFixture
{
protected:
    void TearDown() override
    {
        // The textures go before the base class tears down, while the graphics device is still
        // set.
        for (Object* texture : m_Textures)
            DestroyObjectImmediate(texture, true);
        m_Textures.clear();
        IMGUIFixture::TearDown();
    }
    PPtr<Object> MakeBackground()
    {
        Texture2D* texture = Texture2D::CreateFromCode();
        // The style gets a PPtr, so the raw pointer is kept here for TearDown to destroy the
        // texture.
        m_Textures.push_back(texture);
        return PPtr<Object>(texture);
    }
    std::vector<Object*> m_Textures;
};
} // namespace

TEST_F(GUIStyleTests, TheStateForDrawingFollowsHoverActiveOnAndFocusWhereTheyHaveBackgrounds)
{
    GUIDisplayState& state = GetDisplayState(0);
    GUIStyle full;
    // Indices 0 to 3 are normal, hover, active and focus; 4 to 7 are the same four with "on" set.
    for (int i = 0; i < 8; ++i)
        full.GetState(i).m_Background = MakeBackground();
    GUIStyle plain;
    GUIStyle hoverOnly;
    hoverOnly.m_Hover.m_Background = MakeBackground();
    struct Case
    {
        const char* name;
        const GUIStyle* style;
        bool enabled, hover, active, on, focus;
        int expected;
    };
    // Active counts only together with hover, and a disabled GUI drops hover and active but keeps
    // "on". A state without a background is passed over: hoverOnly with focus alone lands on 1,
    // and plain lands on 0 even with every flag set.
    const Case cases[] = {
        {"normal", &full, true, false, false, false, false, 0},
        {"hover", &full, true, true, false, false, false, 1},
        {"hover and active", &full, true, true, true, false, false, 2},
        {"active without hover", &full, true, false, true, false, false, 0},
        {"focus", &full, true, false, false, false, true, 3},
        {"on", &full, true, false, false, true, false, 4},
        {"on and hover", &full, true, true, false, true, false, 5},
        {"on, hover and active", &full, true, true, true, true, false, 6},
        {"on and focus", &full, true, false, false, true, true, 7},
        {"disabled, hover", &full, false, true, true, false, false, 0},
        {"disabled, on", &full, false, false, false, true, false, 4},
        {"no backgrounds, hover", &plain, true, true, true, true, true, 0},
        {"focus without a focused background shows hover", &hoverOnly, true, false, false, false, true, 1},
        {"hover without a hover background", &plain, true, true, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.passState.enabled = c.enabled ? 1 : 0;
        const GUIStyleState& chosen = c.style->GetStateForDrawing(state, c.hover, c.active, c.on, c.focus);
        // Addresses are compared, not contents, because the states of the plain style all look
        // alike.
        EXPECT_EQ(&const_cast<GUIStyle*>(c.style)->GetState(c.expected), &chosen);
    }
    state.passState.enabled = 1;
}

TEST_F(GUIStyleTests, ContentRectsPlaceImageAndTextByPositionWithAOnePixelGapAndNeverEnlargeImages)
{
    struct Case
    {
        const char* name;
        int position;
        int alignment;
        Vector2f image;
        Vector2f text;
        Rectf imageRect;
        Rectf textRect;
        Vector2f total;
    };
    const Rectf r(10, 20, 100, 40);
    // In the centred row the total is 16 + 30 = 46 wide, so the image starts at 10 + (100 - 46) /
    // 2 = 37 and the text at 37 + 16 + 1 = 54. The one-pixel gap moves the text but isn't part of
    // the total. With the image above there is no gap: the text starts at 20 + 16 = 36.
    const Case cases[] = {
        {"image left, upper left", 0, 0, Vector2f(16, 16), Vector2f(30, 10), Rectf(10, 20, 16, 16),
            Rectf(27, 23, 30, 10), Vector2f(46, 16)},
        {"image left, centred", 0, 4, Vector2f(16, 16), Vector2f(30, 10), Rectf(37, 32, 16, 16),
            Rectf(54, 35, 30, 10), Vector2f(46, 16)},
        {"image above", 1, 0, Vector2f(16, 16), Vector2f(30, 10), Rectf(17, 20, 16, 16), Rectf(10, 36, 30, 10),
            Vector2f(30, 26)},
        {"image only, shrunk to the height", 2, 0, Vector2f(80, 80), Vector2f(0, 0), Rectf(10, 20, 40, 40),
            Rectf(), Vector2f(40, 40)},
        {"text only", 3, 8, Vector2f(16, 16), Vector2f(30, 10), Rectf(), Rectf(80, 50, 30, 10), Vector2f(30, 10)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The text-only row hands in a zero image size, so its total is the text's 30 x 10.
        const GUIContentRects rects =
            CalcContentRects(r, c.position == 3 ? Vector2f(0, 0) : c.image, c.text, c.position, c.alignment,
                Vector2f(0, 0));
        EXPECT_EQ(c.imageRect, rects.image);
        EXPECT_EQ(c.textRect, rects.text);
        EXPECT_EQ(c.total, rects.total);
    }
}

TEST_F(GUIStyleTests, MeasuringWithoutATextModuleOrFontGivesTheFixedSizesAndPadding)
{
    GUIDisplayState& state = GetDisplayState(0);
    GUIStyle style;
    style.m_Padding = RectOffset{3, 4, 5, 6};
    GUIContent empty;
    // With nothing to measure the padding is what remains: 3 + 4 across and 5 + 6 down. A fixed
    // width or height then replaces its axis outright, padding included.
    EXPECT_EQ(Vector2f(7, 11), style.CalcSize(state, empty));
    style.m_FixedWidth = 50;
    EXPECT_EQ(Vector2f(50, 11), style.CalcSize(state, empty));
    style.m_FixedHeight = 20;
    EXPECT_EQ(Vector2f(50, 20), style.CalcSize(state, empty));
    // The fixed height wins whatever width is offered, here 10.
    EXPECT_EQ(20.0f, style.CalcHeight(state, empty, 10));
    float minimum = 0, maximum = 0;
    style.CalcMinMaxWidth(state, empty, minimum, maximum);
    EXPECT_EQ(50.0f, minimum);
    EXPECT_EQ(50.0f, maximum);
}

TEST_F(GUIStyleTests, TheClipTextureHasATransparentBorderAroundOpaqueInnerTexels)
{
    EnsureGUIClipTexture();
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(16, clip->GetDataWidth());
    // One byte per texel in rows of 16, so texel (x, y) is at y * 16 + x.
    const uint8_t* texels = clip->GetRawImageData();
    int inner = 0;
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(border ? 0 : 255, texels[y * 16 + x]) << x << "," << y;
            inner += texels[y * 16 + x] == 255;
        }
    }
    EXPECT_EQ(14 * 14, inner);
    // Made once.
    EnsureGUIClipTexture();
    EXPECT_EQ(clip, GetGUIClipTexture());
}

TEST_F(GUIStyleTests, WithoutTheBuiltinFontTheFontLoadIsLoggedAsAMessage)
{
    LogCapture log;
    // Cleared first, so that a font set earlier can't answer the load.
    SetDefaultGUIFont(nullptr);
    EXPECT_EQ(nullptr, LoadDefaultGUIFont());
    EXPECT_TRUE(log.Contains("Couldn't load default font or font material!"));
}
