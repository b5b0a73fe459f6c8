#include "Classes/Host/KemraView.h"

#include "Runtime/iOS/IOSInput.h"

void KemraView::TouchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesBegin(&touches, &event);
}

void KemraView::TouchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesMoved(&touches, &event);
}

void KemraView::TouchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesEnded(&touches, &event);
}

void KemraView::TouchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    KemraSendTouchesCancelled(&touches, &event);
}
