/*
 * Builds the clear cover, passes a finished touch to the stored block, and on a layout update
 * stretches itself and its direct subviews to the root view's current bounds.
 */
#include "Classes/Media/CancelOnTouchView.h"

#include "Classes/Media/MediaHostHooks.h"

CancelOnTouchView* CancelOnTouchView::initWithOnTouchBlock(std::function<void()> onTouch)
{
    const CGRect bounds = MediaRootBounds();
    CancelOnTouchView* view = new CancelOnTouchView(bounds.size);
    view->SetFrame(bounds);
    view->SetBackgroundColor(0, 0, 0, 0);
    view->m_OnTouch = std::move(onTouch);
    return view;
}

void CancelOnTouchView::TouchesEnded(const UITouchSet&, const UIEvent&)
{
    // A copy: the block may release this view.
    const std::function<void()> onTouch = m_OnTouch;
    if (onTouch)
        onTouch();
}

void CancelOnTouchView::OnKemraUpdateViewLayout()
{
    const CGRect bounds = MediaRootBounds();
    SetFrame(bounds);
    // The movie's view is such a subview, so it is resized together with the cover.
    for (UIView* subview : GetSubviews())
        subview->SetFrame(bounds);
}
