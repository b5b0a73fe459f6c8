#pragma once

#include <functional>

#include "Classes/Display/KemraViewLayoutObserver.h"
#include "Platform/UIKit/UITouch.h"

// A clear view over a movie that ends it: the first touch that ends on it
// runs its block. Touches that begin, move or are cancelled do nothing, and
// none reaches the views below. It follows the root view's bounds.
class CancelOnTouchView : public UIView, public KemraViewLayoutObserver
{
public:
    // The frame of the root view's bounds (empty without a root view).
    static CancelOnTouchView* initWithOnTouchBlock(std::function<void()> onTouch);

    void TouchesBegan(const UITouchSet&, const UIEvent&) override {}
    void TouchesMoved(const UITouchSet&, const UIEvent&) override {}
    void TouchesEnded(const UITouchSet&, const UIEvent&) override;
    void TouchesCancelled(const UITouchSet&, const UIEvent&) override {}
    void OnKemraUpdateViewLayout() override;

private:
    explicit CancelOnTouchView(CGSize bounds) : UIView(bounds) {}
    std::function<void()> m_OnTouch;
};
