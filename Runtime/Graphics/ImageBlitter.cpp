/*
 * Copies, converts, scales and clears pixel images row by row. BlitImage picks the path from the
 * formats, sizes and mode: plain copy, conversion, integer scaling or the float path. Integer
 * conversions meet in one packed ARGB value, so a pair without its own routine is chained through
 * an ARGB32 line. The row routines share one signature and sit in tables indexed by the format
 * enums, so enum and table order must agree. Scaling walks 16.16 positions from StepsFor and
 * converts before or after the scaler, depending on the working format.
 */
#include "Runtime/Graphics/ImageBlitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Graphics/ImageResize.h"

namespace
{
// The argument of every row routine. Positions are unsigned 16.16 fixed
// point in source pixels; `sourceWidth` bounds the bilinear right neighbour.
struct RowJob
{
    uint8_t* dst;
    const uint8_t* src;
    // The row below `src`, read by the bilinear scalers; conversions pass null.
    const uint8_t* src2;
    // Pixels to write, which for a scaler is the destination width and not the source's.
    int count;
    uint32_t x;
    uint32_t xStep;
    // The low 16 bits of the vertical position: the weight of `src2` before it is cut to the
    // scaler's precision.
    uint32_t yFrac;
    int sourceWidth;
};
typedef void (*RowFunc)(const RowJob&);

// Built from bytes, low byte first, so the packed 16-bit layouts don't depend on the host's byte
// order.
uint32_t Load16(const uint8_t* p) { return p[0] | (p[1] << 8); }
void Store16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
// Host byte order is good enough here: BilinearRow32 treats the four bytes alike and Store32 puts
// them back the same way. memcpy allows unaligned rows.
uint32_t Load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// ---- Integer pixels: each reads to and writes from one packed A8R8G8B8 value
// (a << 24 | r << 16 | g << 8 | b). Widening replicates bits, narrowing keeps
// the top bits, a source without alpha gives 255.
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t A(uint32_t c) { return c >> 24; }
uint32_t R(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t G(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t B(uint32_t c) { return c & 0xFF; }
// 17 is 0x11, so the nibble is repeated: 15 gives 255 and 8 gives 136.
uint32_t Widen4(uint32_t v) { return v * 17; }
// The top bits refill the low ones so that full scale stays full: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// The values index the routine tables below, two of which are written out with the literals 0 to
// 9. A format added or moved here has to be matched there, in IntegerIndexOf and by a Px
// specialisation.
enum IntegerIndex
{
    kIntAlpha8, kIntRGB565, kIntRGB24, kIntARGB4444, kIntARGB32, kIntBGR24, kIntABGR32, kIntRGBA4444, kIntBGRA32,
    kIntRGBA32, kIntegerFormatCount
};

// Declared without a body, so an index that lacks a specialisation fails to compile.
template<int F> struct Px;
template<> struct Px<kIntAlpha8>
{
    static constexpr int kBytes = 1;
    // Colour reads as zero, so an Alpha8 source turns black in a format with colour, and black and
    // opaque in one without alpha.
    static uint32_t Get(const uint8_t* p) { return uint32_t(p[0]) << 24; }
    static void Put(uint8_t* p, uint32_t c) { p[0] = uint8_t(A(c)); }
};
template<> struct Px<kIntRGB565>
{
    static constexpr int kBytes = 2;
    static uint32_t Get(const uint8_t* p)
    {
        const uint32_t w = Load16(p);
        return Pack(255, Widen5(w >> 11), Widen6((w >> 5) & 63), Widen5(w & 31));
    }
    // Narrowing truncates and does not round: red 132 becomes 16, which Get widens to 132 again.
    static void Put(uint8_t* p, uint32_t c) { Store16(p, (R(c) >> 3) << 11 | (G(c) >> 2) << 5 | B(c) >> 3); }
};
template<> struct Px<kIntRGB24>
{
    static constexpr int kBytes = 3;
    static uint32_t Get(const uint8_t* p) { return Pack(255, p[0], p[1], p[2]); }
    static void Put(uint8_t* p, uint32_t c) { p[0] = uint8_t(R(c)); p[1] = uint8_t(G(c)); p[2] = uint8_t(B(c)); }
};
template<> struct Px<kIntBGR24>
{
    static constexpr int kBytes = 3;
    static uint32_t Get(const uint8_t* p) { return Pack(255, p[2], p[1], p[0]); }
    static void Put(uint8_t* p, uint32_t c) { p[0] = uint8_t(B(c)); p[1] = uint8_t(G(c)); p[2] = uint8_t(R(c)); }
};
template<> struct Px<kIntARGB4444>
{
    static constexpr int kBytes = 2;
    // From the top nibble down the word holds A, R, G, B; RGBA4444 differs in having alpha in the
    // lowest nibble.
    static uint32_t Get(const uint8_t* p)
    {
        const uint32_t w = Load16(p);
        return Pack(Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15), Widen4(w & 15));
    }
    static void Put(uint8_t* p, uint32_t c) { Store16(p, (A(c) >> 4) << 12 | (R(c) >> 4) << 8 | (G(c) >> 4) << 4 | B(c) >> 4); }
};
template<> struct Px<kIntRGBA4444>
{
    static constexpr int kBytes = 2;
    static uint32_t Get(const uint8_t* p)
    {
        const uint32_t w = Load16(p);
        return Pack(Widen4(w & 15), Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15));
    }
    static void Put(uint8_t* p, uint32_t c) { Store16(p, (R(c) >> 4) << 12 | (G(c) >> 4) << 8 | (B(c) >> 4) << 4 | A(c) >> 4); }
};
// The four-byte orders: which byte of memory holds A, R, G and B.
template<int IA, int IR, int IG, int IB> struct Px32
{
    static constexpr int kBytes = 4;
    static uint32_t Get(const uint8_t* p) { return Pack(p[IA], p[IR], p[IG], p[IB]); }
    static void Put(uint8_t* p, uint32_t c)
    {
        p[IA] = uint8_t(A(c)); p[IR] = uint8_t(R(c)); p[IG] = uint8_t(G(c)); p[IB] = uint8_t(B(c));
    }
};
template<> struct Px<kIntARGB32> : Px32<0, 1, 2, 3> {};
template<> struct Px<kIntABGR32> : Px32<0, 3, 2, 1> {};
template<> struct Px<kIntBGRA32> : Px32<3, 2, 1, 0> {};
template<> struct Px<kIntRGBA32> : Px32<3, 0, 1, 2> {};

// One loop serves every pair: Get widens to the packed value and Put narrows it. Source and
// destination advance by their own pixel sizes.
template<int S, int D>
void ConvertIntegerRow(const RowJob& job)
{
    const uint8_t* src = job.src;
    uint8_t* dst = job.dst;
    for (int i = 0; i < job.count; ++i, src += Px<S>::kBytes, dst += Px<D>::kBytes)
        Px<D>::Put(dst, Px<S>::Get(src));
}

// Picks the pairs that convert in one pass; the rest go through the line buffer. The choice
// affects cost and not pixels, because storing the packed value as ARGB32 and reading it back
// loses nothing.
constexpr bool HasDirectIntegerRoutine(int s, int d)
{
    if (s == d)
        return false;
    if (s == kIntARGB32 || d == kIntARGB32)
        return true;
    switch (s)
    {
        case kIntRGB565: return d == kIntRGB24 || d == kIntARGB4444 || d == kIntBGR24;
        case kIntRGB24: return d == kIntRGB565 || d == kIntARGB4444;
        case kIntARGB4444: return d == kIntRGB565 || d == kIntRGB24 || d == kIntABGR32;
        case kIntRGBA4444: case kIntBGRA32: case kIntRGBA32: return d == kIntABGR32;
        default: return false;
    }
}

template<int S, int D>
constexpr RowFunc DirectIntegerEntry()
{
    // The discarded branch is not instantiated, so unlisted pairs produce no routine at all.
    if constexpr (HasDirectIntegerRoutine(S, D))
        return &ConvertIntegerRow<S, D>;
    else
        return nullptr;
}

template<int S, size_t... D>
constexpr std::array<RowFunc, kIntegerFormatCount> DirectIntegerRow(std::index_sequence<D...>)
{
    return {DirectIntegerEntry<S, int(D)>()...};
}

template<size_t... S>
constexpr std::array<std::array<RowFunc, kIntegerFormatCount>, kIntegerFormatCount> DirectIntegerTable(
    std::index_sequence<S...>)
{
    return {DirectIntegerRow<int(S)>(std::make_index_sequence<kIntegerFormatCount>())...};
}

// Indexed [source][destination] and built at compile time. Null means the pair is the same format
// or has to be chained.
constexpr auto kDirectIntegerRoutines = DirectIntegerTable(std::make_index_sequence<kIntegerFormatCount>());
// Entry 4 converts ARGB32 to itself and is there to keep the positions right; Converter passes
// null for that side instead of using it.
constexpr RowFunc kIntegerToARGB32[kIntegerFormatCount] = {
    &ConvertIntegerRow<0, kIntARGB32>, &ConvertIntegerRow<1, kIntARGB32>, &ConvertIntegerRow<2, kIntARGB32>,
    &ConvertIntegerRow<3, kIntARGB32>, &ConvertIntegerRow<4, kIntARGB32>, &ConvertIntegerRow<5, kIntARGB32>,
    &ConvertIntegerRow<6, kIntARGB32>, &ConvertIntegerRow<7, kIntARGB32>, &ConvertIntegerRow<8, kIntARGB32>,
    &ConvertIntegerRow<9, kIntARGB32>};
constexpr RowFunc kIntegerFromARGB32[kIntegerFormatCount] = {
    &ConvertIntegerRow<kIntARGB32, 0>, &ConvertIntegerRow<kIntARGB32, 1>, &ConvertIntegerRow<kIntARGB32, 2>,
    &ConvertIntegerRow<kIntARGB32, 3>, &ConvertIntegerRow<kIntARGB32, 4>, &ConvertIntegerRow<kIntARGB32, 5>,
    &ConvertIntegerRow<kIntARGB32, 6>, &ConvertIntegerRow<kIntARGB32, 7>, &ConvertIntegerRow<kIntARGB32, 8>,
    &ConvertIntegerRow<kIntARGB32, 9>};

// Returns -1 for a format without an integer routine, float formats among them. Callers test for
// that before they index a table.
int IntegerIndexOf(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return kIntAlpha8;
        case kTexFormatRGB565: return kIntRGB565;
        case kTexFormatRGB24: return kIntRGB24;
        case kTexFormatARGB4444: return kIntARGB4444;
        case kTexFormatARGB32: return kIntARGB32;
        case kTexFormatBGR24: return kIntBGR24;
        case kTexFormatABGR32: return kIntABGR32;
        case kTexFormatRGBA4444: return kIntRGBA4444;
        case kTexFormatBGRA32: return kIntBGRA32;
        case kTexFormatRGBA32: return kIntRGBA32;
        default: return -1;
    }
}

// ---- Float and half pixels, read to and written from R, G, B, A floats;
// a channel the pixel lacks reads 1.0.
enum FloatIndex
{
    kFltR, kFltRG, kFltRGB, kFltRGBA, kFltARGB, kHalfR, kHalfRG, kHalfRGBA, kFloatFormatCount
};

// IR, IG, IB and IA give each channel's position within the pixel, counted in components; -1 marks
// a channel the format lacks. ARGB order is therefore 1, 2, 3, 0.
template<bool kHalf, int kChannels, int IR, int IG, int IB, int IA>
struct FloatLayout
{
    static constexpr int kBytes = kChannels * (kHalf ? 2 : 4);
    static float Component(const uint8_t* p, int index)
    {
        if constexpr (kHalf)
        {
            uint16_t h;
            // Copied through memcpy because the row pointer need not be aligned for the component
            // type.
            std::memcpy(&h, p + index * 2, 2);
            return HalfToFloat(h);
        }
        else
        {
            float f;
            std::memcpy(&f, p + index * 4, 4);
            return f;
        }
    }
    static void SetComponent(uint8_t* p, int index, float value)
    {
        if constexpr (kHalf)
        {
            const uint16_t h = FloatToHalf(value);
            std::memcpy(p + index * 2, &h, 2);
        }
        else
            std::memcpy(p + index * 4, &value, 4);
    }
    // A one-channel pixel holding 0.25 reads as (0.25, 1, 1, 1), so it becomes opaque but also
    // full in green and blue.
    static void Get(const uint8_t* p, float rgba[4])
    {
        rgba[0] = IR >= 0 ? Component(p, IR) : 1.0f;
        rgba[1] = IG >= 0 ? Component(p, IG) : 1.0f;
        rgba[2] = IB >= 0 ? Component(p, IB) : 1.0f;
        rgba[3] = IA >= 0 ? Component(p, IA) : 1.0f;
    }
    static void Put(uint8_t* p, const float rgba[4])
    {
        // Channels without a place are dropped; the constexpr test keeps a negative index out of
        // SetComponent.
        if constexpr (IR >= 0) SetComponent(p, IR, rgba[0]);
        if constexpr (IG >= 0) SetComponent(p, IG, rgba[1]);
        if constexpr (IB >= 0) SetComponent(p, IB, rgba[2]);
        if constexpr (IA >= 0) SetComponent(p, IA, rgba[3]);
    }
};

template<int F> struct FPx;
template<> struct FPx<kFltR> : FloatLayout<false, 1, 0, -1, -1, -1> {};
template<> struct FPx<kFltRG> : FloatLayout<false, 2, 0, 1, -1, -1> {};
template<> struct FPx<kFltRGB> : FloatLayout<false, 3, 0, 1, 2, -1> {};
template<> struct FPx<kFltRGBA> : FloatLayout<false, 4, 0, 1, 2, 3> {};
template<> struct FPx<kFltARGB> : FloatLayout<false, 4, 1, 2, 3, 0> {};
template<> struct FPx<kHalfR> : FloatLayout<true, 1, 0, -1, -1, -1> {};
template<> struct FPx<kHalfRG> : FloatLayout<true, 2, 0, 1, -1, -1> {};
template<> struct FPx<kHalfRGBA> : FloatLayout<true, 4, 0, 1, 2, 3> {};

// About 1 / 255, so byte 255 maps to 1.0 within float precision.
constexpr float kByteToFloat = 0.003921569f;

uint32_t FloatToByte(float c)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // becomes 0 and does not reach the cast.
    if (!(c >= 0.0f))
        return 0;
    if (c > 1.0f)
        return 255;
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

template<int S, int D>
void ConvertFloatRow(const RowJob& job)
{
    float rgba[4];
    for (int i = 0; i < job.count; ++i)
    {
        FPx<S>::Get(job.src + i * FPx<S>::kBytes, rgba);
        FPx<D>::Put(job.dst + i * FPx<D>::kBytes, rgba);
    }
}

template<int S>
void FloatToARGB32Row(const RowJob& job)
{
    float rgba[4];
    for (int i = 0; i < job.count; ++i)
    {
        FPx<S>::Get(job.src + i * FPx<S>::kBytes, rgba);
        Px<kIntARGB32>::Put(job.dst + i * 4,
            Pack(FloatToByte(rgba[3]), FloatToByte(rgba[0]), FloatToByte(rgba[1]), FloatToByte(rgba[2])));
    }
}

template<int D>
void ARGB32ToFloatRow(const RowJob& job)
{
    for (int i = 0; i < job.count; ++i)
    {
        const uint8_t* p = job.src + i * 4;
        // Memory order is A, R, G, B, so alpha comes from byte 0 and goes last.
        const float rgba[4] = {p[1] * kByteToFloat, p[2] * kByteToFloat, p[3] * kByteToFloat, p[0] * kByteToFloat};
        FPx<D>::Put(job.dst + i * FPx<D>::kBytes, rgba);
    }
}

template<int S, size_t... D>
constexpr std::array<RowFunc, kFloatFormatCount> FloatRow(std::index_sequence<D...>)
{
    // The diagonal is null: a float format paired with itself has nothing to convert, and the
    // Converter then reports itself invalid.
    return {(int(D) == S ? nullptr : &ConvertFloatRow<S, int(D)>)...};
}

template<size_t... S>
constexpr std::array<std::array<RowFunc, kFloatFormatCount>, kFloatFormatCount> FloatTable(std::index_sequence<S...>)
{
    return {FloatRow<int(S)>(std::make_index_sequence<kFloatFormatCount>())...};
}

constexpr auto kFloatRoutines = FloatTable(std::make_index_sequence<kFloatFormatCount>());
constexpr RowFunc kFloatToARGB32[kFloatFormatCount] = {&FloatToARGB32Row<0>, &FloatToARGB32Row<1>,
    &FloatToARGB32Row<2>, &FloatToARGB32Row<3>, &FloatToARGB32Row<4>, &FloatToARGB32Row<5>, &FloatToARGB32Row<6>,
    &FloatToARGB32Row<7>};
constexpr RowFunc kARGB32ToFloat[kFloatFormatCount] = {&ARGB32ToFloatRow<0>, &ARGB32ToFloatRow<1>,
    &ARGB32ToFloatRow<2>, &ARGB32ToFloatRow<3>, &ARGB32ToFloatRow<4>, &ARGB32ToFloatRow<5>, &ARGB32ToFloatRow<6>,
    &ARGB32ToFloatRow<7>};

int FloatIndexOf(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: return kFltR;
        case kTexFormatRGFloat: return kFltRG;
        case kTexFormatRGBFloat: return kFltRGB;
        case kTexFormatRGBAFloat: return kFltRGBA;
        case kTexFormatARGBFloat: return kFltARGB;
        case kTexFormatRHalf: return kHalfR;
        case kTexFormatRGHalf: return kHalfRG;
        case kTexFormatRGBAHalf: return kHalfRGBA;
        default: return -1;
    }
}

// ---- Converter: one routine, or two through an ARGB32 line buffer that
// grows only when a wider row arrives.
class Converter
{
public:
    // Chooses the routines once for the whole image. Float to float goes direct; a mix of float
    // and integer passes through ARGB32, so it carries at most 8 bits a channel. Equal or unknown
    // formats leave m_First null.
    Converter(TextureFormat source, TextureFormat destination, bool forceTwoStep = false)
    {
        const int fs = FloatIndexOf(source), fd = FloatIndexOf(destination);
        const int is = IntegerIndexOf(source), id = IntegerIndexOf(destination);
        if (fs >= 0 && fd >= 0)
            m_First = kFloatRoutines[fs][fd];
        else if (fs >= 0 && id >= 0)
            Chain(kFloatToARGB32[fs], id == kIntARGB32 ? nullptr : kIntegerFromARGB32[id]);
        else if (is >= 0 && fd >= 0)
            Chain(is == kIntARGB32 ? nullptr : kIntegerToARGB32[is], kARGB32ToFloat[fd]);
        else if (is >= 0 && id >= 0 && is != id)
        {
            // Forcing two steps skips the direct table, but a pair with ARGB32 on one side still
            // needs a single routine, since Chain has just one half to run.
            m_First = forceTwoStep ? nullptr : kDirectIntegerRoutines[is][id];
            if (m_First == nullptr)
                Chain(is == kIntARGB32 ? nullptr : kIntegerToARGB32[is], id == kIntARGB32 ? nullptr : kIntegerFromARGB32[id]);
        }
    }
    ~Converter()
    {
        if (m_LineBuffer != nullptr)
            FreeWithLabel(m_LineBuffer, kMemNewDelete);
    }
    // The object owns its line buffer; a copy would free the same memory a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Must be checked before Run, which calls m_First without testing it.
    bool IsValid() const { return m_First != nullptr; }

    void Run(uint8_t* dst, const uint8_t* src, int count)
    {
        // Conversion routines read dst, src and count; the scaling fields are filler here.
        RowJob job = {dst, src, nullptr, count, 0, 0, 0, count};
        if (!m_TwoStep)
        {
            m_First(job);
            return;
        }
        // A count of 0 allocates nothing and leaves the buffer null, which is harmless because the
        // routines then loop zero times.
        if (count > m_Capacity)
        {
            // The old contents are not kept: each Run fills the line again before reading it.
            if (m_LineBuffer != nullptr)
                FreeWithLabel(m_LineBuffer, kMemNewDelete);
            // One pixel more than asked: a row of 100 makes room for 101 pixels, or 404 bytes.
            m_Capacity = count + 1;
            m_LineBuffer = static_cast<uint8_t*>(AllocateWithLabel(
                static_cast<size_t>(m_Capacity) * kIntermediateBytes, 16, kMemNewDelete, 0, __FILE__, __LINE__));
        }
        job.dst = m_LineBuffer;
        m_First(job);
        // The second step reads what the first has just written, so the job is turned round
        // between the two calls.
        job.src = m_LineBuffer;
        job.dst = dst;
        m_Second(job);
    }

private:
    static constexpr int kIntermediateBytes = 4;

    // Either half may be missing when a side already is ARGB32.
    void Chain(RowFunc toARGB32, RowFunc fromARGB32)
    {
        // With one half missing the other is the whole conversion, and m_TwoStep stays false so
        // that no buffer is allocated. Callers don't pass null for both, as they have ruled out
        // equal formats.
        if (toARGB32 == nullptr || fromARGB32 == nullptr)
        {
            m_First = toARGB32 != nullptr ? toARGB32 : fromARGB32;
            return;
        }
        m_TwoStep = true;
        m_First = toARGB32;
        m_Second = fromARGB32;
    }

    bool m_TwoStep = false;
    RowFunc m_First = nullptr;
    RowFunc m_Second = nullptr;
    uint8_t* m_LineBuffer = nullptr;
    // Counted in pixels, not bytes.
    int m_Capacity = 0;
};

void ConvertRows(ImageReference& destination, const ImageReference& source, Converter& converter)
{
    // Sizes may differ: the common top-left part is converted and the rest of the destination
    // stays untouched.
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const int count = std::min(source.GetWidth(), destination.GetWidth());
    for (int y = 0; y < rows; ++y)
        converter.Run(destination.GetRowPtr(y), source.GetRowPtr(y), count);
}

// ---- Scalers. Point scalers copy source pixel x >> 16 of the first row.
template<int kBytes>
void PointScaleRow(const RowJob& job)
{
    // Pixels move as raw bytes, so one routine serves all formats of the same size.
    uint32_t x = job.x;
    uint8_t* dst = job.dst;
    for (int i = 0; i < job.count; ++i, x += job.xStep, dst += kBytes)
        std::memcpy(dst, job.src + (x >> 16) * kBytes, kBytes);
}

// Bilinear scalers blend source pixels x0 and x0 + 1 (clamped to the last
// column) of both rows, horizontally then vertically, each step truncated.
inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) { return (a * (256 - f) + b * f) >> 8; }

// Four 8-bit channels at once, two to a 32-bit word.
inline uint32_t Lerp8x4(uint32_t a, uint32_t b, uint32_t f)
{
    // Each byte sits in a 16-bit lane. The weights add up to 256, so a lane holds at most 255 ×
    // 256 = 65280 and can't carry into its neighbour. The result per byte equals Lerp8.
    const uint32_t g = 256 - f;
    const uint32_t even = (((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f) >> 8) & 0x00FF00FF;
    const uint32_t odd = ((((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f) >> 8) & 0x00FF00FF;
    return even | (odd << 8);
}

// The two source columns and the weight of the right one, in as many bits as the scaler asks for.
struct BilinearStep
{
    uint32_t x0, x1, fx;
};

inline BilinearStep Step(uint32_t x, int lastColumn, int fractionBits)
{
    const uint32_t x0 = x >> 16;
    // Just the right neighbour is clamped; StepsFor has to keep x0 inside the row. With x 0x28000
    // and last column 2, both columns are 2 and fx is 128 at 8 bits, so the blend returns that
    // pixel.
    const uint32_t x1 = std::min<uint32_t>(x0 + 1, static_cast<uint32_t>(lastColumn));
    return {x0, x1, (x & 0xFFFF) >> (16 - fractionBits)};
}

void BilinearRow32(const RowJob& job)
{
    // Cuts the 16-bit fraction to the 8 bits that Lerp8x4 expects, matching the 8 asked of Step
    // below.
    const uint32_t fy = job.yFrac >> 8;
    uint32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep)
    {
        const BilinearStep s = Step(x, job.sourceWidth - 1, 8);
        const uint32_t top = Lerp8x4(Load32(job.src + s.x0 * 4), Load32(job.src + s.x1 * 4), s.fx);
        const uint32_t bottom = Lerp8x4(Load32(job.src2 + s.x0 * 4), Load32(job.src2 + s.x1 * 4), s.fx);
        Store32(job.dst + i * 4, Lerp8x4(top, bottom, fy));
    }
}

template<int kChannels>
void BilinearRowBytes(const RowJob& job)
{
    const uint32_t fy = job.yFrac >> 8;
    uint32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep)
    {
        const BilinearStep s = Step(x, job.sourceWidth - 1, 8);
        for (int c = 0; c < kChannels; ++c)
        {
            // Channels are blended by position within the pixel, so RGB24 and BGR24 can share this
            // routine.
            const uint32_t top = Lerp8(job.src[s.x0 * kChannels + c], job.src[s.x1 * kChannels + c], s.fx);
            const uint32_t bottom = Lerp8(job.src2[s.x0 * kChannels + c], job.src2[s.x1 * kChannels + c], s.fx);
            job.dst[i * kChannels + c] = uint8_t(Lerp8(top, bottom, fy));
        }
    }
}

// Packed 16-bit formats: the channels spread into a 32-bit word with room for
// the weighted sums, blended in place, then packed back.
struct Spread565
{
    static constexpr int kBits = 5;
    // Blue stays in bits 0 to 4 and red in 11 to 15, while green moves up to 21 to 26. The gaps of
    // five bits or more take the growth from 5-bit weights: green peaks at 63 × 32 = 2016, which
    // fits the 11 bits up to bit 31.
    static constexpr uint32_t kMask = 0x07E0F81F;
    static uint32_t Spread(uint32_t p) { return (p | (p << 16)) & kMask; }
    static uint32_t Compact(uint32_t v) { return (v & 0xFFFF) | (v >> 16); }
};
struct Spread4444
{
    static constexpr int kBits = 4;
    // Puts every nibble in a byte of its own: 0xABCD spreads to 0x0A0C0B0D. With 4-bit weights a
    // channel peaks at 15 × 16 = 240, which still fits its byte.
    static constexpr uint32_t kMask = 0x0F0F0F0F;
    static uint32_t Spread(uint32_t p) { return (p | (p << 12)) & kMask; }
    // Reverses the spread: 0x0A0C0B0D shifted by 12 supplies A and C, the unshifted low half
    // supplies B and D, and together they give 0xABCD.
    static uint32_t Compact(uint32_t v) { return (v | (v >> 12)) & 0xFFFF; }
};

template<class S>
inline uint32_t LerpSpread(uint32_t a, uint32_t b, uint32_t f)
{
    // The shift drops each channel's fraction into the gap below it, and the mask removes it
    // before it can mix with the neighbour.
    return ((a * ((1u << S::kBits) - f) + b * f) >> S::kBits) & S::kMask;
}

template<class S>
void BilinearRow16(const RowJob& job)
{
    // The weight has to have exactly kBits bits, or the sums would outgrow the gaps: 5 bits for
    // RGB565, 4 for the 4444 formats.
    const uint32_t fy = job.yFrac >> (16 - S::kBits);
    uint32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep)
    {
        const BilinearStep s = Step(x, job.sourceWidth - 1, S::kBits);
        const uint32_t top = LerpSpread<S>(S::Spread(Load16(job.src + s.x0 * 2)), S::Spread(Load16(job.src + s.x1 * 2)), s.fx);
        const uint32_t bottom =
            LerpSpread<S>(S::Spread(Load16(job.src2 + s.x0 * 2)), S::Spread(Load16(job.src2 + s.x1 * 2)), s.fx);
        Store16(job.dst + i * 2, S::Compact(LerpSpread<S>(top, bottom, fy)));
    }
}

constexpr RowFunc kPointScalers[4] = {&PointScaleRow<1>, &PointScaleRow<2>, &PointScaleRow<3>, &PointScaleRow<4>};

// Formats are grouped by layout, as channel order doesn't matter to a blend. Null means no
// bilinear scaler exists, and WorkingFormat then falls back to ARGB32.
RowFunc BilinearScalerFor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return &BilinearRowBytes<1>;
        case kTexFormatRGB565: return &BilinearRow16<Spread565>;
        case kTexFormatRGB24: case kTexFormatBGR24: return &BilinearRowBytes<3>;
        case kTexFormatARGB4444: case kTexFormatRGBA4444: return &BilinearRow16<Spread4444>;
        case kTexFormatARGB32: case kTexFormatABGR32: case kTexFormatBGRA32: case kTexFormatRGBA32: return &BilinearRow32;
        default: return nullptr;
    }
}

RowFunc ScalerFor(TextureFormat format, int mode)
{
    if (mode == kBlitModeBilinear)
        return BilinearScalerFor(format);
    const int bytes = TextureFormatBytesPerPixel(format);
    // Point scaling depends on the pixel size alone; sizes outside 1 to 4 bytes have no routine.
    return bytes >= 1 && bytes <= 4 ? kPointScalers[bytes - 1] : nullptr;
}

// Chooses the format the scaler runs in; ScaleIntegerImage converts on whichever side differs from
// it.
TextureFormat WorkingFormat(TextureFormat source, TextureFormat destination, int widthSource, int widthDest, int mode)
{
    TextureFormat working = kTexFormatARGB32;
    if (source == destination)
        working = source;
    else if (mode == kBlitModePoint)
        working = widthDest < widthSource ? source : destination;
    else
    {
        // For bilinear the first format in this list that matches either side wins, so blending
        // happens in the more precise one: RGB565 to RGBA32 is widened first and blended with 8
        // bits a channel.
        static constexpr TextureFormat kOrder[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32,
            kTexFormatRGBA32, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGB565, kTexFormatARGB4444,
            kTexFormatRGBA4444, kTexFormatAlpha8};
        for (TextureFormat f : kOrder)
            if (f == source || f == destination)
            {
                working = f;
                break;
            }
    }
    return ScalerFor(working, mode) != nullptr ? working : kTexFormatARGB32;
}

// First position and distance between samples along one axis, in 16.16 source pixels.
struct AxisSteps
{
    uint32_t start, step;
};

AxisSteps StepsFor(int source, int destination, int mode)
{
    // 64 bits, because a source size shifted left by 16 can exceed 32 bits before the division.
    const uint64_t s = static_cast<uint64_t>(source), d = static_cast<uint64_t>(destination);
    if (mode == kBlitModePoint)
    {
        const uint32_t step = static_cast<uint32_t>((s << 16) / d);
        // Starting half a step in samples the middle of each destination pixel: 4 to 2 gives
        // positions 1.0 and 3.0, and 2 to 4 gives 0.25, 0.75, 1.25, 1.75, so pixels 0, 0, 1, 1.
        return {step / 2, step};
    }
    if (d < s)
    {
        const uint32_t step = static_cast<uint32_t>((s << 16) / d);
        // Subtracting half a pixel centres the two-pixel blend: 4 to 2 gives 0.5 and 2.5, the
        // means of pixels 0 and 1 and of 2 and 3. When shrinking, step is at least 65536, so the
        // unsigned subtraction can't wrap.
        return {step / 2 - 32768u, step};
    }
    // Enlarging maps first pixel to first and last to last: 2 to 3 steps by 32768 and samples 0,
    // 0.5 and 1. The max avoids a division by zero for a destination of one pixel.
    return {0, static_cast<uint32_t>(((s - 1) << 16) / std::max<uint64_t>(d - 1, 1))};
}

// 16.16 positions address at most 65535 source pixels.
constexpr int kMaxScaledSourceSize = 65535;

// Each output row takes up to three stages: convert the needed source rows to the working format,
// scale, convert the result. On any early return nothing has been written to the destination.
void ScaleIntegerImage(ImageReference& destination, const ImageReference& source, int mode)
{
    const TextureFormat sf = source.GetFormat(), df = destination.GetFormat();
    const TextureFormat working = WorkingFormat(sf, df, source.GetWidth(), destination.GetWidth(), mode);
    const RowFunc scaler = ScalerFor(working, mode);
    const bool pre = sf != working, post = df != working;
    Converter preConvert(sf, working), postConvert(working, df);
    // A Converter between equal formats is invalid by design, so validity counts just where a
    // conversion is needed.
    if (scaler == nullptr || (pre && !preConvert.IsValid()) || (post && !postConvert.IsValid()))
        return;
    const int srcW = source.GetWidth(), srcH = source.GetHeight(), dstW = destination.GetWidth();
    if (srcW > kMaxScaledSourceSize || srcH > kMaxScaledSourceSize)
        return;

    const int bpp = TextureFormatBytesPerPixel(working);
    // All lines have one size, fit for the widest row that needs a buffer, with one pixel to
    // spare. Source lines come first in the block and the output line last.
    const size_t lineBytes = static_cast<size_t>(bpp) * (std::max(pre ? srcW : 0, post ? dstW : 0) + 1);
    const int buffers = (pre ? (mode == kBlitModeBilinear ? 2 : 1) : 0) + (post ? 1 : 0);
    uint8_t* block = buffers == 0 ? nullptr
        : static_cast<uint8_t*>(AllocateWithLabel(lineBytes * buffers, 16, kMemNewDelete, 0, __FILE__, __LINE__));
    uint8_t* held[2] = {block, block != nullptr && mode == kBlitModeBilinear ? block + lineBytes : nullptr};
    // No row is numbered -1, so the first pass converts whatever it needs.
    int heldRow[2] = {-1, -1};
    uint8_t* postBuffer = post ? block + lineBytes * (buffers - 1) : nullptr;

    const AxisSteps xs = StepsFor(srcW, dstW, mode), ys = StepsFor(srcH, destination.GetHeight(), mode);
    for (int r = 0; r < destination.GetHeight(); ++r)
    {
        const uint32_t y = ys.start + static_cast<uint32_t>(r) * ys.step;
        const int row0 = static_cast<int>(y >> 16);
        // The last row has no row below and is blended with itself.
        const int row1 = row0 + 1 < srcH ? row0 + 1 : row0;
        const uint8_t* p0 = source.GetRowPtr(row0);
        const uint8_t* p1 = source.GetRowPtr(row1);
        if (pre)
        {
            if (heldRow[0] != row0)
            {
                // Going down, the lower row often becomes the upper one: after rows 4 and 5, rows
                // 5 and 6 need a swap and one conversion. Buffers and row numbers must be swapped
                // together. In point mode heldRow[1] stays -1, so this branch is not taken and the
                // null held[1] is not used.
                if (heldRow[1] == row0)
                {
                    std::swap(held[0], held[1]);
                    std::swap(heldRow[0], heldRow[1]);
                }
                else
                {
                    preConvert.Run(held[0], p0, srcW);
                    heldRow[0] = row0;
                }
            }
            // Tested after row0 is settled, since the swap above may have moved a stale row into
            // slot 1. When enlarging, repeated rows pass both tests without any conversion.
            if (mode == kBlitModeBilinear && heldRow[1] != row1)
            {
                preConvert.Run(held[1], p1, srcW);
                heldRow[1] = row1;
            }
            p0 = held[0];
            p1 = mode == kBlitModeBilinear ? held[1] : held[0];
        }
        // With a conversion still to come the scaler writes to the spare line; otherwise it writes
        // straight into the destination.
        uint8_t* out = post ? postBuffer : destination.GetRowPtr(r);
        scaler({out, p0, p1, dstW, xs.start, xs.step, y & 0xFFFF, srcW});
        if (post)
            postConvert.Run(destination.GetRowPtr(r), postBuffer, dstW);
    }
    if (block != nullptr)
        FreeWithLabel(block, kMemNewDelete);
}

// ---- The float path.
const char kFloatDifferentFormats[] = "Bilinear floating-point blitter is not supported for different pixel formats";
const char kFloatOnlyRGBA[] = "Bilinear floating-point blitter is only supported for RGBA float formats";

// Logs and refuses unless both formats are the same and a pixel is four 32-bit floats. Callers
// that mean to convert separately pass one format twice, leaving just the second test.
bool CanScaleFloat(TextureFormat source, TextureFormat destination)
{
    if (source != destination)
    {
        LogError(kFloatDifferentFormats);
        return false;
    }
    if (IsHalfTextureFormat(source) || TextureFormatBytesPerPixel(source) != 16)
    {
        LogError(kFloatOnlyRGBA);
        return false;
    }
    return true;
}

// Both images in the same 16-byte float format.
void ScaleFloatImage(ImageReference& destination, const ImageReference& source)
{
    const int srcW = source.GetWidth(), srcH = source.GetHeight();
    if (srcW > kMaxScaledSourceSize || srcH > kMaxScaledSourceSize)
        return;
    const AxisSteps xs = StepsFor(srcW, destination.GetWidth(), kBlitModeBilinear);
    const AxisSteps ys = StepsFor(srcH, destination.GetHeight(), kBlitModeBilinear);
    // Turns the low 16 bits of a position into a weight from 0 up to, but not including, 1.
    constexpr float kUnit = 1.0f / 65536.0f;
    for (int r = 0; r < destination.GetHeight(); ++r)
    {
        const uint32_t y = ys.start + static_cast<uint32_t>(r) * ys.step;
        const int row0 = static_cast<int>(y >> 16);
        const float* top = reinterpret_cast<const float*>(source.GetRowPtr(row0));
        const float* bottom = reinterpret_cast<const float*>(source.GetRowPtr(std::min(row0 + 1, srcH - 1)));
        float* out = reinterpret_cast<float*>(destination.GetRowPtr(r));
        const float fy = static_cast<float>(y & 0xFFFF) * kUnit;
        uint32_t x = xs.start;
        for (int i = 0; i < destination.GetWidth(); ++i, x += xs.step)
        {
            const uint32_t x0 = x >> 16;
            const uint32_t x1 = std::min<uint32_t>(x0 + 1, static_cast<uint32_t>(srcW - 1));
            const float fx = static_cast<float>(x & 0xFFFF) * kUnit;
            for (int c = 0; c < 4; ++c)
            {
                const float a = top[x0 * 4 + c], b = top[x1 * 4 + c], cc = bottom[x0 * 4 + c], d = bottom[x1 * 4 + c];
                // Horizontal blends first, then the vertical one. Channels are treated by
                // position, so the order within the pixel makes no difference.
                out[i * 4 + c] = (1.0f - fy) * ((1.0f - fx) * a + fx * b) + fy * ((1.0f - fx) * cc + fx * d);
            }
        }
    }
}

void ConvertImage(ImageReference& destination, const ImageReference& source)
{
    Converter converter(source.GetFormat(), destination.GetFormat());
    // Without a routine for the pair the destination is left unchanged and no error is given.
    if (converter.IsValid())
        ConvertRows(destination, source, converter);
}

// Takes no mode: whenever the sizes differ, scaling here is bilinear, for a point request as well.
// Scaling runs in the float format, with a temporary image when the other side is an integer one.
void BlitFloatImage(ImageReference& destination, const ImageReference& source, bool scale)
{
    const TextureFormat sf = source.GetFormat(), df = destination.GetFormat();
    if (!scale)
    {
        ConvertImage(destination, source);
        return;
    }
    const bool floatSource = IsAnyFloatTextureFormat(sf), floatDest = IsAnyFloatTextureFormat(df);
    if (floatSource && floatDest)
    {
        if (CanScaleFloat(sf, df))
            ScaleFloatImage(destination, source);
    }
    else if (floatSource)
    {
        if (!CanScaleFloat(sf, sf))
            return;
        // Scaled before conversion, so the blend works on full float values and the temporary has
        // the destination's size.
        ImageData scaled(destination.GetWidth(), destination.GetHeight(), sf);
        if (!scaled.IsValid())
            return;
        ScaleFloatImage(scaled, source);
        ConvertImage(destination, scaled);
    }
    else
    {
        if (!CanScaleFloat(df, df))
            return;
        // Here conversion comes first, because the float scaler needs its source in the
        // destination's format; the temporary has the source's size.
        ImageData converted(source.GetWidth(), source.GetHeight(), df);
        if (!converted.IsValid())
            return;
        ConvertImage(converted, source);
        ScaleFloatImage(destination, converted);
    }
}

void CopyRows(ImageReference& destination, const ImageReference& source)
{
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes =
        static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) * TextureFormatBytesPerPixel(source.GetFormat());
    for (int y = 0; y < rows; ++y)
        std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

// ---- Clearing: one descriptor of channel bits and shifts per integer format.
struct ChannelBits
{
    uint8_t bits, shift;
    // For 5 bits at shift 11 this is 31 << 11 = 0xF800. A channel with no bits gives 0 and so
    // selects nothing.
    uint32_t Mask() const { return bits == 0 ? 0 : ((1u << bits) - 1) << shift; }
    // The colour byte with its top bit at the channel's top bit.
    uint32_t Value(uint8_t byte) const { return bits == 0 ? 0 : (uint32_t(byte) >> (8 - bits)) << shift; }
};

struct IntegerDescriptor
{
    ChannelBits a, r, g, b;
};

// Shifts refer to the pixel as an integer with its first byte lowest, so ARGB32 has alpha at 0 and
// blue at 24. YUY2 has no channel bits, which makes ClearImage return without writing. RGBA32
// takes the default.
IntegerDescriptor DescriptorFor(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return {{8, 0}, {0, 0}, {0, 0}, {0, 0}};
        case kTexFormatARGB4444: return {{4, 12}, {4, 8}, {4, 4}, {4, 0}};
        case kTexFormatRGB24: return {{0, 0}, {8, 0}, {8, 8}, {8, 16}};
        case kTexFormatARGB32: return {{8, 0}, {8, 8}, {8, 16}, {8, 24}};
        case kTexFormatRGB565: return {{0, 0}, {5, 11}, {6, 5}, {5, 0}};
        case kTexFormatBGR24: return {{0, 0}, {8, 16}, {8, 8}, {8, 0}};
        case kTexFormatRGBA4444: return {{4, 0}, {4, 12}, {4, 8}, {4, 4}};
        case kTexFormatBGRA32: return {{8, 24}, {8, 16}, {8, 8}, {8, 0}};
        case kTexFormatABGR32: return {{8, 0}, {8, 24}, {8, 16}, {8, 8}};
        case kTexFormatYUY2: return {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        default: return {{8, 24}, {8, 0}, {8, 8}, {8, 16}};
    }
}

template<int kBytes>
void FillRow(uint8_t* row, int count, uint32_t selected, uint32_t value)
{
    for (int i = 0; i < count; ++i, row += kBytes)
    {
        // Zeroed first because a pixel of fewer than four bytes fills just part of the word.
        uint32_t pixel = 0;
        std::memcpy(&pixel, row, kBytes);
        // Bits outside `selected` keep the old pixel, which lets colour be cleared without
        // touching alpha and the reverse.
        pixel = (pixel & ~selected) | (value & selected);
        std::memcpy(row, &pixel, kBytes);
    }
}

typedef void (*FillFunc)(uint8_t*, int, uint32_t, uint32_t);
constexpr FillFunc kFillRoutines[4] = {&FillRow<1>, &FillRow<2>, &FillRow<3>, &FillRow<4>};
}

void BlitImage(ImageReference& destination, const ImageReference& source, int mode)
{
    // Handed over before the mode and validity tests below, which cover the other modes.
    if (mode == kBlitModeHighQuality)
    {
        BlitImageHighQuality(destination, source);
        return;
    }
    if (mode < kBlitModeCopy || mode > kBlitModeBilinear)
        return;
    if (!source.IsValid() || !destination.IsValid())
        return;
    const bool formatsDiffer = source.GetFormat() != destination.GetFormat();
    // Copy mode ignores a difference in size and works on the common top-left part.
    const bool scale = mode != kBlitModeCopy &&
        (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight());
    // The order matters: a plain copy comes first because a Converter for equal formats would be
    // invalid, and float formats come before the integer paths, which have no routines for them.
    if (!formatsDiffer && !scale)
        CopyRows(destination, source);
    else if (IsAnyFloatTextureFormat(source.GetFormat()) || IsAnyFloatTextureFormat(destination.GetFormat()))
        BlitFloatImage(destination, source, scale);
    else if (!scale)
        ConvertImage(destination, source);
    else
        ScaleIntegerImage(destination, source, mode);
}

// Converts without scaling and without the direct routines. Returns false, with nothing written,
// for invalid images, non-integer formats or two equal formats.
bool BlitConvertThroughARGB32(ImageReference& destination, const ImageReference& source)
{
    if (!source.IsValid() || !destination.IsValid())
        return false;
    if (IntegerIndexOf(source.GetFormat()) < 0 || IntegerIndexOf(destination.GetFormat()) < 0)
        return false;
    Converter converter(source.GetFormat(), destination.GetFormat(), true);
    if (!converter.IsValid())
        return false;
    ConvertRows(destination, source, converter);
    return true;
}

void ClearImage(ImageReference& image, ColorRGBA32 colour, int channelMask)
{
    if (!image.IsValid())
        return;
    if (IsAnyFloatTextureFormat(image.GetFormat()))
    {
        LogError("Clearing float images not supported in player");
        return;
    }
    const IntegerDescriptor d = DescriptorFor(image.GetFormat());
    uint32_t selected = 0;
    // Bit 0 of channelMask selects red, green and blue together, and bit 1 selects alpha.
    if (channelMask & 1)
        selected |= d.r.Mask() | d.g.Mask() | d.b.Mask();
    if (channelMask & 2)
        selected |= d.a.Mask();
    // Holds all channels regardless of the mask, as the fill picks out the selected bits. Pure red
    // in RGB565 is (255 >> 3) << 11 = 0xF800.
    const uint32_t value = d.r.Value(colour.r) | d.g.Value(colour.g) | d.b.Value(colour.b) | d.a.Value(colour.a);
    const int bytes = TextureFormatBytesPerPixel(image.GetFormat());
    // Guards the table index below and skips the rows when the format has none of the chosen
    // channels, such as alpha in RGB24.
    if (bytes < 1 || bytes > 4 || selected == 0)
        return;
    const FillFunc fill = kFillRoutines[bytes - 1];
    for (int y = 0; y < image.GetHeight(); ++y)
        fill(image.GetRowPtr(y), image.GetWidth(), selected, value);
}
