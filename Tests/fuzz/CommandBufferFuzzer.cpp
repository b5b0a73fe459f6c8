// Runs arbitrary bytes as a command stream on a recording device: every
// record and property block must be checked against the bytes left, so no
// input reads past the stream, and whatever the records ask (targets by name
// or built-in kind, temporaries of any size, global values) must return.
// A plug-in event's callback is an address only our recorder writes: before
// the run every one is pointed at the harness's own function.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/fuzz/CommandBufferFuzzSupport.h"

namespace
{
void HarnessPluginEvent(int) {}

void PointCallbacksAtTheHarness(uint8_t* bytes, size_t size)
{
    size_t offset = 0;
    while (offset < size)
    {
        offset = (offset + 3) & ~size_t(3);
        uint32_t code = 0;
        size_t end = 0;
        if (RenderingCommandBuffer::MeasureCommandRecord(bytes, size, offset, code, end) !=
            RenderingCommandBuffer::kCommandRecordComplete)
            return;
        if (code == kRenderCommandIssuePluginEvent)
        {
            const uint64_t address = reinterpret_cast<uintptr_t>(&HarnessPluginEvent);
            uint64_t stored = 0;
            std::memcpy(&stored, bytes + offset + 4, sizeof(stored));
            if (stored != 0)
                std::memcpy(bytes + offset + 4, &address, sizeof(address));
        }
        offset = end;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordingGfxDevice& device = commandbufferfuzz::StartDevice();
    RenderingCommandBuffer buffer;
    buffer.SetName("Fuzz");
    buffer.SetStream(data, size);
    PointCallbacksAtTheHarness(const_cast<uint8_t*>(buffer.GetStream().data()), size);
    ShaderPassContext context;
    buffer.Execute(context);
    buffer.ReleaseTemporaries();
    device.calls.clear();
    return 0;
}
