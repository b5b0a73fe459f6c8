#pragma once

#include "Platform/UIKit/UITouch.h"

// The game's rendering and touch view, as far as the shell needs it before
// its views, surfaces and orientation handling exist: its frame, the touches
// it hands to the engine, and the surface and orientation steps the frame
// calls, which do nothing yet.
// Thread safety: main thread only.
class KemraView : public UIView
{
public:
    static KemraView* Create(double width, double height) { return new KemraView(CGSize{width, height}); }
    // Readies the view class for the rendering API's surfaces (their layer
    // kind comes with the surfaces).
    static void InitializeForAPI(int api) { s_RenderingAPI = api; }
    static int GetRenderingAPI() { return s_RenderingAPI; }

    void TouchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

    // The orientation of the view's content (3, landscape, on this host).
    int GetContentOrientation() const { return m_ContentOrientation; }
    void RecreateGLESSurfaceIfNeeded() {}
    void RecreateGLESSurface() {}

protected:
    explicit KemraView(CGSize frame) : UIView(frame) {}

private:
    static inline int s_RenderingAPI = 0;
    int m_ContentOrientation = 3;
};
