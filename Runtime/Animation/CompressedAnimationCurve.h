#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/Core/StringUtilities.h"

// The stored compressed form of one rotation curve: key times in hundredths of
// a second (differences of successive keys), unit quaternions in 32 bits and
// the slopes quantised to 6 bits. A clip holds these only while it is being
// transferred.
class CompressedAnimationCurve
{
public:
    EngineString m_Path;
    PackedBitVector m_Times;
    PackedBitVector m_Values;
    PackedBitVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr bool kMightContainPPtr = false;

    void Encode(const QuaternionCurve& source);
    // Stored data that disagree with themselves (counts, bit sizes, short
    // data) decode to a curve without keys and one logged error.
    void Decode(QuaternionCurve& target) const;

    void EncodeTimes(const AnimationCurveTpl<Quaternionf>::KeyframeContainer& keys);
    // Fills the keys' times; the keys must number m_Times.m_NumItems.
    void DecodeTimes(AnimationCurveTpl<Quaternionf>::KeyframeContainer& keys) const;

    // Whether the three vectors agree on one key count that their data hold.
    bool IsWellFormed() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    PackedUIntsField times{m_Times};
    PackedQuaternionsField values{m_Values};
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(times, "m_Times");
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}
