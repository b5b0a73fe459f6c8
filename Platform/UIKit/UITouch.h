#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/UIKit/UIObject.h"

struct CGPoint
{
    double x;
    double y;
};

struct CGSize
{
    double width;
    double height;
};

struct CGRect
{
    CGPoint origin;
    CGSize size;
};

class UITouchSet;
struct UIEvent;

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct CGAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
CGAffineTransform CGAffineTransformMakeRotation(double angle);
CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& first, const CGAffineTransform& second);
CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& transform);

// A view: its bounds (points, origin at the top left) and its trait
// collection's force-touch capability (2: available).
class UIView : public UIObject
{
public:
    static UIView* Create(double width, double height) { return new UIView(CGSize{width, height}); }
    CGSize GetBoundsSize() const { return m_Bounds; }
    // A change of size lays the view out (LayoutSubviews).
    void SetBoundsSize(CGSize size);
    double GetContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(double scale) { m_ContentScale = scale; }
    const CGAffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const CGAffineTransform& transform) { m_Transform = transform; }
    // The layer the view draws into, of the kind its class names (a GL
    // drawable or a Metal layer); null for a plain view. Owned by the view.
    virtual void* GetLayer() const { return nullptr; }
    // The view's picture: RGBA8 rows, bottom row first, as GL reads them. A
    // rendering view's is the one its layer presented last; a plain view's
    // the one it was given (a snapshot's). False without one.
    virtual bool GetPicture(const std::vector<uint8_t>** rgba, int* width, int* height) const;
    void SetPicture(std::vector<uint8_t> rgba, int width, int height);
    // Subviews are retained while added; a view has at most one superview.
    void AddSubview(UIView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(UIView* view);
    const std::vector<UIView*>& GetSubviews() const { return m_Subviews; }
    UIView* GetSuperview() const { return m_Superview; }
    virtual void LayoutSubviews() {}
    // The view a touch on this one reaches: the frontmost subview that covers
    // at least this view's bounds (itself hit-tested), else this view.
    UIView* HitTest();
    void SetAutoresizingFlexible(bool flexible) { m_FlexibleSize = flexible; }
    bool IsAutoresizingFlexible() const { return m_FlexibleSize; }
    // Whether view changes animate (the window system's switch; on).
    static bool AreAnimationsEnabled() { return s_AnimationsEnabled; }
    static void SetAnimationsEnabled(bool enabled) { s_AnimationsEnabled = enabled; }
    int GetForceTouchCapability() const { return m_ForceTouchCapability; }
    void SetForceTouchCapability(int capability) { m_ForceTouchCapability = capability; }
    // The centre of the view's frame in its superview's points; only kept
    // (nothing is laid out by it on this host).
    CGPoint GetCenter() const { return m_Center; }
    void SetCenter(CGPoint center) { m_Center = center; }
    // The frame in the superview's points: its origin and the bounds' size.
    CGRect GetFrame() const { return CGRect{m_Origin, m_Bounds}; }
    void SetFrame(const CGRect& frame);
    // A rectangle of `from`'s points in this view's: every view of this host
    // shares the screen's origin, so it is the same rectangle.
    CGRect ConvertRect(const CGRect& rect, const UIView* /*from*/) const { return rect; }
    // Red, green, blue and alpha, 0 to 1; white until set.
    void SetBackgroundColor(double red, double green, double blue, double alpha);
    const double* GetBackgroundColor() const { return m_BackgroundColor; }
    bool IsHidden() const { return m_ViewHidden; }
    void SetHidden(bool hidden) { m_ViewHidden = hidden; }

    // The window system's touch delivery: the touches that changed, and the
    // event with every touch it knows. A plain view ignores them.
    virtual void TouchesBegan(const UITouchSet&, const UIEvent&) {}
    virtual void TouchesMoved(const UITouchSet&, const UIEvent&) {}
    virtual void TouchesEnded(const UITouchSet&, const UIEvent&) {}
    virtual void TouchesCancelled(const UITouchSet&, const UIEvent&) {}

protected:
    explicit UIView(CGSize bounds) : m_Bounds(bounds) {}
    ~UIView() override;

private:
    static inline bool s_AnimationsEnabled = true;
    CGSize m_Bounds;
    CGPoint m_Center{0.0, 0.0};
    CGPoint m_Origin{0.0, 0.0};
    bool m_ViewHidden = false;
    double m_BackgroundColor[4] = {1.0, 1.0, 1.0, 1.0};
    int m_ForceTouchCapability = 1;
    double m_ContentScale = 1.0;
    CGAffineTransform m_Transform;
    std::vector<UIView*> m_Subviews;
    UIView* m_Superview = nullptr;
    bool m_FlexibleSize = false;
    std::vector<uint8_t> m_Picture;
    int m_PictureWidth = 0;
    int m_PictureHeight = 0;
};

// One finger (or stylus) on the screen, with every property the engine's
// touch processor reads. Locations are kept in the touch's own view; every
// view of this host shares the screen's origin and scale, so a location in
// another view is the same point.
class UITouch : public UIObject
{
public:
    enum Phase
    {
        kBegan = 0,
        kMoved = 1,
        kStationary = 2,
        kEnded = 3,
        kCancelled = 4,
    };
    enum Type
    {
        kDirect = 0,
        kIndirect = 1,
        kStylus = 2,
    };

    // The touch retains its view.
    static UITouch* Create(UIView* view) { return new UITouch(view); }

    UIView* GetView() const { return m_View; }
    int phase = kBegan;
    int tapCount = 1;
    double timestamp = 0.0;
    int type = kDirect;
    double force = 0.0;
    double maximumPossibleForce = 0.0;
    double majorRadius = 0.0;
    double majorRadiusTolerance = 0.0;
    double altitudeAngle = 0.0;
    double azimuthAngle = 0.0;
    CGPoint location = {0.0, 0.0};
    CGPoint previousLocation = {0.0, 0.0};

    CGPoint LocationInView(const UIView*) const { return location; }
    CGPoint PreviousLocationInView(const UIView*) const { return previousLocation; }
    CGPoint PreciseLocationInView(const UIView*) const { return location; }
    CGPoint PrecisePreviousLocationInView(const UIView*) const { return previousLocation; }
    double AzimuthAngleInView(const UIView*) const { return azimuthAngle; }
    // Moves the touch, keeping the old location as the previous one.
    void MoveTo(CGPoint point)
    {
        previousLocation = location;
        location = point;
    }

private:
    explicit UITouch(UIView* view) : m_View(view)
    {
        if (m_View != nullptr)
            m_View->Retain();
    }
    ~UITouch() override
    {
        if (m_View != nullptr)
            m_View->Release();
    }
    UIView* m_View;
};

// A set of touches in the order added, each retained; no allocation up to
// kCapacity touches.
class UITouchSet
{
public:
    static constexpr size_t kCapacity = 256;
    UITouchSet() = default;
    ~UITouchSet() { Clear(); }
    UITouchSet(const UITouchSet&) = delete;
    UITouchSet& operator=(const UITouchSet&) = delete;

    // False when full; a touch already in the set is not added again.
    bool Add(UITouch* touch);
    void Remove(UITouch* touch);
    bool Contains(const UITouch* touch) const;
    void Clear();
    size_t Count() const { return m_Count; }
    UITouch* At(size_t index) const { return m_Touches[index]; }

private:
    UITouch* m_Touches[kCapacity] = {};
    size_t m_Count = 0;
};

// A touch event: the touches that changed and the set of all touches the
// window system knows at that moment.
struct UIEvent
{
    UITouchSet allTouches;
};
