/*
 * Checks GUI elements from their place on screen to the mesh drawn for them and the bytes stored
 * for them. An element's game object supplies position, scale and layer, while a shared registry
 * queues elements that are switched on or off and takes the changes over in ApplyPending. A test
 * that reads the registry or hit-tests through a layer therefore applies the queue first. The
 * geometry tests need no scene: they call the mesh builders directly and compare vertices and
 * indices. The fixture empties the registry around each test, so elements cannot leak from one
 * test into the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// GUI textures on game objects of their own, with a camera and its layer.
class GUILayerTest : public CameraFixture
{
protected:
    void SetUp() override { GetGUIElementRegistry().Clear(); }
    void TearDown() override
    {
        // The objects go first and the registry is cleared after them, so that nothing their
        // destruction leaves in the queue reaches the next test.
        for (Kemra::GameObject* gameObject : m_Elements)
            DestroyObjectImmediate(gameObject, false);
        GetGUIElementRegistry().Clear();
        CameraFixture::TearDown();
    }

    // A full-size element at viewport (x, y) of scale (w, h), at depth z.
    GUITexture& AddElement(const char* name, float x, float y, float w, float h, float z, int layer = 0)
    {
        // The new element is not yet in the registry's set: a test has to call ApplyPending before
        // it can be counted or hit. The returned reference stays valid until TearDown destroys the
        // game object kept in m_Elements.
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform", "GUITexture");
        m_Elements.push_back(gameObject);
        gameObject->SetLayer(layer);
        Transform* transform = gameObject->GetTransformComponent();
        // The z of the position is only a depth here. It decides which element wins a hit test and
        // plays no part in the screen rectangle.
        transform->SetPosition(Vector3f(x, y, z));
        transform->SetLocalScale(Vector3f(w, h, 1.0f));
        return *gameObject->QueryComponent<GUITexture>();
    }

    GUILayer& AddLayer(Camera& camera)
    {
        Kemra::GameObject& gameObject = camera.GetGameObject();
        // The layer is built by hand, so Reset has to give it its defaults before
        // AddComponentAndAwake wakes it on the camera's game object.
        GUILayer* layer = static_cast<GUILayer*>(
            CreateObjectFromClassID(GUILayer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        layer->Reset();
        gameObject.AddComponentAndAwake(layer);
        return *layer;
    }

    std::vector<Kemra::GameObject*> m_Elements;
};
}

TEST_F(GUILayerTest, TheScreenRectangleIsThePositionAndScaleInTheCameraRectPlusTheInset)
{
    GUITexture& element = AddElement("Inset", 0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
    // With a scale of zero the inset alone gives the size. The left edge is 0.5 * 1024 - 64 = 448
    // and the bottom edge 0.5 * 768 - 32 = 352.
    element.SetPixelInset(Rectf(-64.0f, -32.0f, 128.0f, 64.0f));
    const Rectf r = element.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
    EXPECT_EQ(448.0f, r.x);
    EXPECT_EQ(352.0f, r.y);
    EXPECT_EQ(128.0f, r.width);
    EXPECT_EQ(64.0f, r.height);
    // The hit test takes the left and bottom edges, not the right and top.
    EXPECT_TRUE(element.HitTest(Vector2f(448.0f, 352.0f), Rectf(0, 0, 1024, 768)));
    // The right edge is 448 + 128 = 576 and the top edge 352 + 64 = 416. Each of these two points
    // lies on one edge and is inside along the other axis, so a failure names the edge at fault.
    EXPECT_FALSE(element.HitTest(Vector2f(576.0f, 400.0f), Rectf(0, 0, 1024, 768)));
    EXPECT_FALSE(element.HitTest(Vector2f(500.0f, 416.0f), Rectf(0, 0, 1024, 768)));
}

TEST_F(GUILayerTest, AnElementEnabledAndDisabledWithinOneFrameNeverJoins)
{
    GUITexture& element = AddElement("Blink", 0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    // The element joins here, so the toggles below start from a registered one and their net
    // effect is a removal.
    GetGUIElementRegistry().ApplyPending();
    ASSERT_EQ(1u, GetGUIElementRegistry().GetElements().count(element.GetInstanceID()));
    element.SetEnabled(false);
    element.SetEnabled(true);
    element.SetEnabled(false);
    // Nothing changes until the queue is applied, and then it ends removed.
    EXPECT_EQ(1u, GetGUIElementRegistry().GetElements().count(element.GetInstanceID()));
    // Three changes for one element are waiting. The last one asks for disabled, and only that
    // state may show in the set.
    GetGUIElementRegistry().ApplyPending();
    EXPECT_EQ(0u, GetGUIElementRegistry().GetElements().count(element.GetInstanceID()));
}

TEST_F(GUILayerTest, HitTestsTakeTheLargestZTheLowerIDOnTiesAndNeverLayerTwo)
{
    Camera& camera = MakeCamera("GUI Camera");
    GUILayer& layer = AddLayer(camera);
    GUITexture& low = AddElement("Low", 0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
    GUITexture& high = AddElement("High", 0.5f, 0.5f, 1.0f, 1.0f, 3.0f);
    // The ties are 0.2 of the screen wide, so they cover the quarter point but do not reach the
    // centre. That leaves the centre to the elements that fill the screen.
    GUITexture& tieFirst = AddElement("Tie first", 0.25f, 0.25f, 0.2f, 0.2f, 5.0f);
    GUITexture& tieSecond = AddElement("Tie second", 0.25f, 0.25f, 0.2f, 0.2f, 5.0f);
    // The order of the two IDs is not taken for granted from the order of creation, so the
    // expected winner is worked out from the IDs themselves.
    GUITexture* lowerID = tieFirst.GetInstanceID() < tieSecond.GetInstanceID() ? &tieFirst : &tieSecond;
    // At depth 9 and full size this element would win both hit tests below if layer 2 were not
    // passed over.
    AddElement("Ignored", 0.5f, 0.5f, 1.0f, 1.0f, 9.0f, 2);
    GetGUIElementRegistry().ApplyPending();
    const Rectf rect = camera.GetScreenViewportRect();
    ASSERT_GT(rect.width, 0.0f);
    const ScreenManager& screen = GetScreenManager();
    const Vector2f centre(0.5f * float(screen.GetWidth()), 0.5f * float(screen.GetHeight()));
    // Low (1), High (3) and the ignored element (9) all cover the centre, and High is the deepest
    // that counts.
    EXPECT_EQ(&high, layer.HitTest(centre));
    const Vector2f quarter(0.25f * float(screen.GetWidth()), 0.25f * float(screen.GetHeight()));
    // Both ties at depth 5 beat High at 3, so the ID has to settle it.
    EXPECT_EQ(lowerID, layer.HitTest(quarter));
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(-5.0f, centre.y)));
    EXPECT_EQ(nullptr, layer.HitTest(Vector2f(centre.x, float(screen.GetHeight()) + 5.0f)));
    (void)low;
}

TEST(GUITextureGeometryTests, CoordinatesSnapToTheNearestPixelRoundingHalvesUp)
{
    // The rows agree with floor(x + 0.5): -0.5 gives floor(0) = 0, -0.6 gives floor(-0.1) = -1 and
    // 2.5 gives floor(3) = 3. Rounding halves away from zero would turn -0.5 into -1 instead.
    const struct
    {
        float in, out;
    } rows[] = {{-0.5f, 0.0f}, {-0.6f, -1.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}, {2.5f, 3.0f}, {-2.51f, -3.0f}};
    for (const auto& row : rows)
        EXPECT_EQ(row.out, SnapGUICoordinate(row.in)) << row.in;
}

TEST(GUITextureGeometryTests, AnElementAlwaysDrawsTheNineSliceAndDrawTextureAQuadWithoutBorders)
{
    const ColorRGBA32 grey(128, 128, 128, 128);
    GUIMesh element;
    // Borders of zero still give the full grid of 4 x 4 = 16 vertices and 9 cells * 6 = 54
    // indices. The corner (10.2, 20.7) snaps to (10, 21), and the opposite one (110.2, 70.7) to
    // (110, 71).
    BuildGUITextureMesh(Rectf(10.2f, 20.7f, 100.0f, 50.0f), 0, 0, 0, 0, 32, 32, grey, element);
    EXPECT_EQ(16, element.vertexCount);
    EXPECT_EQ(54, element.indexCount);
    EXPECT_EQ(Vector3f(10, 21, 0), element.vertices[0].position);
    EXPECT_EQ(Vector3f(110, 71, 0), element.vertices[15].position);
    // Cell (row 1, column 2): a = 6.
    const uint16_t cell[6] = {6, 10, 7, 7, 10, 11};
    // The corner is a = 1 * 4 + 2 = 6 and the triangles are a, a+4, a+1 and a+1, a+4, a+5. Cells
    // are stored row by row, three to a row, so this one is number 1 * 3 + 2 = 5 and starts at
    // index 30.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cell[i], element.indices[5 * 6 + i]);

    GUIMesh plain;
    BuildDrawTextureMesh(Rectf(0, 0, 64, 32), Rectf(0, 0, 1, 1), 0, 0, 0, 0, 32, 32, grey, plain);
    ASSERT_EQ(4, plain.vertexCount);
    ASSERT_EQ(6, plain.indexCount);
    // The same winding as in a grid cell, with rows of two vertices instead of four.
    const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quad[i], plain.indices[i]);
    // Screen space runs down: the first vertex is the bottom-left at vMin.
    EXPECT_EQ(Vector3f(0, 32, 0), plain.vertices[0].position);
    EXPECT_EQ(Vector2f(0, 0), plain.vertices[0].uv);
    EXPECT_EQ(Vector2f(1, 1), plain.vertices[3].uv);
}

TEST(GUITextureGeometryTests, BordersPlaceTheInnerColumnsAndRowsInPixelsAndTexels)
{
    GUIMesh mesh;
    // The borders are passed as left 8, right 4, top 2, bottom 6. Vertex 5 is the inner corner at
    // (8, 6) and vertex 10 the one at (64 - 4, 48 - 2) = (60, 46). The texture coordinates divide
    // the same borders by the 32 x 16 texture size.
    BuildGUITextureMesh(Rectf(0, 0, 64, 48), 8, 4, 2, 6, 32, 16, ColorRGBA32(255, 255, 255, 255), mesh);
    EXPECT_EQ(Vector3f(8, 6, 0), mesh.vertices[5].position);
    EXPECT_EQ(Vector3f(60, 46, 0), mesh.vertices[10].position);
    EXPECT_EQ(Vector2f(0.25f, 6.0f / 16.0f), mesh.vertices[5].uv);
    EXPECT_EQ(Vector2f(1.0f - 4.0f / 32.0f, 1.0f - 2.0f / 16.0f), mesh.vertices[10].uv);

    GUIMesh drawn;
    BuildDrawTextureMesh(Rectf(0, 0, 64, 48), Rectf(0.5f, 0, 0.5f, 1), 8, 4, 2, 6, 32, 16,
        ColorRGBA32(255, 255, 255, 255), drawn);
    ASSERT_EQ(16, drawn.vertexCount);
    // Rows run from the bottom of the screen rectangle (y1) up.
    EXPECT_EQ(Vector3f(8, 42, 0), drawn.vertices[5].position);
    // The border is measured in texels of the whole texture and added to the source rectangle's
    // start: 0.5 + 8 / 32 = 0.75. It does not shrink with the source width of 0.5, which would
    // give 0.625.
    EXPECT_EQ(Vector2f(0.5f + 0.25f, 6.0f / 16.0f), drawn.vertices[5].uv);
}

TEST_F(GUILayerTest, APaddedTextureGetsAScaleBelowOneHalvedSizesUnderAMasterLimit)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int savedNPOT = caps.npot;
    // Set before InitTexture, so that the 100 x 60 texture is padded to 128 x 64. The capabilities
    // are shared by the whole program, hence the saved value.
    caps.npot = 0;
    Texture2D* texture = NewCameraTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1));
    ASSERT_EQ(128, texture->GetGLWidth());
    const Vector4f plain = ComputeGUITextureScaleOffset(*texture, 100, 60, 0);
    EXPECT_FLOAT_EQ(100.0f / 128.0f, plain.x);
    EXPECT_FLOAT_EQ(60.0f / 64.0f, plain.y);
    // A limit of 1 halves the image and the padded size alike, so 50 / 64 is the same ratio as 100
    // / 128.
    const Vector4f halved = ComputeGUITextureScaleOffset(*texture, 100, 60, 1);
    EXPECT_FLOAT_EQ(50.0f / 64.0f, halved.x);
    EXPECT_FLOAT_EQ(30.0f / 32.0f, halved.y);
    // Power-of-two sizes and native support keep (1, 1).
    EXPECT_EQ(Vector4f(1, 1, 0, 0), ComputeGUITextureScaleOffset(*texture, 64, 32, 0));
    // The texture itself is not touched, yet the result changes: the capability is read at each
    // call, not remembered from InitTexture.
    caps.npot = 2;
    EXPECT_EQ(Vector4f(1, 1, 0, 0), ComputeGUITextureScaleOffset(*texture, 100, 60, 0));
    caps.npot = savedNPOT;
    DestroyObjectImmediate(texture, false);
}

TEST_F(GUILayerTest, DrawingANullTextureSaysSoAndDrawsNothing)
{
    LogCapture log;
    DrawGUITextureFullSource(Rectf(0, 0, 10, 10), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
}

TEST_F(GUILayerTest, TheStoredFormRoundTripsThroughEveryReader)
{
    GUITexture* source = NewCameraTestObject<GUITexture>();
    EXPECT_EQ(0.5f, source->GetColor().r);
    EXPECT_EQ(0.5f, source->GetColor().a);
    // The values from here on are all different, so a field that is swapped or dropped in a reader
    // changes the bytes written back.
    source->SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetPixelInset(Rectf(1, 2, 3, 4));
    source->SetBorders(5, 6, 7, 8);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    GUITexture* streamed = NewCameraTestObject<GUITexture>();
    // The reader returns how many bytes it used. A count equal to the whole size means that
    // nothing was left over, and writing the object again compares all stored fields at once.
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));
    EXPECT_EQ(7, streamed->GetTopBorder());
    EXPECT_EQ(3.0f, streamed->GetPixelInset().width);
    TypeTree tree;
    // This reader finds its fields through a type tree made from the source, a second way of
    // reading that must end in the same bytes.
    GenerateTypeTree(*source, tree, 0);
    GUITexture* typed = NewCameraTestObject<GUITexture>();
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *typed));
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));
    for (GUITexture* element : {source, streamed, typed})
        DestroyObjectImmediate(element, false);
}
