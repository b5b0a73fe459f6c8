#pragma once

#include <cstdint>
#include <cstring>

// Four bytes r, g, b, a in memory order; read as a little-endian 32-bit word
// red is the low byte.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    static ColorRGBA32 FromUInt32(uint32_t packed)
    {
        ColorRGBA32 c;
        c.r = packed & 0xFF;
        c.g = (packed >> 8) & 0xFF;
        c.b = (packed >> 16) & 0xFF;
        c.a = packed >> 24;
        return c;
    }
    uint32_t GetUInt32() const { return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24); }
    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes");

// Four floats r, g, b, a, nominally 0..1.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
};
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four floats");

// Each channel clamped to 0..1 and rounded to a byte (max(c, 0) x 255 + 0.5,
// truncated; 255 above 1).
inline ColorRGBA32 ToColorRGBA32(const ColorRGBAf& color)
{
    auto byte = [](float c) { return uint8_t(c > 1.0f ? 255 : int((c > 0.0f ? c : 0.0f) * 255.0f + 0.5f)); };
    return ColorRGBA32(byte(color.r), byte(color.g), byte(color.b), byte(color.a));
}

// An HTML colour ("#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA") or one of the
// named colours, case-insensitively. `out` becomes opaque white first and
// stays white when the text is not a colour (false).
bool ParseHTMLColor(const char* text, ColorRGBA32& out);
