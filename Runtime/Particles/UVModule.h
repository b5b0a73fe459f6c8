#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

enum UVAnimationType
{
    kUVWholeSheet = 0,
    kUVSingleRow = 1
};

struct ParticleArrays;

// Texture-sheet animation: which tile of a tilesX × tilesY sheet each
// particle shows over its life, as a frame value in [0, 1) along the whole
// sheet, read row after row.
class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_FrameOverTime, "frameOverTime");
        transfer.Transfer(m_TilesX, "tilesX");
        transfer.Transfer(m_TilesY, "tilesY");
        transfer.Transfer(m_AnimationType, "animationType");
        transfer.Transfer(m_RowIndex, "rowIndex");
        transfer.Transfer(m_Cycles, "cycles");
        transfer.Transfer(m_RandomRow, "randomRow");
        transfer.Align();
    }
    // Tiles and cycles at least 1 (cycles whole), the row inside the sheet,
    // the frame scalar in [0, 1].
    void CheckConsistency();
    static constexpr uint32_t kCurveSalt = 326370691u;
    static constexpr uint32_t kRowSalt = 2941263940u;

    // frames[i - fromIndex] for i in [fromIndex, toIndex).
    void Update(const ParticleArrays& particles, float* frames, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve m_FrameOverTime;
    int m_TilesX;
    int m_TilesY;
    int m_AnimationType;
    int m_RowIndex;
    float m_Cycles;
    bool m_RandomRow;
};
