// GUI.DrawTexture: the screen and source rectangles of a texture drawn in
// one of three scale modes, computed here and handed to the engine's texture
// drawing in one record. Repaint only.
#include <cstring>

#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/rendering/Graphics.h"
#include "ScriptAPI/rendering/Textures.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// The values arrive from callers as plain int32_t, so Place has to cope with numbers outside these
// three.
enum ScaleMode : int32_t
{
    kStretchToFill = 0,
    kScaleAndCrop = 1,
    kScaleToFit = 2,
};

// The screen and source rectangles of one mode; false for an unknown mode.
bool Place(int32_t scaleMode, Rect position, float imageAspect, InternalDrawTextureArguments& record)
{
    // Needs a positive height and width, which DrawTextureAspect has checked before calling. The
    // larger aspect is the wider shape, and the two scaling modes branch on that comparison.
    const float destAspect = position.width / position.height;
    const Rect whole{0.0f, 0.0f, 1.0f, 1.0f};
    // The shrink factor s is the smaller aspect divided by the larger, so it stays at or below 1
    // for positive aspects.
    switch (scaleMode)
    {
        case kStretchToFill:
            record.screenRect = position;
            record.sourceRect = whole;
            return true;
        case kScaleAndCrop:
            record.screenRect = position;
            if (destAspect <= imageAspect)
            {
                // The image is wider than the target, so its sides are cut. A 100x100 target and
                // an image aspect of 2 give s = 0.5 and the source {0.25, 0, 0.5, 1}, the middle
                // half.
                const float s = destAspect / imageAspect;
                record.sourceRect = Rect{0.5f - s * 0.5f, 0.0f, s, 1.0f};
            }
            else
            {
                // The image is taller than the target, so top and bottom are cut. A 200x100 target
                // and an image aspect of 1 give the source {0, 0.25, 1, 0.5}.
                const float s = imageAspect / destAspect;
                record.sourceRect = Rect{0.0f, (1.0f - s) * 0.5f, 1.0f, s};
            }
            return true;
        case kScaleToFit:
            record.sourceRect = whole;
            if (destAspect <= imageAspect)
            {
                // The full width is kept and the height shrinks, centred. At origin 0 a 100x100
                // target and an image aspect of 2 give y = 25 and height 50.
                const float s = destAspect / imageAspect;
                record.screenRect = Rect{position.get_xMin(), position.get_yMin() + (1.0f - s) * position.height / 2.0f,
                    position.width, s * position.height};
            }
            else
            {
                // The full height is kept and the width shrinks. At origin 0 a 200x100 target and
                // an image aspect of 1 give x = 50 and width 100.
                const float s = imageAspect / destAspect;
                record.screenRect = Rect{position.get_xMin() + (1.0f - s) * position.width / 2.0f, position.get_yMin(),
                    s * position.width, position.height};
            }
            return true;
        default:
            return false;
    }
}
}

// The aspect of 0 passed on by the short forms tells DrawTextureAspect to take it from the image.
void GUI::DrawTexture(Rect position, Texture* image)
{
    DrawTextureAspect(position, image, kStretchToFill, true, 0.0f);
}

void GUI::DrawTextureScaled(Rect position, Texture* image, int32_t scaleMode)
{
    DrawTextureAspect(position, image, scaleMode, true, 0.0f);
}

void GUI::DrawTextureBlended(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend)
{
    DrawTextureAspect(position, image, scaleMode, alphaBlend, 0.0f);
}

void GUI::DrawTextureAspect(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect)
{
    GUIUtility::RequireGUIPass();
    Event* current = Event::get_current();
    if (current == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    if (current->get_type() != static_cast<int32_t>(EventType::Repaint))
        return;
    // An empty or inverted rectangle has no aspect: its modes would hand the
    // engine NaN rectangles.
    if (!(position.width > 0.0f) || !(position.height > 0.0f))
        return;
    // Tested after the event and size checks, so a missing image is reported on repaint only, and
    // not for an empty rectangle.
    if (!KemraEngine::Object::op_Implicit(image))
    {
        Debug::LogWarningMessage(StringNew("null texture passed to GUI.DrawTexture"));
        return;
    }
    // Both sides are converted before dividing to keep the fraction: 300x200 gives 1.5, not 1.
    if (imageAspect == 0.0f)
        imageAspect = static_cast<float>(image->Width()) / static_cast<float>(image->Height());
    InternalDrawTextureArguments record;
    // Fields that are not assigned below reach the engine as zero.
    std::memset(&record, 0, sizeof(record));
    record.texture = image;
    record.mat = alphaBlend ? get_blendMaterial() : get_blitMaterial();
    record.color = Color32::op_Implicit(get_color());
    // An unknown mode draws nothing and raises nothing.
    if (!Place(scaleMode, position, imageAspect, record))
        return;
    Graphics::DrawTexture(&record);
}
}
