/*
 * Converts single pixels and rectangles between raw texture memory and the types ColorRGBA32 and
 * ColorRGBAf. The Pack and Unpack functions know the byte layout of one pixel; the image functions
 * add bounds checks, addressing and wrap rules around them. Compressed levels can be read but not
 * written: the needed region is decoded into a temporary RGBA buffer, which the reader frees. On
 * the colour side rectangles are tightly packed row after row, while the image side strides by its
 * full width. Rectangle calls log a failure and return false, whereas sampling falls back to
 * white.
 */
#include "Runtime/Graphics/PixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/TextureDecompression.h"

const char* const kPixelWriteFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char* const kPixelReadFormatMessage = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, "
                                            "Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";

namespace
{
// 1/255 to float precision, used when bytes are packed into half and float formats.
constexpr float kByteToFloat = 0.003921569f;
// Past 2^24 a float has no fraction left to blend, and the texel index still fits an int.
constexpr float kMaxSampleCoordinate = 16777216.0f;

void LogPixelError(const char* message)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError);
}

// NaN and negatives give 0, above 1 the maximum, else truncate(c × M + 0.5).
int FloatToBits(float c, int maximum)
{
    // The comparison is negated because comparisons with NaN are false: NaN ends up here and does
    // not reach the int conversion, which is undefined for it.
    if (!(c >= 0.0f))
        return 0;
    if (c > 1.0f)
        return maximum;
    // Adding 0.5 before truncation rounds to the nearest step: 0.5 gives 128 for a maximum of 255
    // and 16 for a maximum of 31.
    return int(c * float(maximum) + 0.5f);
}

uint8_t FloatToByte(float c)
{
    return uint8_t(FloatToBits(c, 255));
}

void StoreU16(uint8_t* pixel, uint32_t value)
{
    const uint16_t word = uint16_t(value);
    // Copying bytes puts no alignment demand on the pixel address. The word is stored in the
    // machine's own byte order, and LoadU16 reads it back the same way.
    std::memcpy(pixel, &word, 2);
}

uint16_t LoadU16(const uint8_t* pixel)
{
    uint16_t word;
    std::memcpy(&word, pixel, 2);
    return word;
}

void StoreFloats(uint8_t* pixel, const float* values, int count)
{
    std::memcpy(pixel, values, size_t(count) * sizeof(float));
}

void StoreHalves(uint8_t* pixel, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        StoreU16(pixel + 2 * i, FloatToHalfTable(values[i]));
}

float LoadFloat(const uint8_t* pixel, int index)
{
    float value;
    std::memcpy(&value, pixel + 4 * index, 4);
    return value;
}

float LoadHalf(const uint8_t* pixel, int index)
{
    return HalfToFloat(LoadU16(pixel + 2 * index));
}

// Narrower than what PackPixelColorF can store: the 4444, BGR24, BGRA32 and ABGR32 layouts, for
// example, are refused for rectangle writes. A format added here needs a case in that function.
bool IsWritableRectFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatRGB565: case kTexFormatRHalf: case kTexFormatRGHalf: case kTexFormatRGBAHalf:
        case kTexFormatRFloat: case kTexFormatRGFloat: case kTexFormatRGBAFloat: return true;
        default: return false;
    }
}

// Not the same set as the writable one. BGRA32 is readable here but not writable, while the
// one-channel and two-channel half and float formats are writable but not readable. ReadRectangle
// passes these formats to UnpackPixelColor32 or UnpackPixelColorF, so both must handle a format
// added here.
bool IsReadableRectFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatRGB565: case kTexFormatBGRA32: case kTexFormatRGBAHalf: case kTexFormatRGBAFloat: return true;
        default: return false;
    }
}

// The wrap rule of single-pixel writes and bilinear taps.
int WrapCoordinate(int value, int size, bool clamp)
{
    if (value >= 0 && value < size)
        return value;
    // An empty dimension would make the modulo below divide by zero and hand the clamp an upper
    // bound under its lower one.
    if (size < 1)
        return 0;
    if (clamp)
        return std::clamp(value, 0, size - 1);
    // A C++ remainder takes the sign of the dividend. For size 4, coordinate -1 leaves -1 and
    // becomes 3, the last texel, and coordinate 5 becomes 1. With `clamp` the same two coordinates
    // give 0 and 3.
    const int remainder = value % size;
    return remainder < 0 ? remainder + size : remainder;
}

// Truncating toward zero after stepping just below the next integer down
// floors negative coordinates without a library call.
int FloorCoordinate(float value)
{
    // For -0.25 the sum is about -1.25, which truncates to -1 and leaves the caller a fraction of
    // 0.75. The value has to be within int range already, which SanitiseCoordinate ensures.
    return value >= 0.0f ? int(value) : int(value - 0.99999994f);
}

float SanitiseCoordinate(float value)
{
    // Converting NaN, infinity or a value beyond the range of int is undefined, so coordinates
    // pass through here before FloorCoordinate.
    if (!std::isfinite(value))
        return 0.0f;
    return std::clamp(value, -kMaxSampleCoordinate, kMaxSampleCoordinate);
}

ColorRGBAf BytesToColour(const uint8_t* rgba)
{
    return ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    // Weighting both ends, rather than adding a scaled difference, returns exactly `a` at t = 0
    // and exactly `b` at t = 1 for finite channels.
    return ColorRGBAf((1.0f - t) * a.r + t * b.r, (1.0f - t) * a.g + t * b.g, (1.0f - t) * a.b + t * b.b,
        (1.0f - t) * a.a + t * b.a);
}

// One texel of a compressed level, decoded by itself.
ColorRGBAf DecodeCompressedTexel(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y)
{
    const size_t bytes = size_t(CalculateImageSize(width, height, format));
    // The region carries its own origin and width, so the texel is located relative to them. In a
    // region 4 pixels wide that starts at (4, 8), texel (6, 9) is pixel 1 * 4 + 2 = 6, at byte 24.
    DecodedRegion region = DecodeCompressedRegion(pixels, width, height, format, x, y, 1, 1, bytes);
    // A failed decode gives white and leaves no buffer to free.
    if (region.pixels == nullptr)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const ColorRGBAf colour =
        BytesToColour(region.pixels + (size_t(y - region.y) * size_t(region.width) + size_t(x - region.x)) * 4);
    FreeWithLabel(region.pixels, kMemTempAlloc);
    return colour;
}

// The four taps (x0, y0), (x1, y0), (x0, y1), (x1, y1) of a compressed level:
// one decode of the covering region when the 2 × 2 block lies inside.
void DecodeCompressedTaps(const uint8_t* pixels, int width, int height, TextureFormat format, const int* xs,
    const int* ys, bool inside, ColorRGBAf* taps)
{
    // Wrapped taps can lie at opposite edges: in a repeating level of width 8, x0 = 7 pairs
    // columns 7 and 0. No 2 by 2 region covers them, so each tap is decoded separately.
    if (!inside)
    {
        for (int i = 0; i < 4; ++i)
            taps[i] = DecodeCompressedTexel(pixels, width, height, format, xs[i & 1], ys[i >> 1]);
        return;
    }
    const size_t bytes = size_t(CalculateImageSize(width, height, format));
    // When `inside` holds, wrapping changed nothing: xs[1] is xs[0] + 1 and ys[1] is ys[0] + 1, so
    // one request reaches all four taps.
    DecodedRegion region = DecodeCompressedRegion(pixels, width, height, format, xs[0], ys[0], 2, 2, bytes);
    for (int i = 0; i < 4; ++i)
    {
        // Bit 0 of i picks the column and bit 1 the row, which is the tap order the caller's
        // two-step blend relies on.
        const int x = xs[i & 1], y = ys[i >> 1];
        taps[i] = region.pixels == nullptr
            ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)
            : BytesToColour(region.pixels + (size_t(y - region.y) * size_t(region.width) + size_t(x - region.x)) * 4);
    }
    if (region.pixels != nullptr)
        FreeWithLabel(region.pixels, kMemTempAlloc);
}

// Bounds of a rectangle read, the last failing test being the one logged.
bool CheckReadRectangle(int imageWidth, int imageHeight, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        LogPixelError("Width and height must be positive");
        return false;
    }
    char message[256] = {0};
    bool failed = false;
    // The tests are not exclusive. Each failure overwrites the message, and snprintf's positive
    // length sets `failed`, which no later test resets.
    if (x < 0)
        failed = std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x) > 0;
    if (y < 0)
        failed = std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y) > 0;
    // The sum is taken in 64 bits, because x + width near the int limit would overflow.
    if (int64_t(x) + width > imageWidth)
        failed = std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x,
                     width, imageWidth) > 0;
    if (int64_t(y) + height > imageHeight)
        failed = std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y,
                     height, imageHeight) > 0;
    if (failed)
        LogPixelError(message);
    return !failed;
}

// Calls `visit(i, j, rgba)` for every pixel of the rectangle of a readable
// compressed level; false when the region cannot be decoded.
template<class Visit>
bool VisitCompressedRectangle(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x,
    int y, int width, int height, Visit visit)
{
    const size_t bytes = size_t(CalculateImageSize(imageWidth, imageHeight, format));
    DecodedRegion region = DecodeCompressedRegion(pixels, imageWidth, imageHeight, format, x, y, width, height, bytes);
    if (region.pixels == nullptr)
    {
        LogPixelError(kPixelReadFormatMessage);
        return false;
    }
    // `visit` receives i and j relative to the rectangle, not to the image. Its pointer is good
    // only during the call, since the buffer is freed after the loops.
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            visit(i, j,
                region.pixels + (size_t(y + j - region.y) * size_t(region.width) + size_t(x + i - region.x)) * 4);
    FreeWithLabel(region.pixels, kMemTempAlloc);
    return true;
}

// Shared body of the float and the 32-bit rectangle reads. `unpack` converts one uncompressed
// pixel and `fromBytes` one decoded RGBA pixel. `out` must have room for width * height entries,
// and nothing is written to it until the rectangle and the format have been accepted.
template<class Out, class Unpack, class FromBytes>
bool ReadRectangle(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
    int width, int height, Out* out, Unpack unpack, FromBytes fromBytes)
{
    if (!CheckReadRectangle(imageWidth, imageHeight, x, y, width, height))
        return false;
    if (IsReadableCompressedFormat(format))
        return VisitCompressedRectangle(pixels, imageWidth, imageHeight, format, x, y, width, height,
            [&](int i, int j, const uint8_t* rgba) { out[size_t(j) * size_t(width) + size_t(i)] = fromBytes(rgba); });
    if (!IsReadableRectFormat(format))
    {
        LogPixelError(kPixelReadFormatMessage);
        return false;
    }
    const size_t bytesPerPixel = size_t(TextureFormatBytesPerPixel(format));
    const size_t rowBytes = size_t(imageWidth) * bytesPerPixel;
    for (int j = 0; j < height; ++j)
    {
        // Image rows follow each other without padding. In an RGB24 image 4 pixels wide, a
        // rectangle at x = 1, y = 2 starts at byte 2 * 12 + 3 = 27.
        const uint8_t* row = pixels + size_t(y + j) * rowBytes + size_t(x) * bytesPerPixel;
        for (int i = 0; i < width; ++i)
            unpack(row + size_t(i) * bytesPerPixel, format, out[size_t(j) * size_t(width) + size_t(i)]);
    }
    return true;
}
} // namespace

bool IsReadableCompressedFormat(TextureFormat format)
{
    // The ETC2 and ASTC tests are inclusive ranges over the enumeration, so they depend on its
    // order: a value inserted between the end points is accepted as readable too.
    return format == kTexFormatETC_RGB4 || (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8) ||
        (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12);
}

void PackPixelColor32(uint8_t* pixel, ColorRGBA32 c, TextureFormat format)
{
    // Used by the half and float cases, which store a leading run of this array; a two-channel
    // format, for instance, takes red and green and drops the rest.
    const float floats[4] = {c.r * kByteToFloat, c.g * kByteToFloat, c.b * kByteToFloat, c.a * kByteToFloat};
    switch (format)
    {
        case kTexFormatAlpha8: pixel[0] = c.a; return;
        case kTexFormatRGB24: pixel[0] = c.r; pixel[1] = c.g; pixel[2] = c.b; return;
        case kTexFormatRGBA32: pixel[0] = c.r; pixel[1] = c.g; pixel[2] = c.b; pixel[3] = c.a; return;
        case kTexFormatARGB32: pixel[0] = c.a; pixel[1] = c.r; pixel[2] = c.g; pixel[3] = c.b; return;
        case kTexFormatBGR24: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; return;
        case kTexFormatBGRA32: pixel[0] = c.b; pixel[1] = c.g; pixel[2] = c.r; pixel[3] = c.a; return;
        case kTexFormatABGR32: pixel[0] = c.a; pixel[1] = c.b; pixel[2] = c.g; pixel[3] = c.r; return;
        case kTexFormatARGB4444:
            // Each byte keeps its top four bits without rounding, so 0x8F becomes 8. Alpha
            // occupies the highest bits of the word here, and the lowest in RGBA4444.
            StoreU16(pixel, (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4);
            return;
        case kTexFormatRGBA4444:
            StoreU16(pixel, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4);
            return;
        // Green gets six bits and the others five. The colour (255, 128, 0) becomes 31 << 11 | 32
        // << 5 | 0, which is 0xFC00.
        case kTexFormatRGB565: StoreU16(pixel, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); return;
        case kTexFormatRHalf: StoreHalves(pixel, floats, 1); return;
        case kTexFormatRGHalf: StoreHalves(pixel, floats, 2); return;
        case kTexFormatRGBAHalf: StoreHalves(pixel, floats, 4); return;
        case kTexFormatRFloat: StoreFloats(pixel, floats, 1); return;
        case kTexFormatRGFloat: StoreFloats(pixel, floats, 2); return;
        case kTexFormatRGBFloat: StoreFloats(pixel, floats, 3); return;
        case kTexFormatRGBAFloat: StoreFloats(pixel, floats, 4); return;
        // An unsupported format is logged and leaves the pixel's bytes as they were.
        default: LogPixelError(kPixelWriteFormatMessage); return;
    }
}

void PackPixelColorF(uint8_t* pixel, const ColorRGBAf& c, TextureFormat format)
{
    // Float formats receive these values unclamped, so channels above 1 or below 0 are kept. The
    // integer formats go through FloatToBits and are limited to 0 to 1.
    const float values[4] = {c.r, c.g, c.b, c.a};
    switch (format)
    {
        case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24:
        case kTexFormatBGRA32: case kTexFormatABGR32: case kTexFormatAlpha8:
            PackPixelColor32(pixel, ColorRGBA32(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a)),
                format);
            return;
        case kTexFormatARGB4444:
            // Quantised straight from the float rather than through bytes, which rounds instead of
            // truncating: 0.12 becomes int(1.8 + 0.5) = 2, while going through the byte 31 would
            // give 1.
            StoreU16(pixel, FloatToBits(c.a, 15) << 12 | FloatToBits(c.r, 15) << 8 | FloatToBits(c.g, 15) << 4 |
                    FloatToBits(c.b, 15));
            return;
        case kTexFormatRGBA4444:
            StoreU16(pixel, FloatToBits(c.r, 15) << 12 | FloatToBits(c.g, 15) << 8 | FloatToBits(c.b, 15) << 4 |
                    FloatToBits(c.a, 15));
            return;
        case kTexFormatRGB565:
            StoreU16(pixel, FloatToBits(c.r, 31) << 11 | FloatToBits(c.g, 63) << 5 | FloatToBits(c.b, 31));
            return;
        case kTexFormatARGBFloat:
        {
            // This layout puts alpha first, so the channels are reordered before the copy.
            const float argb[4] = {c.a, c.r, c.g, c.b};
            StoreFloats(pixel, argb, 4);
            return;
        }
        case kTexFormatRFloat: StoreFloats(pixel, values, 1); return;
        case kTexFormatRGFloat: StoreFloats(pixel, values, 2); return;
        case kTexFormatRGBFloat: StoreFloats(pixel, values, 3); return;
        case kTexFormatRGBAFloat: StoreFloats(pixel, values, 4); return;
        case kTexFormatRHalf: StoreHalves(pixel, values, 1); return;
        case kTexFormatRGHalf: StoreHalves(pixel, values, 2); return;
        case kTexFormatRGBAHalf: StoreHalves(pixel, values, 4); return;
        default: LogPixelError(kPixelWriteFormatMessage); return;
    }
}

void UnpackPixelColor32(const uint8_t* p, TextureFormat format, ColorRGBA32& out)
{
    // Channels that the format lacks read as 255: an Alpha8 pixel is white with its own alpha, and
    // an RGB pixel is opaque.
    switch (format)
    {
        case kTexFormatAlpha8: out = ColorRGBA32(255, 255, 255, p[0]); return;
        case kTexFormatRGB24: out = ColorRGBA32(p[0], p[1], p[2], 255); return;
        case kTexFormatBGR24: out = ColorRGBA32(p[2], p[1], p[0], 255); return;
        case kTexFormatRGBA32: out = ColorRGBA32(p[0], p[1], p[2], p[3]); return;
        case kTexFormatARGB32: out = ColorRGBA32(p[1], p[2], p[3], p[0]); return;
        case kTexFormatBGRA32: out = ColorRGBA32(p[2], p[1], p[0], p[3]); return;
        case kTexFormatARGB4444:
        {
            const uint16_t v = LoadU16(p);
            // Multiplying by 17 repeats the four bits in both halves of the byte, so 15 becomes
            // 255 and 8 becomes 136, or 0x88.
            out = ColorRGBA32(((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17, (v >> 12) * 17);
            return;
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t v = LoadU16(p);
            out = ColorRGBA32((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
            return;
        }
        case kTexFormatRGB565:
        {
            const uint16_t v = LoadU16(p);
            const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            // The top bits are repeated in the new low bits so that full scale stays full scale:
            // red 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132.
            out = ColorRGBA32(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)),
                255);
            return;
        }
        default: break;
    }
    // What remains is either a float format, converted below, or unsupported; in the second case
    // `out` keeps whatever the caller had in it.
    if (!IsAnyFloatTextureFormat(format))
    {
        LogPixelError(kPixelReadFormatMessage);
        return;
    }
    ColorRGBAf colour;
    // The two unpack functions call each other, but not in a circle: UnpackPixelColorF comes back
    // only for byte formats that the switch above handles itself. FloatToByte then clamps, so
    // values above 1 become 255.
    UnpackPixelColorF(p, format, colour);
    out = ColorRGBA32(FloatToByte(colour.r), FloatToByte(colour.g), FloatToByte(colour.b), FloatToByte(colour.a));
}

void UnpackPixelColorF(const uint8_t* p, TextureFormat format, ColorRGBAf& out)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32:
        case kTexFormatBGR24: case kTexFormatBGRA32:
        {
            // Byte formats share the layouts of UnpackPixelColor32 and are then scaled to 0 to 1,
            // which keeps the channel order in one place.
            ColorRGBA32 bytes;
            UnpackPixelColor32(p, format, bytes);
            out = ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
            return;
        }
        case kTexFormatARGB4444:
        {
            const uint16_t v = LoadU16(p);
            // Divides by the field's own maximum instead of widening to a byte first, so 15 maps
            // to 1 without an intermediate rounding step.
            out = ColorRGBAf(((v >> 8) & 15) * (1.0f / 15.0f), ((v >> 4) & 15) * (1.0f / 15.0f),
                (v & 15) * (1.0f / 15.0f), (v >> 12) * (1.0f / 15.0f));
            return;
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t v = LoadU16(p);
            out = ColorRGBAf((v >> 12) * (1.0f / 15.0f), ((v >> 8) & 15) * (1.0f / 15.0f),
                ((v >> 4) & 15) * (1.0f / 15.0f), (v & 15) * (1.0f / 15.0f));
            return;
        }
        case kTexFormatRGB565:
        {
            const uint16_t v = LoadU16(p);
            out = ColorRGBAf((v >> 11) * (1.0f / 31.0f), ((v >> 5) & 63) * (1.0f / 63.0f), (v & 31) * (1.0f / 31.0f),
                1.0f);
            return;
        }
        case kTexFormatARGBFloat:
            // Alpha is stored first in this format, hence index 0 for the last argument.
            out = ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
            return;
        case kTexFormatRGBAFloat:
            out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
            return;
        case kTexFormatRGBFloat: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f); return;
        // Missing channels read as 1 here, in line with the 255 of the byte version; a one-channel
        // red texture therefore has green, blue and alpha of 1.
        case kTexFormatRGFloat: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f); return;
        case kTexFormatRFloat: out = ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f); return;
        case kTexFormatRGBAHalf:
            out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
            return;
        case kTexFormatRGHalf: out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f); return;
        case kTexFormatRHalf: out = ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f); return;
        // As in the byte version, an unsupported format is logged and `out` is not assigned.
        default: LogPixelError(kPixelReadFormatMessage); return;
    }
}

void SetImagePixel(ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& colour)
{
    if (!image.IsValid())
        return;
    // Coordinates outside the image are not an error: they are clamped to the edge or repeated, so
    // the write lands on some pixel of the image.
    x = WrapCoordinate(x, image.GetWidth(), clamp);
    y = WrapCoordinate(y, image.GetHeight(), clamp);
    PackPixelColorF(image.GetRowPtr(y) + int64_t(x) * TextureFormatBytesPerPixel(image.GetFormat()), colour,
        image.GetFormat());
}

void SampleImageBilinear(ColorRGBAf& out, const uint8_t* pixels, int width, int height, TextureFormat format,
    bool clamp, float u, float v)
{
    const bool compressed = IsCompressedTextureFormat(format);
    // This covers missing pixels and empty images as well as compressed formats without a reader.
    // Uncompressed images take this exit without a log entry.
    if ((compressed && !IsReadableCompressedFormat(format)) || pixels == nullptr || width <= 0 || height <= 0)
    {
        if (compressed)
            LogPixelError(kPixelReadFormatMessage);
        out = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    }
    // Limited twice, because a coordinate within bounds can leave them again when multiplied by
    // the size. No half texel is subtracted: at width 4, u = 0.5 gives x = 2 and hits texel 2
    // exactly, while u = 0.3 gives 1.2 and mixes texels 1 and 2 at about 0.8 to 0.2.
    const float x = SanitiseCoordinate(SanitiseCoordinate(u) * float(width));
    const float y = SanitiseCoordinate(SanitiseCoordinate(v) * float(height));
    const int x0 = FloorCoordinate(x), y0 = FloorCoordinate(y);
    const float fx = x - float(x0), fy = y - float(y0);
    // Computed from the coordinates before wrapping; it is true only when both columns and both
    // rows exist in the image as they are.
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height;
    const int xs[2] = {WrapCoordinate(x0, width, clamp), WrapCoordinate(x0 + 1, width, clamp)};
    const int ys[2] = {WrapCoordinate(y0, height, clamp), WrapCoordinate(y0 + 1, height, clamp)};

    ColorRGBAf taps[4];
    if (compressed)
        DecodeCompressedTaps(pixels, width, height, format, xs, ys, inside, taps);
    else
    {
        const size_t bytesPerPixel = size_t(TextureFormatBytesPerPixel(format));
        const size_t rowBytes = size_t(width) * bytesPerPixel;
        for (int i = 0; i < 4; ++i)
            UnpackPixelColorF(pixels + size_t(ys[i >> 1]) * rowBytes + size_t(xs[i & 1]) * bytesPerPixel, format,
                taps[i]);
    }
    // Blends along x in the upper and the lower pair, then along y between the two results.
    out = Lerp(Lerp(taps[0], taps[1], fx), Lerp(taps[2], taps[3], fx), fy);
}

bool SetImagePixels(uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
    int height, int64_t colourCount, const ColorRGBAf* colours)
{
    // All the checks come before the first write, so a false result means that the image is
    // unchanged.
    if (IsCompressedTextureFormat(format))
    {
        LogPixelError(kPixelWriteFormatMessage);
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        LogPixelError("Width and height must be positive");
        return false;
    }
    // The product is formed in 64 bits, since two large int sides would overflow. Extra colours
    // beyond width * height are ignored.
    if (colourCount < int64_t(width) * int64_t(height))
    {
        LogPixelError("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + width > imageWidth || int64_t(y) + height > imageHeight)
    {
        LogPixelError("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsWritableRectFormat(format))
    {
        LogPixelError(kPixelWriteFormatMessage);
        return false;
    }
    const size_t bytesPerPixel = size_t(TextureFormatBytesPerPixel(format));
    const size_t rowBytes = size_t(imageWidth) * bytesPerPixel;
    for (int j = 0; j < height; ++j)
    {
        // `colours` is indexed by the rectangle's width, whereas the destination advances by the
        // full image row, leaving pixels beside the rectangle untouched.
        uint8_t* row = pixels + size_t(y + j) * rowBytes + size_t(x) * bytesPerPixel;
        for (int i = 0; i < width; ++i)
            PackPixelColorF(row + size_t(i) * bytesPerPixel, colours[size_t(j) * size_t(width) + size_t(i)], format);
    }
    return true;
}

bool GetImagePixels(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
    int width, int height, ColorRGBAf* out)
{
    // The compressed path already delivers RGBA bytes, so it needs just the scaling to floats and
    // not a format-specific unpacker.
    return ReadRectangle(pixels, imageWidth, imageHeight, format, x, y, width, height, out, &UnpackPixelColorF,
        [](const uint8_t* rgba) { return BytesToColour(rgba); });
}

namespace
{
// Whole rows of the common byte formats, converted without a format test per
// pixel; false for the formats the per-pixel path serves.
bool ReadRows32(const uint8_t* pixels, int imageWidth, TextureFormat format, int x, int y, int width, int height,
    ColorRGBA32* out)
{
    // The rectangle must have been checked by the caller, as no bounds are tested here.
    const size_t bytesPerPixel = size_t(TextureFormatBytesPerPixel(format));
    const size_t rowBytes = size_t(imageWidth) * bytesPerPixel;
    for (int j = 0; j < height; ++j)
    {
        const uint8_t* p = pixels + size_t(y + j) * rowBytes + size_t(x) * bytesPerPixel;
        ColorRGBA32* row = out + size_t(j) * size_t(width);
        switch (format)
        {
            // A plain copy works because a ColorRGBA32 holds its four bytes in the same r, g, b, a
            // order as the texture format.
            case kTexFormatRGBA32: std::memcpy(row, p, size_t(width) * 4); break;
            case kTexFormatARGB32:
                for (int i = 0; i < width; ++i, p += 4)
                    row[i] = ColorRGBA32(p[1], p[2], p[3], p[0]);
                break;
            case kTexFormatRGB24:
                for (int i = 0; i < width; ++i, p += 3)
                    row[i] = ColorRGBA32(p[0], p[1], p[2], 255);
                break;
            case kTexFormatAlpha8:
                for (int i = 0; i < width; ++i, ++p)
                    row[i] = ColorRGBA32(255, 255, 255, p[0]);
                break;
            // Reached on the first row if at all, so nothing has been written to `out` when this
            // returns.
            default: return false;
        }
    }
    return true;
}
} // namespace

bool GetImagePixels32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
    int width, int height, ColorRGBA32* out)
{
    // These four formats must match the cases of ReadRows32; one listed here without a case there
    // would make the read fail.
    const bool rowFormat = format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 ||
        format == kTexFormatAlpha8;
    if (rowFormat && CheckReadRectangle(imageWidth, imageHeight, x, y, width, height))
        return ReadRows32(pixels, imageWidth, format, x, y, width, height, out);
    // The rectangle was refused and logged just above. Going on to ReadRectangle would run the
    // same check and log the error a second time.
    if (rowFormat)
        return false;
    return ReadRectangle(pixels, imageWidth, imageHeight, format, x, y, width, height, out, &UnpackPixelColor32,
        [](const uint8_t* rgba) { return ColorRGBA32(rgba[0], rgba[1], rgba[2], rgba[3]); });
}
