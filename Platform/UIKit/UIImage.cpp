/*
 * Turns PNG files and JSON view descriptions from the main bundle into images and views, and draws
 * a tree of views back into a PNG file. Pixel buffers keep the bottom row first, so reading and
 * writing hand libpng a negative stride and drawing flips its row index. A snapshot makes a black
 * canvas, walks the tree from the window down and blends each visible picture onto it. A malformed
 * input file gives null or an empty list, not an exception.
 */
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include <png.h>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
std::string BundleFile(const std::string& name)
{
    return NSBundle::GetMainBundlePath() + "/" + name;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Rows bottom first: libpng's simplified interface stores a negative stride
// from the end of the buffer upwards.
bool ReadPNG(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    // The size macro reads image.format, so the format has to be set first: at four bytes a pixel
    // a 10 x 5 picture needs 200 bytes.
    pixels.resize(PNG_IMAGE_SIZE(image));
    const png_int_32 stride = png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -stride, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

bool WritePNG(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -png_int_32(width * 3), nullptr) != 0;
}

// The window's picture being made: RGB rows, bottom row first.
struct Canvas
{
    int width;
    int height;
    double scale;
    std::vector<uint8_t> rgb;
};

// Lays `picture` (RGBA, bottom first) over the canvas rectangle of `frame`
// (points, top-left origin), nearest pixel, blended by its alpha.
void DrawPicture(Canvas& canvas, const CGRect& frame, const std::vector<uint8_t>& picture, int width, int height)
{
    // Both edges are rounded, not origin and size, so that frames which touch in points meet in
    // pixels without a gap. At scale 2 a frame at 10.3, 20 wide, covers pixels 21 to 60. Clamping
    // to the canvas keeps the writes below inside its buffer.
    const int left = std::max(0, int(frame.origin.x * canvas.scale + 0.5));
    const int top = std::max(0, int(frame.origin.y * canvas.scale + 0.5));
    const int right = std::min(canvas.width, int((frame.origin.x + frame.size.width) * canvas.scale + 0.5));
    const int bottom = std::min(canvas.height, int((frame.origin.y + frame.size.height) * canvas.scale + 0.5));
    const double spanX = frame.size.width * canvas.scale;
    const double spanY = frame.size.height * canvas.scale;
    if (width <= 0 || height <= 0 || spanX <= 0.0 || spanY <= 0.0)
        return;
    const double originX = frame.origin.x * canvas.scale;
    const double originY = frame.origin.y * canvas.scale;
    for (int y = top; y < bottom; ++y)
    {
        // Samples at the pixel's centre. The clamp is needed when the far edge was rounded
        // outwards: a span of 2.5 from 0 covers rows 0 to 2, and row 2 gives 2.5 * height / 2.5 =
        // height, one past the last row.
        const int sourceTop = std::min(height - 1, int((y + 0.5 - originY) * height / spanY));
        const uint8_t* sourceRow = picture.data() + size_t(height - 1 - sourceTop) * size_t(width) * 4;
        uint8_t* row = canvas.rgb.data() + size_t(canvas.height - 1 - y) * size_t(canvas.width) * 3;
        for (int x = left; x < right; ++x)
        {
            const int sourceX = std::min(width - 1, int((x + 0.5 - originX) * width / spanX));
            const uint8_t* source = sourceRow + size_t(sourceX) * 4;
            uint8_t* target = row + size_t(x) * 3;
            const unsigned alpha = source[3];
            // Straight alpha, rounded: 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255
            // = 150. Alpha 0 keeps the target and 255 replaces it.
            for (int c = 0; c < 3; ++c)
                target[c] = uint8_t((source[c] * alpha + target[c] * (255 - alpha) + 127) / 255);
        }
    }
}

// `origin` is the view's corner in window points, summed on the way down: a subview at (5, 5) in a
// view at (10, 20) is drawn at (15, 25). Subviews come after their parent and so cover it. A
// hidden view hides its whole subtree, and subviews are not clipped to their parent.
void DrawView(Canvas& canvas, const UIView& view, CGPoint origin)
{
    if (view.IsHidden())
        return;
    const CGRect frame{origin, view.GetBoundsSize()};
    const std::vector<uint8_t>* picture = nullptr;
    int width = 0;
    int height = 0;
    if (view.GetPicture(&picture, &width, &height))
        DrawPicture(canvas, frame, *picture, width, height);
    for (const UIView* subview : view.GetSubviews())
    {
        const CGPoint at = subview->GetFrame().origin;
        DrawView(canvas, *subview, CGPoint{origin.x + at.x, origin.y + at.y});
    }
}

// A one-colour picture of 1 x 1 pixel: stretched over the view's frame.
UIView* MakeNibView(const nlohmann::json& description)
{
    const double width = description.value("width", 0.0);
    const double height = description.value("height", 0.0);
    const nlohmann::json& color = description.at("color");
    if (!color.is_array() || color.size() != 4)
        throw std::invalid_argument("\"color\" is not four numbers");
    std::vector<uint8_t> pixel;
    for (const nlohmann::json& channel : color)
        pixel.push_back(uint8_t(std::clamp(channel.get<int>(), 0, 255)));
    // Made only after the colour has been read, since the checks above throw and a view created
    // earlier would leak.
    UIView* view = UIView::Create(width, height);
    view->SetPicture(std::move(pixel), 1, 1);
    return view;
}
} // namespace

UIImage* UIImage::ImageNamed(const std::string& name)
{
    // A slash would lead to another folder than Assets itself, so such a name finds nothing.
    if (name.empty() || name.find('/') != std::string::npos)
        return nullptr;
    return ImageWithContentsOfFile(BundleFile("Assets/" + name + ".png"));
}

UIImage* UIImage::ImageWithContentsOfFile(const std::string& path)
{
    if (!IsRegularFile(path))
        return nullptr;
    UIImage* image = new UIImage();
    if (!ReadPNG(path, image->m_Pixels, image->m_Width, image->m_Height))
    {
        NSLog("UIImage: '%s' is not a PNG image", path.c_str());
        image->Release();
        return nullptr;
    }
    return image;
}

UIImageView* UIImageView::Create(UIImage* image)
{
    UIImageView* view = new UIImageView(image != nullptr ? CGSize{double(image->GetWidth()), double(image->GetHeight())}
                                                         : CGSize{0.0, 0.0});
    view->SetImage(image);
    return view;
}

UIImageView::~UIImageView()
{
    if (m_Image != nullptr)
        m_Image->Release();
}

void UIImageView::SetImage(UIImage* image)
{
    // Retained before the old image is released: if both are the same object with a single
    // reference, the other order would delete it.
    if (image != nullptr)
        image->Retain();
    if (m_Image != nullptr)
        m_Image->Release();
    m_Image = image;
    if (image != nullptr)
        SetPicture(image->GetPixels(), image->GetWidth(), image->GetHeight());
    else
        SetPicture({}, 0, 0);
}

namespace UINib
{
bool Exists(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && IsRegularFile(BundleFile(name + ".nib.json"));
}

std::vector<UIView*> LoadNibNamed(const std::string& name)
{
    if (!Exists(name))
        return {};
    const std::string path = BundleFile(name + ".nib.json");
    try
    {
        std::ifstream file(path, std::ios::binary);
        const nlohmann::json nib = nlohmann::json::parse(file);
        return {MakeNibView(nib.at("view"))};
    }
    catch (const std::exception& error)
    {
        // Syntax errors, missing keys and the colour check all arrive here, as they throw types
        // derived from std::exception.
        NSLog("UINib: '%s' is not a nib: %s", path.c_str(), error.what());
        return {};
    }
}
} // namespace UINib

bool UIWindowWriteSnapshot(const UIView& window, const std::string& path)
{
    const double scale = UIScreen::MainScreen()->GetScale();
    const CGSize size = window.GetBoundsSize();
    Canvas canvas{int(size.width * scale + 0.5), int(size.height * scale + 0.5), scale, {}};
    if (canvas.width <= 0 || canvas.height <= 0)
        return false;
    // Zeros are black, at three bytes a pixel: 1024 x 768 points at scale 1 take 2359296 bytes.
    canvas.rgb.assign(size_t(canvas.width) * size_t(canvas.height) * 3, 0);
    DrawView(canvas, window, CGPoint{0.0, 0.0});
    return WritePNG(path, canvas.rgb, canvas.width, canvas.height);
}
