#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/dynamic_array.h"

struct GUIEvent;

// One nested clip of an OnGUI pass.
struct GUIClipEntry
{
    // The visible part in GUI space, already cut at the enclosing clip.
    Rectf physicalRect;
    // The rectangle as the caller passed it, relative to the enclosing clip.
    Rectf screenRect;
    // The content's offset inside the clip; negative where the clip was cut
    // at its left or top edge.
    Vector2f scrollOffset = Vector2f(0.0f, 0.0f);
    Vector2f globalScrollOffset = Vector2f(0.0f, 0.0f);
    Vector2f renderOffset = Vector2f(0.0f, 0.0f);
};

// The stack of clip rectangles groups, scroll views and windows push while
// an OnGUI pass runs, and the GUI matrix. It turns the event's absolute mouse
// position into the innermost clip's coordinates and, on repaint, programs
// the device so that drawing lands in place and is cut at the clip by the
// GUI clip texture. Misuse is logged and survives.
//
// Thread safety: main thread only.
class GUIClipStack
{
public:
    GUIClipStack();

    void BeginPass(GUIEvent& event);
    void EndPass(GUIEvent& event);
    // `scrollOffset` comes back adjusted for a cut at the left or top.
    void Push(GUIEvent& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset,
        bool resetOffset);
    void Pop(GUIEvent& event);
    void Apply(GUIEvent& event, const GUIClipEntry& entry);
    Vector2f Unclip(const Vector2f& point) const;
    Vector2f Clip(const Vector2f& point) const;
    void SetMatrix(GUIEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    void Clear() { m_Stack.clear(); }

    size_t GetCount() const { return m_Stack.size(); }
    const GUIClipEntry& GetTop() const { return m_Stack[m_Stack.size() - 1]; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInsideTopClip() const { return m_MouseInsideTopClip; }

    // The base entry every pass starts from: local equals screen coordinates.
    static GUIClipEntry BaseEntry();

private:
    dynamic_array<GUIClipEntry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition = Vector2f(0.0f, 0.0f);
    Vector2f m_AbsoluteLastMousePosition = Vector2f(0.0f, 0.0f);
    Rectf m_VisibleRect;
    bool m_MouseInsideTopClip = false;
};

// (p.x, p.y, 0, 1) times `matrix`, divided by w; (0, 0) for a w of nearly zero.
Vector2f ProjectGUIPoint(const Matrix4x4f& matrix, const Vector2f& point);

// The device's GUI clip-texture matrix for `rect`: a point inside maps into
// [0.0625, 0.9375] of the clip texture. An empty width (height) maps every
// point onto the transparent border column (row) instead of dividing by zero.
Matrix4x4f ComputeGUIClipMatrix(const Rectf& rect);
// Remembers `rect` as the current GUI clip rectangle and writes its matrix to
// the device.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
// The device projection for the rectangle (left, right, bottom, top) times
// `matrix`, in the device's conventions; an identity view.
void LoadGUIPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix);
