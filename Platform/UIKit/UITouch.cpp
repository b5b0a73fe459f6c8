/*
 * Implements a fixed-capacity set of retained touches, 2D affine arithmetic and the view tree. A
 * parent holds one reference on each subview while the subview points back without one, so adding,
 * removing and destroying keep the list, the back pointer and the reference in step. Size changes
 * go through SetBoundsSize, which triggers layout. Drawing order is the list's order, with the
 * front at its end.
 */
#include "Platform/UIKit/UITouch.h"

#include <cmath>

bool UITouchSet::Add(UITouch* touch)
{
    // Null also counts as success, so false means only that the set is full.
    if (touch == nullptr || Contains(touch))
        return true;
    if (m_Count == kCapacity)
        return false;
    touch->Retain();
    m_Touches[m_Count++] = touch;
    return true;
}

void UITouchSet::Remove(UITouch* touch)
{
    for (size_t i = 0; i < m_Count; ++i)
    {
        if (m_Touches[i] != touch)
            continue;
        // Shifting down keeps the order of adding: removing B from A, B, C leaves A, C.
        for (size_t j = i + 1; j < m_Count; ++j)
            m_Touches[j - 1] = m_Touches[j];
        --m_Count;
        touch->Release();
        return;
    }
}

bool UITouchSet::Contains(const UITouch* touch) const
{
    for (size_t i = 0; i < m_Count; ++i)
    {
        if (m_Touches[i] == touch)
            return true;
    }
    return false;
}

void UITouchSet::Clear()
{
    for (size_t i = 0; i < m_Count; ++i)
        m_Touches[i]->Release();
    m_Count = 0;
}

CGAffineTransform CGAffineTransformMakeRotation(double angle)
{
    CGAffineTransform transform;
    transform.a = std::cos(angle);
    transform.b = std::sin(angle);
    transform.c = -transform.b;
    transform.d = transform.a;
    return transform;
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    // t1 first, then t2.
    CGAffineTransform result;
    result.a = t1.a * t2.a + t1.b * t2.c;
    result.b = t1.a * t2.b + t1.b * t2.d;
    result.c = t1.c * t2.a + t1.d * t2.c;
    result.d = t1.c * t2.b + t1.d * t2.d;
    // The first translation is itself turned by t2: a move by (10, 0) followed by a quarter turn
    // gives tx 0 and ty 10.
    result.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    result.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return result;
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    const double determinant = t.a * t.d - t.b * t.c;
    // A transform that flattens the plane has no inverse and comes back unchanged.
    if (determinant == 0.0)
        return t;
    CGAffineTransform result;
    result.a = t.d / determinant;
    result.b = -t.b / determinant;
    result.c = -t.c / determinant;
    result.d = t.a / determinant;
    // Scale 2 with tx 10 gives (0 - 2 * 10) / 4 = -5, and 10 * 0.5 - 5 leads back to 0.
    result.tx = (t.c * t.ty - t.d * t.tx) / determinant;
    result.ty = (t.b * t.tx - t.a * t.ty) / determinant;
    return result;
}

UIView::~UIView()
{
    for (UIView* view : m_Subviews)
    {
        // The subview may outlive its parent through another reference, so it must not keep
        // pointing here.
        view->m_Superview = nullptr;
        view->Release();
    }
}

void UIView::SetBackgroundColor(double red, double green, double blue, double alpha)
{
    m_BackgroundColor[0] = red;
    m_BackgroundColor[1] = green;
    m_BackgroundColor[2] = blue;
    m_BackgroundColor[3] = alpha;
}

void UIView::SetFrame(const CGRect& frame)
{
    m_Origin = frame.origin;
    SetBoundsSize(frame.size);
}

void UIView::SetBoundsSize(CGSize size)
{
    const bool changed = size.width != m_Bounds.width || size.height != m_Bounds.height;
    // Stored before the layout call, so an override of LayoutSubviews reads the new size.
    m_Bounds = size;
    if (changed)
        LayoutSubviews();
}

bool UIView::GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const
{
    if (m_Picture.empty())
        return false;
    *rgba = &m_Picture;
    *width = m_PictureWidth;
    *height = m_PictureHeight;
    return true;
}

void UIView::SetPicture(std::vector<uint8_t> rgba, int width, int height)
{
    m_Picture = std::move(rgba);
    m_PictureWidth = width;
    m_PictureHeight = height;
}

void UIView::AddSubview(UIView* view)
{
    if (view == nullptr || view == this)
        return;
    // Taken before detaching, as the old parent's reference may be the last. A view already in
    // this list simply moves to the front.
    view->Retain();
    view->RemoveFromSuperview();
    m_Subviews.push_back(view);
    view->m_Superview = this;
}

void UIView::RemoveFromSuperview()
{
    UIView* parent = m_Superview;
    if (parent == nullptr)
        return;
    m_Superview = nullptr;
    for (auto it = parent->m_Subviews.begin(); it != parent->m_Subviews.end(); ++it)
    {
        if (*it == this)
        {
            parent->m_Subviews.erase(it);
            // This may destroy the view, so no member is touched afterwards.
            Release();
            return;
        }
    }
}

void UIView::BringSubviewToFront(UIView* view)
{
    for (auto it = m_Subviews.begin(); it != m_Subviews.end(); ++it)
    {
        if (*it == view)
        {
            m_Subviews.erase(it);
            m_Subviews.push_back(view);
            return;
        }
    }
}

UIView* UIView::HitTest()
{
    // Only sizes are compared, not positions: in a 100 by 100 view, a 100 by 50 subview is passed
    // over together with its own subviews.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        const CGSize size = (*it)->GetBoundsSize();
        if (size.width >= m_Bounds.width && size.height >= m_Bounds.height)
            return (*it)->HitTest();
    }
    return this;
}
