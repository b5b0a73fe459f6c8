/*
 * Hands out constant memory from the front of the current buffer to its end. For a new layout,
 * BeginDrawBlock steps past the previous block, ReserveStage places the areas one after another,
 * and EndDrawLayout takes a buffer again if the block would cross the end. CarryForward instead
 * keeps the layout and moves on to a copy of the block. BindStage then points the encoder at the
 * block that the write offset names.
 */
#include "Runtime/GfxDevice/metal/ConstantBufferRingMetal.h"

#include <cstdio>
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/metal/MetalFrameState.h"

namespace
{
// The mask works because the alignment is a power of two: 1 and 256 both give 256, and 257 gives
// 512.
int AlignUp(int value)
{
    return (value + ConstantBufferRingMetal::kAlignment - 1) & ~(ConstantBufferRingMetal::kAlignment - 1);
}
}

void ConstantBufferRingMetal::NextFrame()
{
    m_Index = (m_Index + 1) % kBufferCount;
    AcquireBuffer();
    // With the block size back at zero, the frame's first BeginDrawBlock adds nothing and that
    // block starts at offset 0.
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    m_BlockSize = 0;
}

void ConstantBufferRingMetal::AcquireBuffer()
{
    const int frame = GetMetalFrameCounter();
    // Within one frame a second acquisition always finds the buffer busy:
    // the frame has not completed.
    if (m_Buffers[m_Index] == nullptr || GetMetalLastCompletedFrame() < m_FrameUsed[m_Index])
    {
        MTLBuffer* buffer = m_Device != nullptr ? m_Device->NewBuffer(size_t(kBufferSize)) : nullptr;
        if (buffer != nullptr)
        {
            char label[32];
            std::snprintf(label, sizeof(label), "ConstBuffer_%i", frame);
            buffer->SetLabel(label);
        }
        // The command buffers that used the old one hold it until they complete.
        MTLRelease(m_Buffers[m_Index]);
        m_Buffers[m_Index] = buffer;
    }
    m_FrameUsed[m_Index] = frame;
    m_Contents = m_Buffers[m_Index] != nullptr ? static_cast<uint8_t*>(m_Buffers[m_Index]->Contents()) : nullptr;
    m_WriteOffset = 0;
}

void ConstantBufferRingMetal::BeginDrawBlock()
{
    m_WriteOffset += m_BlockSize;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
    m_BlockSize = 0;
}

void ConstantBufferRingMetal::ReserveStage(int stage, int bytes)
{
    // Areas of 100 and then 300 bytes start at 0 and 256 and leave a block size of 768, so offsets
    // stay aligned.
    m_StageOffsets[stage] = m_BlockSize;
    m_BlockSize = AlignUp(m_BlockSize + bytes);
}

void ConstantBufferRingMetal::EndDrawLayout()
{
    m_BlockSize = AlignUp(m_BlockSize);
    if (m_WriteOffset + m_BlockSize > kBufferSize)
        AcquireBuffer();
}

void ConstantBufferRingMetal::CarryForward()
{
    if (m_BlockSize <= 0 || m_Contents == nullptr)
        return;
    // Taken before AcquireBuffer can replace m_Contents and reset the write offset, because the
    // copy below still reads the old block.
    const uint8_t* block = m_Contents + m_WriteOffset;
    int next = m_WriteOffset + m_BlockSize;
    MTLBuffer* old = nullptr;
    if (next + m_BlockSize > kBufferSize)
    {
        // Held while the block is copied out of it into the new buffer.
        old = m_Buffers[m_Index];
        MTLRetain(old);
        AcquireBuffer();
        next = 0;
    }
    if (m_Contents != nullptr)
        std::memmove(m_Contents + next, block, size_t(m_BlockSize));
    MTLRelease(old);
    m_WriteOffset = next;
}

void ConstantBufferRingMetal::BindStage(int stage, MTLRenderCommandEncoder* encoder)
{
    if (encoder == nullptr || stage < 0 || stage >= kShaderStageCount)
        return;
    // Stage 1 reads area 1 through the vertex binding; the other stages share area 2 through the
    // fragment binding.
    const int slot = stage == 1 ? 1 : 2;
    const int offset = m_WriteOffset + m_StageOffsets[slot];
    if (m_BoundBuffers[stage] == m_Buffers[m_Index] && m_BoundOffsets[stage] == offset)
        return;
    m_BoundBuffers[stage] = m_Buffers[m_Index];
    m_BoundOffsets[stage] = offset;
    if (stage == 1)
        encoder->SetVertexBuffer(m_Buffers[m_Index], size_t(offset), 0);
    else
        encoder->SetFragmentBuffer(m_Buffers[m_Index], size_t(offset), 0);
}

void ConstantBufferRingMetal::ForgetBindings()
{
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        m_BoundBuffers[stage] = nullptr;
        m_BoundOffsets[stage] = -1;
    }
}

void ConstantBufferRingMetal::Release()
{
    ForgetBindings();
    for (int i = 0; i < kBufferCount; ++i)
    {
        MTLRelease(m_Buffers[i]);
        m_FrameUsed[i] = 0;
    }
    m_Contents = nullptr;
}
