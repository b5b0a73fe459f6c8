#pragma once

#include <cstdint>

class CVPixelBuffer;
class CVTexture;
class CVTextureCache;

// Turns video frames into textures of the selected API through a texture
// cache; holds exactly one frame at a time. A sample buffer is, on this host,
// the frame's pixel buffer.
// Thread safety: main thread only.
struct CMVideoSampling
{
    CVTextureCache* cvTextureCache;
    CVTexture* cvTextureCacheTexture;
    CVPixelBuffer* cvImageBuffer;
};

void VideoSamplingSetUp(CMVideoSampling* sampling);
void VideoSamplingTearDown(CMVideoSampling* sampling);
// The frame's texture handle (GL name or Metal texture), none when the
// texture could not be made; width and height are the frame's.
uintptr_t VideoSamplingTakeFrame(CMVideoSampling* sampling, CVPixelBuffer* sampleBuffer, int* width, int* height);
// None before the first frame.
uintptr_t VideoSamplingCurrentTexture(const CMVideoSampling* sampling);
