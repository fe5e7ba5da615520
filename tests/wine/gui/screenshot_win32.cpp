/*
 * Copies a rectangle of the screen into a Picture and writes a Picture to disk as PNG, turning
 * every GDI or imaging failure into a StepFailure so the calling step ends with a message.
 * CaptureScreen goes screen DC, then a memory bitmap via BitBlt, then a 24-bit top-down buffer via
 * GetDIBits. SavePng feeds that same buffer, stride and BGR order to a PNG frame. SavePng relies
 * on CoCreateInstance, which fails unless COM was initialised on the calling thread; Check then
 * throws.
 */
#include "screenshot_win32.h"

#include <wincodec.h>

#include <set>

#include "com/com_ptr_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

using win32::ComPtr;

namespace {

// Formats the HRESULT as eight hex digits, so 0x80070005 reads "(0x80070005)"; sixteen chars hold
// the eight plus the terminator.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    char code[16];
    wsprintfA(code, "%08lX", static_cast<unsigned long>(hr));
    throw StepFailure(std::string("saving a screenshot: ") + what + " failed (0x" + code + ")");
  }
}

}  // namespace

// Packs each pixel as 0x00RRGGBB into a set; the limit is checked only between rows, so counting
// stops at the first row boundary where the set already holds `limit` colours.
int Picture::ColourCount(int limit) const {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < height && static_cast<int>(colours.size()) < limit; ++y) {
    // Rows lie Stride bytes apart; the padding bytes at a row's end are never read, since x stops
    // at width.
    const std::uint8_t* row = bgr.data() + static_cast<size_t>(y) * Stride();
    for (int x = 0; x < width; ++x) {
      colours.insert(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    }
  }
  return static_cast<int>(colours.size());
}

RECT WindowRect(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) throw StepFailure("no rectangle for a window");
  return rect;
}

// Example: {0,0,10,10} with {5,5,20,8} gives {0,0,20,10}.
RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Picture CaptureScreen(const RECT& rect) {
  Picture picture;
  picture.width = rect.right - rect.left;
  picture.height = rect.bottom - rect.top;
  // An empty or inverted rectangle throws before any GDI object is made, so nothing needs
  // releasing.
  if (picture.width <= 0 || picture.height <= 0) throw StepFailure("empty screenshot rectangle");
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // CAPTUREBLT also copies layered windows, such as tooltips and menus, that lie over the
  // rectangle.
  const BOOL copied = BitBlt(memory, 0, 0, picture.width, picture.height, screen, rect.left,
                             rect.top, SRCCOPY | CAPTUREBLT);
  // GetDIBits requires that the bitmap is not selected into a DC, so the old object goes back
  // first.
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Example: width 10 gives 30 bytes per row, padded to a stride of 32; height 5 needs 160 bytes.
  picture.bgr.resize(static_cast<size_t>(picture.Stride()) * picture.height);
  // A failed BitBlt yields 0 rows, which fails the check below, after cleanup.
  const int rows = copied ? GetDIBits(memory, bitmap, 0, picture.height, picture.bgr.data(), &info,
                                      DIB_RGB_COLORS)
                          : 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Throws only after every GDI object has been released.
  if (rows != picture.height) throw StepFailure("capturing the screen failed");
  return picture;
}

void SavePng(const Picture& picture, const std::wstring& path) {
  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out())),
        "creating the imaging factory");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(stream.Out()), "creating a stream");
  Check(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE), "opening the file");
  ComPtr<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()),
        "creating the PNG encoder");
  Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "starting the encoder");
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  Check(encoder->CreateNewFrame(frame.Out(), options.Out()), "creating the frame");
  Check(frame->Initialize(options.get()), "starting the frame");
  Check(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)),
        "sizing the frame");
  // SetPixelFormat may replace the format with the nearest one the encoder supports; the buffer is
  // BGR only, so any change throws rather than misreading the pixels.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  Check(frame->SetPixelFormat(&format), "setting the pixel format");
  if (format != GUID_WICPixelFormat24bppBGR)
    throw StepFailure("the PNG encoder wants other pixels");
  Check(frame->WritePixels(static_cast<UINT>(picture.height), static_cast<UINT>(picture.Stride()),
                           static_cast<UINT>(picture.bgr.size()),
                           const_cast<BYTE*>(picture.bgr.data())),
        "writing the pixels");
  // The frame is committed before the encoder, the order WIC requires to finish the file.
  Check(frame->Commit(), "finishing the frame");
  Check(encoder->Commit(), "finishing the file");
}

}  // namespace feliks::guitest
