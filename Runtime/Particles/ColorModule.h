#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

struct ParticleArrays;

// The colour a gradient (evaluated through its optimized buffers) or a pair
// of colours gives one particle, multiplied into the draw-time colours.
// Each module below runs one loop chosen by its gradient's state.

// The optimized buffer at a 16-bit time (opaque white for fewer than two keys).
ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, uint32_t time);
// Each channel (c × (g + 1)) >> 8: white keeps the colour, black gives 0.
ColorRGBA32 MultiplyColorBytes(ColorRGBA32 c, ColorRGBA32 g);

// Colour over lifetime: tints drawn particles by normalized age.
class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Gradient, "gradient");
    }
    void CheckConsistency() {}
    static constexpr uint32_t kRandomSalt = 1494990940u;

    // colors[i - fromIndex] for i in [fromIndex, toIndex) times the gradient at the particle's age.
    void Update(const ParticleArrays& particles, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;

    MinMaxGradient m_Gradient;
};

// Colour by speed: tints drawn particles by speed mapped through the range.
class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Gradient, "gradient");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency() { ClampSpeedRangeMovingMin(m_Range); }
    static constexpr uint32_t kRandomSalt = 1089181156u;

    // colors[i - fromIndex] for i in [fromIndex, toIndex) times the gradient at the particle's speed.
    void Update(const ParticleArrays& particles, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const;

    MinMaxGradient m_Gradient;
    Vector2f m_Range;
};
