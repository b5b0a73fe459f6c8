/*
 * Checks a trail from the points it records as its object moves, through their ageing and the
 * object's self-destruction, to the vertex strip built for a camera and drawn. The tests move time
 * with RunFrame and call UpdateTrail by hand, so they decide when and where a point may be
 * recorded. PrepareTrails then turns the points into vertices, and a recording graphics device
 * keeps the released bytes and the calls for the tests to compare. That device and a delayed call
 * manager are installed before a test and taken out after it. The last tests cover serialization,
 * cloning and strips built by many jobs.
 */
#include "Runtime/Particles/TrailRenderer.h"

#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// Mirrors one vertex of the strip byte for byte: 12 bytes of position, 4 of colour and 8 of
// texture coordinates, 24 in all. The tests lay it over raw vertex memory, so the order of the
// fields matters as much as their size.
struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(StripVertex) == TrailRenderer::kVertexStride, "the strip's vertex layout");

class TrailRendererTests : public particletests::ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        // SetGfxDevice hands back the device it replaces, which TearDown needs in order to restore
        // it.
        previous = SetGfxDevice(&device);
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kDelayedCallManager, calls);
    }
    void TearDown() override
    {
        // The context lets go of the manager before it is deleted, so no lookup can return a dead
        // pointer.
        SetManagerInContext(kDelayedCallManager, nullptr);
        DeleteObject(calls);
        // The recording device is a member of the fixture and dies with it, so the earlier device
        // has to be back in place before then.
        SetGfxDevice(previous);
        ParticleFixture::TearDown();
    }

    Kemra::GameObject& MakeObject(const char* name, const char* component = "TrailRenderer")
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform", component);
        // The fixture's two lists take the pointer and the instance ID of the same object, so they
        // grow together. The clone made in the copy test is entered in the same way.
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    TrailRenderer& MakeTrail(const char* name = "Trail")
    {
        return *MakeObject(name).QueryComponent<TrailRenderer>();
    }
    Camera& MakeCamera(const Vector3f& position)
    {
        Kemra::GameObject& cameraObject = MakeObject("Camera", "Camera");
        cameraObject.GetTransformComponent()->SetPosition(position);
        return *cameraObject.QueryComponent<Camera>();
    }
    // Moves the trail's object to `position`, as a frame would, and updates it.
    static void MoveAndUpdate(TrailRenderer& trail, const Vector3f& position)
    {
        // The position is set first because UpdateTrail takes its point from where the transform
        // is at that moment. No time passes here; that takes a RunFrame.
        trail.GetGameObject().GetTransformComponent()->SetPosition(position);
        trail.UpdateTrail();
    }
    std::vector<StripVertex> ReleasedStrip() const
    {
        // Holds just the vertices released last, so a test calls this straight after the
        // PrepareTrails it wants to look at. The bytes are copied, not cast, which keeps clear of
        // alignment and aliasing rules.
        std::vector<StripVertex> vertices(device.lastReleasedVertices.size() / sizeof(StripVertex));
        std::memcpy(vertices.data(), device.lastReleasedVertices.data(), vertices.size() * sizeof(StripVertex));
        return vertices;
    }

    RecordingGfxDevice device;
    GfxDevice* previous = nullptr;
    DelayedCallManager* calls = nullptr;
};
}

TEST_F(TrailRendererTests, ResetGivesTheStoredDefaults)
{
    TrailRenderer& trail = MakeTrail();
    EXPECT_EQ(TrailRenderer::kRendererType, trail.GetRendererType());
    EXPECT_EQ(5.0f, trail.m_Time);
    EXPECT_EQ(0.1f, trail.m_MinVertexDistance);
    EXPECT_EQ(1.0f, trail.m_StartWidth);
    // The loop stops at four because the fifth colour differs: it is white with zero alpha, so a
    // default trail fades out towards its end.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), trail.m_Colors.colors[i]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 0), trail.m_Colors.colors[4]);
}

TEST_F(TrailRendererTests, PointsCloserThanTheMinimumDistanceAreNotRecorded)
{
    TrailRenderer& trail = MakeTrail();
    // Distance is measured from the last recorded point, not from the last frame. Against the
    // minimum of 0.1, x = 0.06 is too close to 0, 0.12 is recorded, 0.18 is only 0.06 further on,
    // and 0.24 is recorded again.
    const int expected[6] = {1, 1, 2, 2, 3, 3};
    for (int frame = 0; frame < 6; ++frame)
    {
        MoveAndUpdate(trail, Vector3f(0.06f * float(frame), 0, 0));
        EXPECT_EQ(expected[frame], trail.GetPointCount()) << "frame " << frame + 1;
    }
    TrailRenderer& exact = MakeTrail("Exact");
    MoveAndUpdate(exact, Vector3f(0, 0, 0));
    // The distance equals the default minimum exactly, and no point is added: the comparison is
    // strict.
    MoveAndUpdate(exact, Vector3f(0.1f, 0, 0));
    EXPECT_EQ(1, exact.GetPointCount()) << "a point exactly the minimum away";
}

TEST_F(TrailRendererTests, APointLivesForTheTrailsTime)
{
    TrailRenderer& trail = MakeTrail();
    // Frames of equal length from here on.
    RunFrame(0.25);
    // Read before the update with no frame in between, so this is the very time stamped on the
    // first point.
    const float recorded = time->GetTime();
    MoveAndUpdate(trail, Vector3f(0, 0, 0));
    RunFrame(0.25);
    MoveAndUpdate(trail, Vector3f(1, 0, 0));
    ASSERT_EQ(2, trail.GetPointCount());
    // With the frame between the two points this makes 21 frames, or 5.25 s of age for the first
    // one, which is past the default 5 s. The trail's time is therefore set to that age below,
    // before the next update can drop the point.
    for (int frame = 0; frame < 20; ++frame)
        RunFrame(0.25);
    // The trail's time ends exactly now.
    trail.m_Time = time->GetTime() - recorded;
    // Guards the boundary case: if the subtraction had rounded, the two sides would differ and
    // rounding would decide whether the point lives.
    ASSERT_EQ(time->GetTime(), recorded + trail.m_Time);
    trail.UpdateTrail();
    EXPECT_EQ(2, trail.GetPointCount()) << "live at exactly its time";
    // The first point is now 5.5 s old and goes. The second was recorded one frame later, so it is
    // exactly 5.25 s old and stays. The object has not moved, so no new point joins them.
    RunFrame(0.25);
    trail.UpdateTrail();
    EXPECT_EQ(1, trail.GetPointCount());
    EXPECT_EQ(Vector3f(1, 0, 0), trail.GetPoint(0));
}

TEST_F(TrailRendererTests, ARingThatExpiredKeepsItsOrderWhenItGrows)
{
    TrailRenderer& trail = MakeTrail();
    // At the eighth update the points from 0, 0.25 and 0.5 s ago are within 0.6 s and the one from
    // 0.75 s ago is not. That leaves x = 5, 6 and 7, which must read oldest first although the
    // start of the ring has moved on.
    trail.m_Time = 0.6f;
    for (int frame = 0; frame < 8; ++frame)
    {
        MoveAndUpdate(trail, Vector3f(float(frame), 0, 0));
        RunFrame(0.25);
    }
    ASSERT_EQ(3, trail.GetPointCount());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Vector3f(float(5 + i), 0, 0), trail.GetPoint(i));
}

TEST_F(TrailRendererTests, AStillTrailsBoundsHoldTheOrigin)
{
    TrailRenderer& trail = MakeTrail();
    MoveAndUpdate(trail, Vector3f(5, 6, 7));
    trail.UpdateTrail();
    const MinMaxAABB& bounds = trail.GetBounds();
    // The point's box is widened by half the width of 1 before the origin is added. In the other
    // order the minimum would be -0.5 instead of 0.
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Min);
    EXPECT_EQ(Vector3f(5.5f, 6.5f, 7.5f), bounds.m_Max);
}

TEST_F(TrailRendererTests, OnlyAnArmedTrailDestroysItsObject)
{
    TrailRenderer& never = MakeTrail("Never");
    never.m_Autodestruct = true;
    const int32_t neverID = never.GetGameObject().GetInstanceID();
    // One recorded point is not enough to arm a trail, and updating again without moving adds no
    // second one.
    MoveAndUpdate(never, Vector3f(0, 0, 0));
    never.UpdateTrail();
    EXPECT_FALSE(never.IsArmed());

    TrailRenderer& armed = MakeTrail("Armed");
    armed.m_Autodestruct = true;
    armed.m_Time = 0.5f;
    // The ID is taken while the object is alive. After the destroy the reference must not be used,
    // so the check at the end looks the object up by this ID.
    const int32_t armedID = armed.GetGameObject().GetInstanceID();
    MoveAndUpdate(armed, Vector3f(0, 0, 0));
    RunFrame(0.25);
    MoveAndUpdate(armed, Vector3f(1, 0, 0));
    EXPECT_TRUE(armed.IsArmed());
    // Four frames add 1 s, so both points are well past the 0.5 s set above, and the next update
    // empties the trail and queues the destroy.
    for (int frame = 0; frame < 4; ++frame)
        RunFrame(0.25);
    armed.UpdateTrail();
    EXPECT_EQ(0, armed.GetPointCount());
    // Delayed calls run from the frame after the one that queued them.
    RunFrame(0.25);
    calls->Update(67);  // every mode a delayed destroy runs in
    EXPECT_EQ(nullptr, Object::IDToPointer(armedID)) << "faded out: destroyed";
    EXPECT_NE(nullptr, Object::IDToPointer(neverID)) << "never had two points";
}

TEST_F(TrailRendererTests, ColoursRunThroughTheFiveWithIntegerSteps)
{
    // BuildTrailStrip is handed the header alone and finds the positions in the memory right
    // behind it, so the array has to follow the data directly. The empty initializer also zeroes
    // the first three colours.
    struct Job
    {
        TrailJobData data;
        Vector3f positions[2];
    } job = {};
    job.data.colors[3] = ColorRGBA32(0, 0, 0, 0);
    job.data.colors[4] = ColorRGBA32(255, 255, 255, 255);
    job.data.startWidth = job.data.endWidth = 1.0f;
    job.data.mode = 1;
    job.data.worldToCamera.SetIdentity();
    job.data.cameraToWorld.SetIdentity();
    job.data.positionCount = 2;
    job.positions[0] = Vector3f(0, 0, 5);
    job.positions[1] = Vector3f(1, 0, 5);
    // Two positions give two vertices each, one on either side of the path.
    StripVertex out[4];
    TrailRenderer::BuildTrailStrip(job.data, reinterpret_cast<uint8_t*>(out));
    // t = 1: the fourth colour plus 255/256 of the way to the fifth.
    EXPECT_EQ(ColorRGBA32(254, 254, 254, 254), out[3].color);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), out[0].color);
    // The side vector lies in the image plane, half the width each way.
    EXPECT_EQ(Vector3f(0, 0.5f, 5), out[0].position);
    EXPECT_EQ(Vector3f(0, -0.5f, 5), out[1].position);
    EXPECT_EQ(1.0f, out[0].v);
    EXPECT_EQ(0.0f, out[1].v);
}

TEST_F(TrailRendererTests, ThreePointsBuildFourPositionsAndDrawSixVertices)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10));
    TrailRenderer& trail = MakeTrail();
    for (int frame = 0; frame < 3; ++frame)
        MoveAndUpdate(trail, Vector3f(float(frame), 0, 0));
    // Moved without an update, so the trail still has three points. The strip starts at the
    // object's present position, and that makes the fourth pair of vertices.
    trail.GetGameObject().GetTransformComponent()->SetPosition(Vector3f(3, 0, 0));
    ASSERT_EQ(3, trail.GetPointCount());
    BaseRenderer* list[1] = {&trail};
    TrailRenderer::PrepareTrails(list, 1, camera);
    const std::vector<StripVertex> strip = ReleasedStrip();
    ASSERT_EQ(8u, strip.size());
    // u runs from 0 at the object to 1 at the oldest point in equal steps, here thirds for four
    // positions.
    const float us[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(us[i], strip[size_t(2 * i)].u);
        EXPECT_NEAR(3.0f - float(i), strip[size_t(2 * i)].position.x, 1e-5f) << "head first";
    }
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    BatchEntry entry = {};
    entry.renderer = &trail;
    trail.RenderMultiple(&entry, 1, false, channels);
    ASSERT_EQ(1u, device.lastDrawRanges.size());
    // Two vertices for each of the three recorded points, although eight were built.
    EXPECT_EQ(6u, device.lastDrawRanges[0].vertexCount);
}

TEST_F(TrailRendererTests, VerticesAreKeptForTheSameViewAndRebuiltForAnother)
{
    Camera& first = MakeCamera(Vector3f(0, 0, -10));
    Camera& second = MakeCamera(Vector3f(0, 5, -10));
    TrailRenderer& trail = MakeTrail();
    MoveAndUpdate(trail, Vector3f(0, 0, 0));
    MoveAndUpdate(trail, Vector3f(1, 0, 0));
    BaseRenderer* list[1] = {&trail};
    // Clears what the set-up recorded, so the counts below start from zero.
    device.calls.clear();
    TrailRenderer::PrepareTrails(list, 1, first);
    TrailRenderer::PrepareTrails(list, 1, first);
    // The chunk asked for has a stride of 24 bytes and room for 6 vertices: two recorded points
    // and the object's position, two vertices each. The second call for the same camera reuses it
    // and asks for none.
    EXPECT_EQ(1u, device.CountOf("GetChunk(24,6,0)"));
    TrailRenderer::PrepareTrails(list, 1, second);
    EXPECT_EQ(2u, device.CountOf("GetChunk(24,6,0)"));
}

// Two trails prepared in two calls hold two chunks: one batch draws each
// from its own.
TEST_F(TrailRendererTests, ABatchDrawsEachTrailFromItsOwnChunk)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10));
    TrailRenderer& a = MakeTrail("A");
    TrailRenderer& b = MakeTrail("B");
    for (TrailRenderer* trail : {&a, &b})
    {
        MoveAndUpdate(*trail, Vector3f(0, trail == &a ? 0.0f : 3.0f, 0));
        MoveAndUpdate(*trail, Vector3f(2, trail == &a ? 0.0f : 3.0f, 0));
        // Preparing the trails one at a time is what gives them separate chunks; in a single call
        // they would share one, as the test with fifty trails shows.
        BaseRenderer* one[1] = {trail};
        TrailRenderer::PrepareTrails(one, 1, camera);
    }
    ASSERT_NE(a.GetChunk().id, b.GetChunk().id);
    EXPECT_EQ(0u, b.GetVertexOffset());
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    const BatchEntry entries[2] = {{Matrix4x4f::Identity(), &a, -1, 0, 0}, {Matrix4x4f::Identity(), &b, -1, 0, 0}};
    device.calls.clear();
    // One trail draws the whole batch, so it has to take the chunk from the renderer of each entry
    // and not from itself.
    a.RenderMultiple(entries, 2, false, channels);
    EXPECT_EQ(2u, device.CountOf("DrawChunk"));
    // These are the ranges of the last draw, which is b's. It starts at vertex 0 because b lies at
    // the front of its own chunk.
    ASSERT_EQ(1u, device.lastDrawRanges.size());
    EXPECT_EQ(0u, device.lastDrawRanges[0].firstVertex);
}

TEST_F(TrailRendererTests, StoredFieldsRoundTripThroughEveryReaderAndACopy)
{
    TrailRenderer& source = MakeTrail("Source");
    // Time, start width and distance differ from the defaults of a new trail, so a reader that
    // skipped one of them would be caught.
    source.m_Time = 2.5f;
    source.m_StartWidth = 0.5f;
    source.m_EndWidth = 0.25f;
    source.m_Colors.colors[2] = ColorRGBA32(1, 2, 3, 4);
    source.m_MinVertexDistance = 0.05f;
    source.m_Autodestruct = true;
    const std::vector<uint8_t> bytes = WriteObjectBytes(source);
    TypeTree tree;
    GenerateTypeTree(source, tree, 0);
    // A copy belongs to another game object, so only the readers write the same bytes.
    const auto expect = [&](TrailRenderer& read, const char* reader, bool sameBytes = true) {
        EXPECT_EQ(2.5f, read.m_Time) << reader;
        EXPECT_EQ(0.25f, read.m_EndWidth) << reader;
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read.m_Colors.colors[2]) << reader;
        EXPECT_EQ(0.05f, read.m_MinVertexDistance) << reader;
        EXPECT_TRUE(read.m_Autodestruct) << reader;
        if (sameBytes)
        {
            EXPECT_EQ(bytes, WriteObjectBytes(read)) << reader;
        }
    };
    TrailRenderer& streamed = MakeTrail("Streamed");
    // The number of bytes read has to match the number written: a reader that stops early or runs
    // on fails here even if the fields look right.
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(streamed, bytes));
    expect(streamed, "streamed");
    TrailRenderer& typed = MakeTrail("Typed");
    ReadObjectWithTypeTree(tree, bytes, typed);
    expect(typed, "type tree");
    // Swapped in place on a copy, as the original bytes are still needed for the comparisons.
    std::vector<uint8_t> swapped = bytes;
    size_t consumed = 0;
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false, &consumed));
    TrailRenderer& swappedTrail = MakeTrail("Swapped");
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedSwapReader>(swappedTrail, swapped));
    expect(swappedTrail, "swapping");

    // A copy goes through the memory writer, the reader and the reference
    // remapper; the recorded path is run-time state and stays behind.
    MoveAndUpdate(source, Vector3f(0, 0, 0));
    MoveAndUpdate(source, Vector3f(1, 0, 0));
    TrailRenderer* copy = static_cast<TrailRenderer*>(CloneObject(source));
    ASSERT_NE(nullptr, copy);
    made.push_back(&copy->GetGameObject());
    madeIDs.push_back(copy->GetGameObject().GetInstanceID());
    expect(*copy, "copy", false);
    // Checked apart from the others because the byte comparison, which covers the start width for
    // the readers, is left out for the copy.
    EXPECT_EQ(0.5f, copy->m_StartWidth);
    EXPECT_EQ(0, copy->GetPointCount());
}

// Fifty trails prepared together: their jobs run on the worker threads and
// each writes only its own range of the shared chunk (the ThreadSanitizer
// runs watch the same test).
TEST_F(TrailRendererTests, FiftyTrailsBuiltByJobsEachWriteTheirOwnRange)
{
    constexpr int kTrails = 50;
    Camera& camera = MakeCamera(Vector3f(0, 0, -10));
    std::vector<TrailRenderer*> trails;
    std::vector<BaseRenderer*> list;
    for (int i = 0; i < kTrails; ++i)
    {
        TrailRenderer& trail = MakeTrail("Trail");
        // Half of 0.5 puts trail i between 2i - 0.25 and 2i + 0.25 in y. These bands never meet,
        // so a vertex written into a neighbour's range shows up by its position.
        trail.m_StartWidth = trail.m_EndWidth = 0.5f;
        MoveAndUpdate(trail, Vector3f(0, 2.0f * float(i), 0));
        MoveAndUpdate(trail, Vector3f(2, 2.0f * float(i), 0));
        trails.push_back(&trail);
        list.push_back(&trail);
    }
    TrailRenderer::PrepareTrails(list.data(), kTrails, camera);
    const std::vector<StripVertex> strip = ReleasedStrip();
    for (int i = 0; i < kTrails; ++i)
    {
        const TrailRenderer& trail = *trails[size_t(i)];
        EXPECT_EQ(trail.GetChunk().id, trails[0]->GetChunk().id) << "trail " << i;
        // The offset counts bytes into the chunk.
        const size_t first = trail.GetVertexOffset() / sizeof(StripVertex);
        // Stops the test before the loop could read past the end of the strip. Four vertices are
        // the two recorded points' worth.
        ASSERT_LE(first + 4, strip.size()) << "trail " << i;
        for (size_t v = first; v < first + 4; ++v)
        {
            EXPECT_NEAR(2.0f * float(i), strip[v].position.y, 0.25f + 1e-4f) << "trail " << i << " vertex " << v;
            EXPECT_GE(strip[v].position.x, -1e-4f) << "trail " << i;
            EXPECT_LE(strip[v].position.x, 2.0f + 1e-4f) << "trail " << i;
        }
    }
}
