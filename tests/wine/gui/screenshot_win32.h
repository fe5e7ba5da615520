// Screenshots of windows as they appear on the screen: the screen's pixels under a rectangle
// (BitBlt from the screen DC; Wine's PrintWindow gives blank pictures), saved as PNG through the
// platform's imaging component (WIC).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace feliks::guitest {

// 24-bit pixels, top row first, rows padded to 4 bytes, blue-green-red.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
  int Stride() const { return (width * 3 + 3) & ~3; }
  // Distinct colours (up to `limit`): a blank capture has one or two.
  int ColourCount(int limit = 64) const;
};

Picture CaptureScreen(const RECT& rect);
RECT WindowRect(HWND window);
// The smallest rectangle holding both.
RECT Union(const RECT& a, const RECT& b);
// Writes the picture as PNG; StepFailure on any error.
void SavePng(const Picture& picture, const std::wstring& path);

}  // namespace feliks::guitest
