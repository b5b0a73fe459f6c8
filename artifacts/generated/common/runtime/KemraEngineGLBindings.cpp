#include "artifacts/generated/common/runtime/KemraEngineGLBindings.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderKeywords.h"

void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ColorRGBAf* backgroundColor, float depth)
{
    uint32_t flags = 0;
    if (clearColor)
        flags |= kGfxClearColor;
    if (clearDepth)
        flags |= kGfxClearDepthStencil;
    GraphicsHelper::Clear(flags, *backgroundColor, depth, 0, GetShaderPassContext());
}
