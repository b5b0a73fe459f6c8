/*
 * Keeps the nested clip rectangles and the GUI matrix of a pass, and derives from them the event's
 * local mouse position and the device's matrices. BeginPass stores the absolute mouse position and
 * seeds the stack with a base entry. An accepted Push, Pop or SetMatrix ends in Apply, which
 * recomputes the local values from the stored absolute ones and, on repaint, loads the projection
 * and the clip-texture matrix. EndPass takes an entry off and gives the event its absolute
 * position back.
 */
#include "Runtime/IMGUI/GUIClipStack.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/Player/Managers/GUIEventManager.h"

namespace
{
// One rectangle for all clip stacks: the last one given to SetGUIClipRect.
Rectf s_GUIClipRect;

bool IsTypeIgnoredOrUsed(int type)
{
    return type == GUIEvent::kIgnore || type == GUIEvent::kUsed;
}
}

Vector2f ProjectGUIPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) > 1e-7f)
        return Vector2f(x / w, y / w);
    return Vector2f(0.0f, 0.0f);
}

GUIClipStack::GUIClipStack() : m_Stack(kMemEditorGui)
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

GUIClipEntry GUIClipStack::BaseEntry()
{
    GUIClipEntry entry;
    // Physical origin and scroll offset cancel out: a child at x = 100 lands at 100 - 10000 +
    // 10000 = 100.
    entry.physicalRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    entry.screenRect = entry.physicalRect;
    entry.scrollOffset = Vector2f(10000.0f, 10000.0f);
    return entry;
}

void GUIClipStack::BeginPass(GUIEvent& event)
{
    // The absolute positions have to be saved before Apply, which overwrites the event's mouse
    // position with a clip-local one.
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    m_Stack.push_back(BaseEntry());
    Apply(event, m_Stack.back());
}

void GUIClipStack::EndPass(GUIEvent& event)
{
    if (!IsTypeIgnoredOrUsed(event.type))
    {
        if (m_Stack.size() == 0)
        {
            LogError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        if (m_Stack.size() > 1)
            LogError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (m_Stack.size() != 0)
        m_Stack.pop_back();
    // Undoes what Apply did to the event. BeginPass stored mouse minus delta, so the difference
    // gives back the original delta.
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

void GUIClipStack::Push(GUIEvent& event, const Rectf& screenRect, Vector2f& scrollOffset,
    const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Stack.size() == 0)
    {
        LogError("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry prev = m_Stack.back();
    // The caller's rectangle is relative to the enclosing content, so the parent's origin and
    // scroll move it into GUI space. With a parent at x = 100 and no scroll, a child at x = -20 of
    // width 100 spans 80 to 180.
    float x0 = screenRect.x + prev.physicalRect.x + prev.scrollOffset.x;
    float y0 = screenRect.y + prev.physicalRect.y + prev.scrollOffset.y;
    float x1 = x0 + screenRect.width;
    float y1 = y0 + screenRect.height;
    // A cut on the left moves the visible edge but not the content: in that example scrollOffset.x
    // drops by 20 and x0 becomes 100, so local x = 20 is the first visible column.
    if (x0 < prev.physicalRect.x)
    {
        scrollOffset.x += x0 - prev.physicalRect.x;
        x0 = prev.physicalRect.x;
    }
    if (y0 < prev.physicalRect.y)
    {
        scrollOffset.y += y0 - prev.physicalRect.y;
        y0 = prev.physicalRect.y;
    }
    x1 = std::min(x1, prev.physicalRect.GetXMax());
    y1 = std::min(y1, prev.physicalRect.GetYMax());
    if (x1 <= x0)
        x1 = x0;
    if (y1 <= y0)
        y1 = y0;
    const float width = x1 - x0;
    const float height = y1 - y0;

    GUIClipEntry entry;
    entry.screenRect = screenRect;
    if (!resetOffset)
    {
        entry.physicalRect = Rectf(x0, y0, width, height);
        entry.scrollOffset = scrollOffset;
        entry.globalScrollOffset = prev.globalScrollOffset + scrollOffset;
        entry.renderOffset = prev.renderOffset + renderOffset;
    }
    else
    {
        // A clip that ignores the matrix's scale and translation; the small
        // addend keeps a zero scale from dividing by zero.
        const float sx = m_Matrix.Get(0, 0) + 1e-6f;
        const float sy = m_Matrix.Get(1, 1) + 1e-6f;
        const float tx = m_Matrix.Get(0, 3) / sx;
        const float ty = m_Matrix.Get(1, 3) / sy;
        // Shrinks the rectangle about its own centre: x0 = 10, width 100 and a scale of 2 give
        // about px = 35 and width 50, still centred on 60. The scroll offset adjusted by the cuts
        // above is replaced by the matrix translation over the scale.
        const float px = x0 + width * (1.0f - 1.0f / sx) / 2.0f;
        const float py = y0 + height * (1.0f - 1.0f / sy) / 2.0f;
        entry.physicalRect = Rectf(px, py, width / sx, height / sy);
        scrollOffset = Vector2f(tx, ty);
        entry.scrollOffset = scrollOffset;
        entry.globalScrollOffset = scrollOffset + prev.globalScrollOffset;
        entry.renderOffset = Vector2f(px + tx + renderOffset.x, py + ty + renderOffset.y);
    }
    m_Stack.push_back(entry);
    Apply(event, m_Stack.back());
}

void GUIClipStack::Pop(GUIEvent& event)
{
    // The base entry belongs to BeginPass and EndPass, so a surplus Pop is refused while one entry
    // is left.
    if (m_Stack.size() < 2)
    {
        LogError("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event, m_Stack.back());
}

void GUIClipStack::Apply(GUIEvent& event, const GUIClipEntry& entry)
{
    if (m_Stack.size() != 0)
    {
        // Starting from the stored absolute positions makes a repeated Apply give the same result.
        // The delta is a difference of two clipped points, so the clip's offset cancels out and
        // the inverse matrix's scale remains: at scale 2 a move of 10 becomes 5.
        event.mousePosition = Clip(m_AbsoluteMousePosition);
        const Vector2f guiMouse = ProjectGUIPoint(m_InverseMatrix, m_AbsoluteMousePosition);
        m_MouseInsideTopClip = m_Stack.back().physicalRect.Contains(guiMouse.x, guiMouse.y);
        // A scroll-wheel event's delta is the scroll amount, not a movement.
        if (event.type != GUIEvent::kScrollWheel)
            event.delta = event.mousePosition - Clip(m_AbsoluteLastMousePosition);
    }
    m_VisibleRect = Rectf(-entry.scrollOffset.x, -entry.scrollOffset.y, entry.physicalRect.width,
        entry.physicalRect.height);
    if (event.type != GUIEvent::kRepaint)
        return;

    GfxDevice& device = GetGfxDevice();
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        targetWidth = (float)target->GetWidth();
        targetHeight = (float)target->GetHeight();
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = (float)screen->GetWidth();
        targetHeight = (float)screen->GetHeight();
    }
    else
    {
        // A device without a screen (off-screen tools and tests): the
        // viewport it draws into is the target.
        const RectInt viewport = device.GetViewport();
        targetWidth = (float)(viewport.x + viewport.width);
        targetHeight = (float)(viewport.y + viewport.height);
    }
    device.SetViewport(RectInt(0, 0, (int)targetWidth, (int)targetHeight));
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;
    const float sX = std::max(0.0f, entry.physicalRect.width) / targetWidth;
    const float sY = std::max(0.0f, entry.physicalRect.height) / targetHeight;
    // Example with an identity matrix, no render or scroll offset and one pixel per point: a clip
    // at x = 100 of width 200 on a target 800 wide gives sX = 0.25, and c takes local x to 0.25 *
    // (x + 100). The range from left = 0 to right = 200 then puts local 0 at 25 / 200 of the
    // target, which is pixel 100.
    const Vector2f p = ProjectGUIPoint(m_Matrix,
        Vector2f(entry.physicalRect.x - entry.renderOffset.x, entry.physicalRect.y - entry.renderOffset.y));
    Matrix4x4f t;
    t.SetTRS(Vector3f(p.x * sX, p.y * sY, 0.0f), Quaternionf::identity(), Vector3f(sX, sY, 1.0f));
    const Matrix4x4f c = t * m_Matrix;
    const Vector2f q = ProjectGUIPoint(m_Matrix, Vector2f(-entry.scrollOffset.x, -entry.scrollOffset.y));
    const float pixelsPerPoint = GetCurrentDisplayState().pixelsPerPoint;
    const float left = q.x * sX;
    const float top = q.y * sY;
    // Dividing by the pixels per point narrows the range and so enlarges the drawing: at 2, the
    // same clip's right is 100 and local 0 lands on pixel 200.
    const float right = left + entry.physicalRect.width / pixelsPerPoint;
    const float bottom = top + entry.physicalRect.height / pixelsPerPoint;
    LoadGUIPixelMatrix(left, right, bottom, top, c);
    SetGUIClipRect(m_VisibleRect);
}

Vector2f GUIClipStack::Unclip(const Vector2f& point) const
{
    if (m_Stack.size() == 0)
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = GetTop();
    // The matrix is applied first, then the top clip's origin and scroll are added. Under an
    // identity matrix this undoes Clip.
    return ProjectGUIPoint(m_Matrix, point) + top.scrollOffset + Vector2f(top.physicalRect.x, top.physicalRect.y);
}

Vector2f GUIClipStack::Clip(const Vector2f& point) const
{
    if (m_Stack.size() == 0)
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = GetTop();
    return ProjectGUIPoint(m_InverseMatrix, point) - top.scrollOffset -
        Vector2f(top.physicalRect.x, top.physicalRect.y);
}

void GUIClipStack::SetMatrix(GUIEvent& event, const Matrix4x4f& matrix)
{
    // Inverted into a local first, so that a refused matrix leaves the old matrix and its inverse
    // in place as a pair.
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertFull(matrix, inverse))
    {
        LogError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                 "by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (m_Stack.size() != 0)
        Apply(event, m_Stack.back());
}

Matrix4x4f ComputeGUIClipMatrix(const Rectf& rect)
{
    Matrix4x4f m;
    m.SetIdentity();
    // One axis: the rectangle's side onto the clip texture's inner 7/8. An
    // empty side has no inside: every point goes to the transparent border
    // (-1 clamps to texel 0) instead of an infinite scale.
    auto mapAxis = [&m](int axis, float origin, float size) {
        // For origin 10 and size 70 the scale is 0.0125 and the offset -0.0625, so 10 maps to
        // 0.0625 and 80 to 0.9375.
        const float scale = size > 0.0f ? 0.875f / size : 0.0f;
        m.Get(axis, axis) = scale;
        m.Get(axis, 3) = size > 0.0f ? 0.0625f - origin * scale : -1.0f;
    };
    mapAxis(0, rect.x, rect.width);
    mapAxis(1, rect.y, rect.height);
    m.Get(2, 0) = 0.0f;
    m.Get(2, 1) = 0.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    s_GUIClipRect = rect;
    GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClip) = ComputeGUIClipMatrix(rect);
}

const Rectf& GetGUIClipRect()
{
    return s_GUIClipRect;
}

void LoadGUIPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    // Apply passes the larger y as bottom, so y grows downwards. `matrix` stands on the right and
    // therefore acts on a vertex before the projection.
    projection.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    projection = projection * matrix;
    // The result depends on whether a render texture is active, so it holds for the present
    // target.
    device.CalculateDeviceProjectionMatrix(projection, true, RenderTexture::GetActive() != nullptr);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::Identity());
    // GUI meshes are in GUI space: nothing of the last camera's object stays.
    device.SetWorldMatrix(Matrix4x4f::Identity());
}
