#pragma once

// Graphics interfaces as the shell names them (the display surfaces use the
// short names).
enum KemraRenderingAPI
{
    kKemraRenderingAPIOpenGLES2 = 2,
    kKemraRenderingAPIOpenGLES3 = 3,
    kKemraRenderingAPIMetal = 4,
    apiOpenGLES2 = kKemraRenderingAPIOpenGLES2,
    apiOpenGLES3 = kKemraRenderingAPIOpenGLES3,
    apiMetal = kKemraRenderingAPIMetal,
};

#ifdef __cplusplus
extern "C" {
#endif

// The interfaces the shell may try, in preference order, from the build's
// graphics back-end list (`graphicsAPIs`, the build settings' values: 16 Metal,
// 11 OpenGL ES 3, 8 OpenGL ES 2; other values are skipped). At most
// `maxCount` entries of the list are walked and written to `outList`; when
// none of them maps, the answer is OpenGL ES 2 alone. Answers the number of
// entries written (0 when there is no room).
int KemraMapRenderingAPIs(int maxCount, int* outList, const int* graphicsAPIs, int graphicsAPICount);
// The same over the loaded build settings' "m_GraphicsAPIs" (none loaded: no
// list, so OpenGL ES 2 alone): the shell's question at launch.
int KemraGetRenderingAPIs(int capacity, int* outList);

#ifdef __cplusplus
}
#endif
