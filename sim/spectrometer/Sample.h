// The sample in front of the simulated analyser: photoelectron lines (binding energy, area,
// width, Lorentzian share, the inelastic step each one raises on its high binding-energy side,
// spin-orbit partners) on a flat background. Read from the sample file (README.md has its
// format); the intensities are those seen with the X-rays on, aperture 0 and the lens focused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace simspec {

struct Line {
    std::string label;
    double bindingEnergy = 0; // eV
    double area = 0;          // counts per second, over all energies
    double fwhm = 0;          // eV, of the line itself
    double lorentz = 0;       // the Lorentzian share of the shape, 0 to 1
    double step = 0;          // counts per second per eV, far above the line's binding energy
};

struct Sample {
    double background = 0;   // counts per second per eV
    std::vector<Line> lines; // spin-orbit partners as lines of their own

    // The counts per second of electrons with binding energies from low to high (eV), when the
    // analyser adds a Gaussian broadening of addedFwhm (eV) to every line.
    double countRate(double low, double high, double addedFwhm) const;
};

// Reads the sample file; throws FileError naming the file and line of the first fault.
Sample loadSample(const std::filesystem::path& path);

} // namespace simspec
