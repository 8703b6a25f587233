#include "sim/spectrometer/Sample.h"

#include "sim/spectrometer/TextFile.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace simspec {

namespace {

// The line's shape, in units of its area: the cumulative share of the line below x (eV from the
// line's energy), and the integral of that share (which the step follows).
struct Shape {
    double sigma; // of the Gaussian part
    double gamma; // half width of the Lorentzian part
    double lorentz;

    double cumulative(double x) const {
        const double gauss = 0.5 * (1 + std::erf(x / (sigma * std::numbers::sqrt2)));
        const double cauchy = 0.5 + std::atan(x / gamma) / std::numbers::pi;
        return (1 - lorentz) * gauss + lorentz * cauchy;
    }
    double integralOfCumulative(double x) const {
        const double pdf =
            std::exp(-x * x / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi));
        const double gauss =
            x * 0.5 * (1 + std::erf(x / (sigma * std::numbers::sqrt2))) + sigma * sigma * pdf;
        const double cauchy =
            x / 2 + (x * std::atan(x / gamma) - gamma / 2 * std::log(x * x + gamma * gamma)) /
                        std::numbers::pi;
        return (1 - lorentz) * gauss + lorentz * cauchy;
    }
};

double ratioOf(const std::filesystem::path& path, const TextLine& line, const std::string& word) {
    const auto colon = word.find(':');
    if (colon == std::string::npos)
        return parseNumber(path, line, word, "doublet ratio");
    const double first = parseNumber(path, line, word.substr(0, colon), "doublet ratio");
    const double second = parseNumber(path, line, word.substr(colon + 1), "doublet ratio");
    if (first <= 0)
        fail(path, line, "doublet ratio " + word + " has no first part");
    return second / first;
}

// "line <label> <binding energy> <area> <fwhm> [lorentz f] [step h]
//  [doublet <label> <splitting> <ratio>]"
void addLine(const std::filesystem::path& path, const TextLine& text, Sample& sample) {
    const auto& w = text.words;
    if (w.size() < 5)
        fail(path, text, "a line needs a label, binding energy, area and FWHM");
    Line line{w[1],
              parseNumber(path, text, w[2], "binding energy"),
              parseNumber(path, text, w[3], "area"),
              parseNumber(path, text, w[4], "FWHM"),
              0,
              0};
    if (line.area < 0 || line.fwhm <= 0)
        fail(path, text, "the area must not be negative and the FWHM must be positive");
    std::optional<Line> partner;
    for (std::size_t i = 5; i < w.size();) {
        if (w[i] == "lorentz" && i + 1 < w.size()) {
            line.lorentz = parseNumber(path, text, w[i + 1], "lorentz");
            if (line.lorentz < 0 || line.lorentz > 1)
                fail(path, text, "lorentz is a share from 0 to 1");
            i += 2;
        } else if (w[i] == "step" && i + 1 < w.size()) {
            line.step = parseNumber(path, text, w[i + 1], "step");
            i += 2;
        } else if (w[i] == "doublet" && i + 3 < w.size()) {
            partner = Line{w[i + 1],
                           parseNumber(path, text, w[i + 2], "doublet splitting"),
                           ratioOf(path, text, w[i + 3]),
                           0,
                           0,
                           0};
            i += 4;
        } else {
            fail(path, text, "unexpected '" + w[i] + "'");
        }
    }
    sample.lines.push_back(line);
    if (partner) {
        const double ratio = partner->area;
        partner->bindingEnergy += line.bindingEnergy;
        partner->area = line.area * ratio;
        partner->fwhm = line.fwhm;
        partner->lorentz = line.lorentz;
        partner->step = line.step * ratio;
        sample.lines.push_back(*partner);
    }
}

} // namespace

double Sample::countRate(double low, double high, double addedFwhm) const {
    constexpr double FwhmPerSigma = 2.3548200450309493; // 2 sqrt(2 ln 2)
    double rate = background * (high - low);
    for (const Line& line : lines) {
        const double gaussFwhm = std::sqrt(line.fwhm * line.fwhm + addedFwhm * addedFwhm);
        const Shape shape{gaussFwhm / FwhmPerSigma, line.fwhm / 2, line.lorentz};
        const double a = low - line.bindingEnergy, b = high - line.bindingEnergy;
        rate += line.area * (shape.cumulative(b) - shape.cumulative(a));
        rate += line.step * (shape.integralOfCumulative(b) - shape.integralOfCumulative(a));
    }
    return rate;
}

Sample loadSample(const std::filesystem::path& path) {
    Sample sample;
    bool background = false;
    for (const TextLine& line : readTextLines(path)) {
        const std::string& keyword = line.words.front();
        if (keyword == "background" && line.words.size() == 2 && !background) {
            sample.background = parseNumber(path, line, line.words[1], "background");
            background = true;
        } else if (keyword == "line") {
            addLine(path, line, sample);
        } else {
            fail(path, line, "expected 'background <rate>' once or 'line ...'");
        }
    }
    return sample;
}

} // namespace simspec
