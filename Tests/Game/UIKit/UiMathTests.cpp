/*
 * Checks the kit's arithmetic against values worked out by hand: angles, hexadecimal and colour
 * codes, rectangles, spring and momentum steps, and the bounds of widgets. Most tests walk a table
 * of inputs and results and print the input when a row fails. Exact comparison is used where the
 * result must be a precise value, a tolerance where float arithmetic leaves a remainder. Only the
 * bounds test builds scene objects; the others call static functions on plain values, apart from
 * the script strings returned by the binary formatter.
 */
#include <cmath>
#include <string>

#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "Tests/Game/UIKit/UIKitFixture.h"

namespace uikit
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

class UiMathTest : public UIKitTest
{
};

// A null string becomes a visible marker, so it fails the comparison as ordinary text and is never
// passed to the conversion.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string("<null>");
}
}

// Wrapping takes whole turns off until the angle lies in -180..180, and both ends are kept as they
// are: 540 - 360 = 180, 725 - 720 = 5, while -180 stays -180.
TEST_F(UiMathTest, AnglesHexDigitsAndColourCodes)
{
    const struct
    {
        float angle;
        float wrapped;
    } angles[] = {{540.0f, 180.0f}, {-190.0f, 170.0f}, {180.0f, 180.0f}, {-180.0f, -180.0f}, {181.0f, -179.0f},
        {725.0f, 5.0f}};
    for (const auto& row : angles)
        EXPECT_EQ(row.wrapped, UiMath::WrapAngle(row.angle)) << row.angle;

    // Both letter cases are read, and a character that is no hexadecimal digit gives 15, the same
    // value as F, so a caller cannot tell the two apart by the result.
    const struct
    {
        char16_t ch;
        int32_t value;
    } digits[] = {{u'0', 0}, {u'9', 9}, {u'A', 10}, {u'f', 15}, {u'G', 15}, {u' ', 15}};
    for (const auto& row : digits)
        EXPECT_EQ(row.value, UiMath::HexToDecimal(row.ch)) << static_cast<int>(row.ch);

    // Red is the highest byte and alpha the lowest. Codes are compared unsigned, since a red of
    // 128 or more sets the top bit of the 32-bit value.
    const struct
    {
        Color color;
        uint32_t code;
    } colours[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000FFu},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
        {{0.5f, 0.5f, 0.5f, 1.0f}, 0x808080FFu},  // 127.5 rounds to even: 128
        // Outside 0..1 nothing is clamped: 2 x 255 = 510 carries into red.
        {{0.0f, 2.0f, 0.0f, 0.0f}, 0x01FE0000u},
    };
    for (const auto& row : colours)
        EXPECT_EQ(row.code, static_cast<uint32_t>(UiMath::ColorToInt(row.color))) << std::hex << row.code;

    // The byte 0x80 is 128 / 255 = 0.50196, so a channel of 0.5 does not survive the way to a code
    // and back exactly.
    const Color back = UiMath::IntToColor(static_cast<int32_t>(0xFF8000FFu));
    EXPECT_NEAR(1.0f, back.r, 1e-6f);
    EXPECT_NEAR(0.50196f, back.g, 1e-5f);
    EXPECT_EQ(0.0f, back.b);
    EXPECT_NEAR(1.0f, back.a, 1e-6f);

    // A space goes in front of each full group of eight digits, the first one included; three
    // digits are no full group and get none.
    EXPECT_EQ(" 00000101", UTF8(UiMath::IntToBinary(5, 8)));
    EXPECT_EQ(" 00000000 00000011", UTF8(UiMath::IntToBinary(3, 16)));
    EXPECT_EQ("101", UTF8(UiMath::IntToBinary(5, 3)));
}

// Pixel rows count from the top and texture coordinates from the bottom, so y is turned over: rows
// 20..60 of 200 become 1 - 60 / 200 = 0.7 up to 1 - 20 / 200 = 0.9. Across, 10..40 of 100 becomes
// 0.1..0.4.
TEST_F(UiMathTest, RectanglesAndTextureCoordinates)
{
    const KemraEngine::Rect pixels{10.0f, 20.0f, 30.0f, 40.0f};
    const KemraEngine::Rect uv = UiMath::ConvertToTexCoords(pixels, 100, 200);
    EXPECT_FLOAT_EQ(0.1f, uv.get_xMin());
    EXPECT_FLOAT_EQ(0.4f, uv.get_xMax());
    EXPECT_FLOAT_EQ(0.7f, uv.get_yMin());
    EXPECT_FLOAT_EQ(0.9f, uv.get_yMax());
    // A texture without width cannot be divided by, so the rectangle comes back unchanged, still
    // in pixels.
    const KemraEngine::Rect same = UiMath::ConvertToTexCoords(pixels, 0, 200);
    EXPECT_TRUE(KemraEngine::Rect::op_Equality(pixels, same));
    // Rounding is asked for here, which removes the float remainder of the way there and back and
    // allows exact comparison.
    const KemraEngine::Rect round = UiMath::ConvertToPixels(uv, 100, 200, true);
    EXPECT_EQ(10.0f, round.x);
    EXPECT_EQ(20.0f, round.y);
    EXPECT_EQ(30.0f, round.width);
    EXPECT_EQ(40.0f, round.height);
    const KemraEngine::Rect snapped = UiMath::MakePixelPerfect(KemraEngine::Rect{0.5f, 1.5f, 2.0f, 2.0f});
    EXPECT_EQ(0.0f, snapped.x);  // halves to even
    EXPECT_EQ(2.0f, snapped.y);
    EXPECT_EQ(2.0f, snapped.width);
    EXPECT_EQ(2.0f, snapped.height);
    // The iOS player never moves by half a pixel.
    const Vector3 at = UiMath::ApplyHalfPixelOffset(Vector3(3.0f, 4.0f, 0.0f));
    EXPECT_EQ(3.0f, at.x);
    EXPECT_EQ(4.0f, at.y);

    // The offset is what moves the rectangle into the area: 0..40 needs +10 to start at 10, and
    // 80..120 needs -20 to end at 100. In the second row the rectangle is 60 longer than the area,
    // which is widened first, so nothing has to move.
    const struct
    {
        float minRect, maxRect, minArea, maxArea, offset;
    } constrain[] = {
        {0.0f, 40.0f, 10.0f, 100.0f, 10.0f},
        {0.0f, 100.0f, 10.0f, 50.0f, 0.0f},  // the area grows by 60 on both sides to -50..110
        {80.0f, 120.0f, 10.0f, 100.0f, -20.0f},
        {20.0f, 40.0f, 10.0f, 100.0f, 0.0f},
    };
    for (const auto& row : constrain)
    {
        const Vector2 offset = UiMath::ConstrainRectOffset(Vector2(row.minRect, 0.0f), Vector2(row.maxRect, 0.0f),
            Vector2(row.minArea, 0.0f), Vector2(row.maxArea, 0.0f));
        EXPECT_EQ(row.offset, offset.x) << row.minRect << ".." << row.maxRect;
        EXPECT_EQ(0.0f, offset.y);
    }
}

// Time is rounded to whole milliseconds and each one covers strength x 0.001 of the remaining way.
// For strength 100 that is 0.1, so ten steps give 1 - 0.9^10 = 0.6513216 and two give 1 - 0.9^2 =
// 0.19.
TEST_F(UiMathTest, SpringsAndMomentumStepInWholeMilliseconds)
{
    const struct
    {
        float strength;
        float deltaTime;
        float factor;
    } factors[] = {
        {1000.0f, 0.001f, 1.0f},
        {100.0f, 0.01f, 0.6513216f},
        {100.0f, 0.0004f, 0.0f},   // rounds to no step
        {100.0f, 0.0025f, 0.19f},  // 2.5 ms rounds to 2 steps
        {5000.0f, 0.002f, 1.0f},   // the per-step factor is clamped to 1
    };
    for (const auto& row : factors)
        EXPECT_NEAR(row.factor, UiMath::SpringFactor(row.strength, row.deltaTime), 1e-6f)
            << row.strength << " " << row.deltaTime;

    EXPECT_NEAR(6.5132155f, UiMath::SpringStep(0.0f, 10.0f, 100.0f, 0.01f), 1e-6f);
    EXPECT_EQ(3.0f, UiMath::SpringStep(3.0f, 10.0f, 100.0f, 0.0004f));
    const Vector3 towards = UiMath::SpringStepVector(Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 0.0f, 0.0f), 100.0f, 0.01f);
    EXPECT_NEAR(6.513216f, towards.x, 1e-5f);

    // Five steps each multiply the momentum by 1 - 10 x 0.001 = 0.99, leaving 0.99^5 = 0.95099.
    // The offset adds 0.06 of the momentum before each decay: 0.06 x (1 + 0.99 + ... + 0.99^4) =
    // 0.29406. The vector is passed by pointer because it is updated in place.
    Vector3 momentum(1.0f, 0.0f, 0.0f);
    const Vector3 offset = UiMath::DampenMomentum(&momentum, 10.0f, 0.005f);
    EXPECT_NEAR(0.2940597f, offset.x, 1e-6f);
    EXPECT_NEAR(0.9509901f, momentum.x, 1e-6f);

    // 0.4 ms rounds to no step, so there is no movement and the momentum must be left whole.
    Vector3 still(1.0f, 2.0f, 3.0f);
    const Vector3 none = UiMath::DampenMomentum(&still, 10.0f, 0.0004f);
    EXPECT_EQ(0.0f, none.x);
    EXPECT_EQ(1.0f, still.x);
    EXPECT_EQ(3.0f, still.z);

    Vector2 flat(2.0f, 0.0f);
    const Vector2 moved = UiMath::DampenMomentum2D(&flat, 10.0f, 0.005f);
    EXPECT_NEAR(2.0f * 0.2940597f, moved.x, 1e-6f);

    // The turn goes the short way round and is limited to the last argument: 270 is reached
    // through -90, hence -30, and a target 20 away is reached without overshooting.
    EXPECT_EQ(30.0f, UiMath::RotateTowards(0.0f, 90.0f, 30.0f));
    EXPECT_EQ(-30.0f, UiMath::RotateTowards(0.0f, 270.0f, 30.0f));
    EXPECT_EQ(20.0f, UiMath::RotateTowards(0.0f, 20.0f, 30.0f));
}

// The button's pixel size is its scale over a unit quad. World and root space therefore show 200 x
// 40, while its own space, which leaves that scale out, shows 1 x 1 around the origin.
TEST_F(UiMathTest, WidgetBoundsMeasureTheWidgetsBelowATransform)
{
    KemraEngine::GameObject* button = MakeButton("Button", 100.0f, 50.0f, 200.0f, 40.0f);
    const KemraEngine::Bounds world = UiMath::AbsoluteWidgetBounds(TransformOf(button));
    EXPECT_NEAR(100.0f, world.center.x, 1e-4f);
    EXPECT_NEAR(50.0f, world.center.y, 1e-4f);
    EXPECT_NEAR(200.0f, world.get_size().x, 1e-4f);
    EXPECT_NEAR(40.0f, world.get_size().y, 1e-4f);
    // In the root's space (no scale there) the same box; in its own, the unit box.
    const KemraEngine::Bounds inRoot = UiMath::RelativeWidgetBounds(TransformOf(m_Root), TransformOf(button));
    EXPECT_NEAR(200.0f, inRoot.get_size().x, 1e-4f);
    const KemraEngine::Bounds own = UiMath::RelativeWidgetBoundsOf(TransformOf(button));
    EXPECT_NEAR(1.0f, own.get_size().x, 1e-6f);
    EXPECT_NEAR(0.0f, own.center.x, 1e-6f);
    // Nothing below: a box of size zero at the origin / the world position.
    KemraEngine::GameObject* empty = MakeObject("Empty");
    // With no widget to measure, the absolute box falls back to the object's own place, so a
    // position away from the origin is needed to tell it from the relative box at 0.
    TransformOf(empty)->set_position(Vector3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(7.0f, UiMath::AbsoluteWidgetBounds(TransformOf(empty)).center.x);
    EXPECT_EQ(0.0f, UiMath::RelativeWidgetBoundsOf(TransformOf(empty)).center.x);
}
}
