/*
 * On Windows, loads the running executable's icon resource at the system icon size, reads its
 * colour bitmap through a 32-bit device-independent request and returns it as top-down RGBA bytes.
 * On other platforms it returns nothing. Each Win32 handle sits in a unique_ptr with a matching
 * deleter, so every early return releases the icon, both bitmaps and the screen DC.
 */
#include "shell/context/icon.hpp"

#ifdef _WIN32
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#endif

namespace calvex::shell {

#ifdef _WIN32
namespace {

// These deleters let unique_ptr release each handle on every return path, including the failure
// returns below.
struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
struct ScreenDcDeleter {
  void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcDeleter>;

constexpr int default_window_icon_resource = 32512;

// The program installs no log sink: the warning is formed and dropped.
void warn(const std::string&) {}

std::optional<WindowIcon> load_icon_resource() {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;

  IconHandle icon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                MAKEINTRESOURCEW(default_window_icon_resource),
                                                IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
  if (!icon) {
    warn("failed to load the default window icon from the application icon resource: error " +
         std::to_string(GetLastError()));
    return std::nullopt;
  }
  ICONINFO info{};
  if (!GetIconInfo(icon.get(), &info)) return std::nullopt;
  // GetIconInfo hands back bitmaps that the caller must delete. Both are wrapped before the colour
  // check, so the mask is still deleted when the colour bitmap is absent.
  BitmapHandle color(info.hbmColor);
  BitmapHandle mask(info.hbmMask);
  if (!color) return std::nullopt;  // monochrome icons carry no colour bitmap

  BITMAP bitmap{};
  if (!GetObjectW(color.get(), sizeof bitmap, &bitmap)) return std::nullopt;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = bitmap.bmWidth;
  header.bmiHeader.biHeight = -bitmap.bmHeight;  // top-down rows
  header.bmiHeader.biPlanes = 1;
  // Asking for 32 bits per pixel with BI_RGB makes GetDIBits write 4 bytes per pixel whatever the
  // bitmap's own format is. This matches the buffer sized below: a 32 by 32 icon needs 4096 bytes.
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;

  WindowIcon out;
  out.width = static_cast<std::uint32_t>(bitmap.bmWidth);
  out.height = static_cast<std::uint32_t>(bitmap.bmHeight);
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  ScreenDc dc(GetDC(nullptr));
  if (!dc || GetDIBits(dc.get(), color.get(), 0, out.height, out.rgba.data(), &header,
                       DIB_RGB_COLORS) == 0) {
    warn("failed to load the default window icon from the application icon resource: "
         "cannot read its pixels");
    return std::nullopt;
  }
  // GetDIBits writes each pixel as blue, green, red, alpha. Swapping bytes 0 and 2 of every 4
  // turns this into red, green, blue, alpha.
  for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
  return out;
}

}  // namespace

std::optional<WindowIcon> load_default_window_icon() { return load_icon_resource(); }

#else

// Executables here carry no icon resource; the window keeps the desktop's
// default icon, as when the resource cannot be read.
std::optional<WindowIcon> load_default_window_icon() { return std::nullopt; }

#endif

}  // namespace calvex::shell
