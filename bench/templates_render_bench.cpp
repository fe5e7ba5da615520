// Rendering a 1000-line template document, set against the time the register's serial line
// needs to carry the rendered text: 115200 baud, 10 bits per byte (start, 8 data, stop), one
// byte per character in code page 866. Only the text itself is counted, not the framing, so
// the real sending time is longer still. Target: rendering within 1 % of the sending time.
// Reports only; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/text.h"
#include "templates/template_obj.h"

namespace {

using feliks::Variant;
using feliks::VariantArray;

constexpr int kLines = 1000;
constexpr int kRowLength = 48;
constexpr double kBaud = 115200;
constexpr double kBitsPerByte = 10;

Variant Level(int attributes, int items) {
  return Variant(VariantArray::Make2D(attributes, items));
}

Variant Field(const char* name, int type, const char* format) {
  Variant f = Level(9, 1);
  auto& a = f.AsArray();
  const Variant values[] = {name, false, false, type, format, true, "", "", ""};
  for (int i = 0; i < 9; ++i) a.At(i, 0) = values[i];
  return f;
}

// One receipt line per entry: the goods name (resizable), the quantity and the sum.
Variant ItemTemplate() {
  Variant columns = Level(13, 3);
  struct Column {
    bool resizable;
    int length;
    int align;
    Variant fields;
  };
  const Column columnDefs[] = {{true, 1, 0, Field("Name", 0, "")},
                               {false, 9, 1, Field("Qty", 1, "ND=9;NFD=3")},
                               {false, 11, 1, Field("Sum", 1, "ND=11;NFD=2")}};
  for (int c = 0; c < 3; ++c) {
    auto& a = columns.AsArray();
    const Variant values[] = {false,
                              columnDefs[c].resizable,
                              columnDefs[c].length,
                              columnDefs[c].align,
                              0,
                              1,
                              false,
                              false,
                              false,
                              false,
                              false,
                              columnDefs[c].fields,
                              0};
    for (int i = 0; i < 13; ++i) a.At(i, c) = values[i];
  }
  Variant lines = Level(5, 1);
  const Variant lineValues[] = {false, 1, 1, columns, false};
  for (int i = 0; i < 5; ++i) lines.AsArray().At(i, 0) = lineValues[i];
  Variant sections = Level(4, 1);
  const Variant sectionValues[] = {"Item", false, false, lines};
  for (int i = 0; i < 4; ++i) sections.AsArray().At(i, 0) = sectionValues[i];
  return sections;
}

Variant Document() {
  Variant data = Level(2, kLines);
  for (int n = 0; n < kLines; ++n) {
    Variant params = Level(2, 3);
    auto& p = params.AsArray();
    p.At(0, 0) = "Name";
    p.At(1, 0) = "Молоко пастеризованное 3,2% №" + std::to_string(n);
    p.At(0, 1) = "Qty";
    p.At(1, 1) = 1.5 + n % 7;
    p.At(0, 2) = "Sum";
    p.At(1, 2) = 89.9 * (1 + n % 5);
    data.AsArray().At(0, n) = "Item";
    data.AsArray().At(1, n) = params;
  }
  return data;
}

void BM_RenderThousandLines(benchmark::State& state) {
  const Variant tmpl = ItemTemplate();
  const Variant data = Document();
  const feliks::Locale locale = feliks::Locale::Russian();
  std::size_t characters = 0;
  std::chrono::duration<double> rendering{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::string text = feliks::templates::RenderTemplate(tmpl, data, kRowLength, {}, locale);
    rendering += std::chrono::steady_clock::now() - start;
    characters = feliks::text::Length(text);
    benchmark::DoNotOptimize(text);
  }
  const double renderSeconds = rendering.count() / static_cast<double>(state.iterations());
  const double sendSeconds = static_cast<double>(characters) * kBitsPerByte / kBaud;
  state.counters["chars"] = static_cast<double>(characters);
  state.counters["render_ms"] = renderSeconds * 1e3;
  state.counters["send_ms"] = sendSeconds * 1e3;
  state.counters["render_pct_of_send"] = renderSeconds / sendSeconds * 100;
}
BENCHMARK(BM_RenderThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
