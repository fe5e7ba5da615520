#include "paper_tape.h"

#include "core/text.h"

namespace feliks::emu {

void PaperTape::Print(std::string_view utf8) {
  const std::size_t length = text::Length(utf8);
  if (length == 0) {
    Emit({});
    return;
  }
  for (std::size_t start = 0; start < length; start += FWidth) Emit(text::Mid(utf8, start, FWidth));
}

void PaperTape::PrintCentered(std::string_view utf8) {
  const std::size_t length = text::Length(utf8);
  if (length >= FWidth) {
    Print(utf8);
    return;
  }
  Emit(std::string((FWidth - length) / 2, ' ') + std::string(utf8));
}

void PaperTape::PrintPair(std::string_view left, std::string_view right) {
  const std::size_t rightLength = text::Length(right);
  if (rightLength >= FWidth) {
    Print(right);
    return;
  }
  const std::string leftPart = text::Left(left, FWidth - rightLength - (rightLength ? 1 : 0));
  const std::size_t gap = FWidth - text::Length(leftPart) - rightLength;
  Emit(leftPart + std::string(gap, ' ') + std::string(right));
}

void PaperTape::PrintRule(char c) {
  Emit(std::string(FWidth, c));
}

void PaperTape::Cut() {
  // The scissors mark is what a reader of the tape looks for between documents.
  const std::string mark = " ✂ ОТРЕЗ ";
  const std::size_t side = (FWidth - text::Length(mark)) / 2;
  std::string line(side, '-');
  line += mark;
  line += std::string(FWidth - side - text::Length(mark), '-');
  Emit(std::move(line));
}

void PaperTape::DrawerOpened() {
  const std::string mark = "[ДЕНЕЖНЫЙ ЯЩИК ОТКРЫТ]";
  const std::size_t length = text::Length(mark);
  Emit(length >= FWidth ? text::Left(mark, FWidth)
                        : std::string((FWidth - length) / 2, ' ') + mark);
}

std::string PaperTape::Text() const {
  std::string out;
  for (const std::string& line : FLines) {
    out += line;
    out += '\n';
  }
  return out;
}

namespace {
// Texts from the wire reach a terminal through the tape: control characters (C0, DEL, C1) are
// shown as '?' so that no byte the host sends can drive the terminal.
std::string Printable(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    const char32_t cp = text::DecodeOne(line, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += '?';
    } else {
      text::AppendUtf8(out, cp);
    }
  }
  return out;
}
}  // namespace

void PaperTape::Emit(std::string line) {
  line = Printable(line);
  if (FSink) FSink(line);
  FLines.push_back(std::move(line));
}

}  // namespace feliks::emu
