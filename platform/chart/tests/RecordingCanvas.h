// A canvas for the chart's tests that writes down what is drawn on it, one entry each, and
// measures a text as 7 pixels a byte wide and 13 high.
#pragma once

#include "platform/chart/Chart.h"

#include <string>
#include <vector>

namespace chart::testing {

struct RecordingCanvas final : Canvas {
    static constexpr int32_t GlyphWidth = 7;
    static constexpr int32_t LineHeight = 13;

    std::vector<std::string> drawn;

    void Line(const Pen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        drawn.push_back("line " + std::to_string(pen.Color) + " " + point(x1, y1) + " " +
                        point(x2, y2));
    }
    void ClipRectangle(const Rect& r) override {
        drawn.push_back("clip " + point(r.Left, r.Bottom));
    }
    void UnClipRectangle() override { drawn.push_back("unclip"); }
    // "text <face> <size> <colour> <x,y> <angle> <text>"
    void TextOut(const ChartFont& font, int32_t x, int32_t y, const std::string& text,
                 int32_t angle) override {
        drawn.push_back("text " + font.Name + " " + std::to_string(font.Size) + " " +
                        std::to_string(font.Color) + " " + point(x, y) + " " +
                        std::to_string(angle) + " " + text);
    }
    std::pair<int32_t, int32_t> TextExtent(const ChartFont&, const std::string& text) override {
        return {GlyphWidth * static_cast<int32_t>(text.size()), LineHeight};
    }
    // "arrow <fill colour or 'open'> <from> <to> <head width> <head length> <depth>"
    void Arrow(const Pen&, const Brush& brush, bool filled, const ArrowShape& a) override {
        drawn.push_back("arrow " + (filled ? std::to_string(brush.Color) : std::string("open")) +
                        " " + point(a.FromX, a.FromY) + " " + point(a.ToX, a.ToY) + " " +
                        std::to_string(a.HeadWidth) + " " + std::to_string(a.HeadLength) + " " +
                        std::to_string(a.Depth));
    }

private:
    static std::string point(int32_t x, int32_t y) {
        return std::to_string(x) + "," + std::to_string(y);
    }
};

} // namespace chart::testing
