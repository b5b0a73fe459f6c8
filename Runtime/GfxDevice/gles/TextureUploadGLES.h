#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class GfxDeviceGLES;

// Texture uploads of the OpenGL ES device: engine pixel formats go to GL as
// they are, converted into a format the GL table expresses, or decoded in
// software when the GPU lacks the block format. The format knowledge comes
// through the texture-upload seam (TextureUploadHooks.h).
// Thread safety: GL context thread only.

// The engine format handed to GL for `format`.
int GetUploadFormat(int format);

// Uploads every mip level of every face (six for dimension 4) of `texture`,
// bound on unit 0; `faceStride` separates the faces' data. Levels whose bytes
// would run past `dataSize` are left out. Returns the bytes handed to GL. A
// level the decoder refuses goes up as zeros.
size_t UploadTextureGLES(GfxDeviceGLES& device, GLuint texture, int dimension, int format, const uint8_t* data,
    size_t dataSize, size_t faceStride, int width, int height, int depth, int mipCount, bool sRGB);

// Replaces the width x height rectangle at (x, y) of mip `mipLevel` of the 2D
// `texture` with `data` in engine `format`, converted as a whole upload
// would be. A rectangle outside the level, a compressed format or data
// shorter than the rectangle uploads nothing. Returns the bytes handed to GL.
size_t UploadTextureRegionGLES(GfxDeviceGLES& device, GLuint texture, int format, const uint8_t* data,
    size_t dataSize, int mipLevel, int x, int y, int width, int height, bool sRGB);
