/*
 * Translates the build's graphics back-end values into the shell's interface numbers, keeping
 * their order and falling back to OpenGL ES 2.
 */
#include "Runtime/iOS/RenderingAPIs.h"

static int RenderingAPIFromGraphicsAPI(int graphicsAPI)
{
    switch (graphicsAPI)
    {
        case 16: return kKemraRenderingAPIMetal;
        case 11: return kKemraRenderingAPIOpenGLES3;
        case 8: return kKemraRenderingAPIOpenGLES2;
        default: return 0;
    }
}

extern "C" int KemraMapRenderingAPIs(int maxCount, int* outList, const int* graphicsAPIs, int graphicsAPICount)
{
    if (maxCount <= 0 || outList == nullptr)
        return 0;
    if (graphicsAPIs == nullptr || graphicsAPICount < 0)
        graphicsAPICount = 0;
    // The limit counts entries read, not entries written: with room for 2, the list {16, 5, 8}
    // gives Metal alone.
    const int walked = graphicsAPICount < maxCount ? graphicsAPICount : maxCount;
    int count = 0;
    for (int i = 0; i < walked; ++i)
    {
        if (int api = RenderingAPIFromGraphicsAPI(graphicsAPIs[i]))
            outList[count++] = api;
    }
    if (count == 0)
        outList[count++] = kKemraRenderingAPIOpenGLES2;
    return count;
}
