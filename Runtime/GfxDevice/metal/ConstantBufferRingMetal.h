#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

class MTLBuffer;
class MTLDevice;
class MTLRenderCommandEncoder;

// The per-draw shader constants: four large buffers, one per frame in
// flight, carved into 256-byte aligned blocks. A draw's block holds one area
// per stage with constants; the next draw starts from a copy of it, so only
// changed values are rewritten while the GPU still reads the old block.
// Memory last used in frame f is rewritten only once frame f completed.
// Thread safety: main thread only.
class ConstantBufferRingMetal
{
public:
    static constexpr int kBufferCount = 4;
    static constexpr int kBufferSize = 524288;
    static constexpr int kAlignment = 256;

    ConstantBufferRingMetal() = default;
    ~ConstantBufferRingMetal() { Release(); }
    ConstantBufferRingMetal(const ConstantBufferRingMetal&) = delete;
    ConstantBufferRingMetal& operator=(const ConstantBufferRingMetal&) = delete;

    void SetDevice(MTLDevice* device) { m_Device = device; }
    void NextFrame();
    void AcquireBuffer();
    void BeginDrawBlock();
    void ReserveStage(int stage, int bytes);
    void EndDrawLayout();
    void CarryForward();
    // Binds the stage's area unless the encoder has it bound there already.
    void BindStage(int stage, MTLRenderCommandEncoder* encoder);
    // A new encoder has nothing bound.
    void ForgetBindings();
    void EndFrame() {}
    void Release();

    int GetWriteOffset() const { return m_WriteOffset; }
    int GetStageOffset(int stage) const { return m_StageOffsets[stage]; }
    int GetBlockSize() const { return m_BlockSize; }
    int GetCurrentIndex() const { return m_Index; }
    MTLBuffer* GetCurrentBuffer() const { return m_Buffers[m_Index]; }
    // The start of a stage's area in the current block.
    uint8_t* GetStageArea(int stage) const { return m_Contents + m_WriteOffset + m_StageOffsets[stage]; }

private:
    MTLDevice* m_Device = nullptr;
    int m_WriteOffset = 0;
    int m_StageOffsets[kShaderStageCount] = {};
    int m_BlockSize = 0;
    MTLBuffer* m_Buffers[kBufferCount] = {};
    uint8_t* m_Contents = nullptr;
    int m_Index = 0;
    int m_FrameUsed[kBufferCount] = {};
    const MTLBuffer* m_BoundBuffers[kShaderStageCount] = {};
    int m_BoundOffsets[kShaderStageCount] = {-1, -1, -1, -1, -1, -1};
};
