#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/UITouch.h"

// A picture read from a PNG file: RGBA8 rows, bottom row first (as views
// keep their pictures), and its size in pixels. The asset catalogue of this
// host is the main bundle's "Assets" folder, one "<name>.png" an image.
// Thread safety: main thread only.
class UIImage : public UIObject
{
public:
    // The catalogue's image of that name, or null when there is none.
    static UIImage* ImageNamed(const std::string& name);
    // The PNG file at `path`, or null when it is missing or not a PNG.
    static UIImage* ImageWithContentsOfFile(const std::string& path);

    const std::vector<uint8_t>& GetPixels() const { return m_Pixels; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    UIImage() = default;

    std::vector<uint8_t> m_Pixels;
    int m_Width = 0;
    int m_Height = 0;
};

// A view that shows an image (retained while set) over its whole frame.
// Thread safety: main thread only.
class UIImageView : public UIView
{
public:
    // A view of the image's size in points (0 x 0 without one).
    static UIImageView* Create(UIImage* image);

    UIImage* GetImage() const { return m_Image; }
    void SetImage(UIImage* image);

protected:
    explicit UIImageView(CGSize bounds) : UIView(bounds) {}
    ~UIImageView() override;

private:
    UIImage* m_Image = nullptr;
};

// The main bundle's nibs: "<bundle>/<name>.nib.json", each one view, a flat
// colour as RGBA numbers 0-255 (Data/README.md):
//     {"view": {"width": 320, "height": 480, "color": [12, 34, 56, 255]}}
// Thread safety: main thread only.
namespace UINib
{
bool Exists(const std::string& name);
// The nib's top-level objects (each owned by the caller, one reference), or
// none when the nib is missing or malformed (logged).
std::vector<UIView*> LoadNibNamed(const std::string& name);
}

// Writes the window's picture as a PNG of its size in pixels (points times
// the main screen's scale): black, then every shown view with a picture,
// back to front, each stretched over its frame. False when the file cannot
// be written.
bool UIWindowWriteSnapshot(const UIView& window, const std::string& path);
