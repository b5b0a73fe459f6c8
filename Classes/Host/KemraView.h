#pragma once

#include <memory>

#include "Classes/Display/KemraViewLayoutObserver.h"
#include "Platform/UIKit/UITouch.h"

class CAMetalLayer;
class EAGLDrawable;

// A view whose layer is of the kind the rendering API chosen at launch
// draws into: an OpenGL ES drawable for OpenGL ES 2 and 3, a Metal layer for
// Metal, none before InitializeForAPI or for anything else. A GL layer's
// presented picture is the view's picture (snapshots copy it) and, with a
// window, is shown in it.
// Thread safety: main thread only.
class KemraRenderingView : public UIView
{
public:
    enum LayerClass
    {
        kNoLayer = 0,
        kGLESLayer = 1,
        kMetalLayer = 2,
    };

    // Installs the layer class once at launch.
    static void InitializeForAPI(int api);
    static int GetRenderingAPI() { return s_RenderingAPI; }
    static LayerClass GetLayerClass() { return s_LayerClass; }

    void* GetLayer() const override;
    EAGLDrawable* GetGLESLayer() const { return m_GLESLayer.get(); }
    CAMetalLayer* GetMetalLayer() const { return m_MetalLayer.get(); }
    bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const override;

protected:
    // The layer is made with the view, of the class installed then.
    explicit KemraRenderingView(CGSize frame);
    ~KemraRenderingView() override;

private:
    static inline int s_RenderingAPI = 0;
    static inline LayerClass s_LayerClass = kNoLayer;
    std::unique_ptr<EAGLDrawable> m_GLESLayer;
    std::unique_ptr<CAMetalLayer> m_MetalLayer;
};

// The game view: forwards touches to the engine, reports its pixel size and
// orientation, and rebuilds the main display's surface when anything that
// shapes it changes (a layout of another size, a rotation, the engine's
// wanted size, samples, colour space or depth).
// Thread safety: main thread only.
class KemraView : public KemraRenderingView
{
public:
    // Scale 1.
    static KemraView* Create(CGSize frame) { return Create(frame, 1.0); }
    static KemraView* Create(CGSize frame, double scale);
    // The main screen's bounds at its pixel scale.
    static KemraView* CreateFromMainScreen();

    void TouchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

    // Marks the view when the bounds' size changed, reports the size, tells
    // the layout observers among the subviews.
    void LayoutSubviews() override;
    // The size in points: pixels (points times the content scale) and the
    // orientation go to the engine, which answers the content orientation.
    void OnUpdateSurfaceSize(CGSize size);

    void WillRotateToOrientation(int to, int from);
    // Rebuilds a marked view's surface and, with the game running, draws.
    void DidRotate();
    // Rebuilds when the view is marked or the main display's surface no
    // longer matches what the engine wants.
    void RecreateGLESSurfaceIfNeeded();
    // Once rendering is up: the main display's surface is rebuilt with what
    // the engine wants and becomes its back buffer; with the game running a
    // frame is drawn (not presented). Always clears the mark.
    void RecreateGLESSurface();

    int GetContentOrientation() const { return m_CurOrientation; }
    CGSize GetSurfaceSize() const { return m_SurfaceSize; }
    bool NeedsRecreate() const { return m_RecreateView; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }

protected:
    KemraView(CGSize frame, double scale);

private:
    CGSize m_SurfaceSize = {0, 0};
    int m_CurOrientation = 0;
    bool m_RecreateView = false;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
};
