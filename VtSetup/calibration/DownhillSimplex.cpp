#include "VtSetup/calibration/DownhillSimplex.h"

#include <cmath>
#include <cstddef>

namespace vtsetup {

namespace {

// The working state of one run: the points, their values, the coordinate sums and the counts.
class SimplexRun {
public:
    SimplexRun(Simplex& simplex, const SimplexScore& score)
        : m_p(simplex.vertices), m_y(simplex.scores), m_score(score),
          m_ndim(std::size_t(simplex.dimensions())), m_psum(m_ndim, 0.0) {
        sumCoordinates();
    }

    void run(double ftol, int32_t budget) {
        for (;;) {
            rank();
            const double rtol =
                2.0 * std::fabs(m_yhi - m_ylo) / (std::fabs(m_yhi) + std::fabs(m_ylo));
            // Both values zero give no number, which ends the run as converged.
            if (!(rtol >= ftol) || budget < 0)
                break;
            budget -= 2;
            double ytry = trial(-1.0);
            if (ytry <= m_ylo) {
                trial(2.0);
            } else if (ytry >= m_ynhi) {
                const double ysave = m_yhi;
                ytry = trial(0.5);
                if (ytry >= ysave) {
                    shrink();
                    budget -= int32_t(m_ndim);
                }
            } else {
                budget += 1;
            }
        }
        std::swap(m_y[0], m_y[m_ilo]);
        std::swap(m_p[0], m_p[m_ilo]);
    }

    int32_t evaluations() const { return m_evaluations; }

private:
    void sumCoordinates() {
        for (std::size_t j = 0; j < m_ndim; ++j) {
            double sum = 0.0;
            for (const auto& point : m_p)
                sum += point[j];
            m_psum[j] = sum;
        }
    }

    // The best, the worst and the second-worst point; a tie for the best goes to the later one.
    void rank() {
        m_ilo = 0;
        m_ihi = 1;
        m_ylo = m_y[0];
        m_yhi = m_y[1];
        m_ynhi = m_ylo;
        if (m_ylo > m_yhi) {
            m_ihi = 0;
            m_ilo = 1;
            m_ynhi = m_yhi;
            m_yhi = m_ylo;
            m_ylo = m_ynhi;
        }
        for (std::size_t m = 2; m <= m_ndim; ++m) {
            const double yt = m_y[m];
            if (yt <= m_ylo) {
                m_ilo = m;
                m_ylo = yt;
            }
            if (yt > m_yhi) {
                m_ynhi = m_yhi;
                m_ihi = m;
                m_yhi = yt;
            } else if (yt > m_ynhi) {
                m_ynhi = yt;
            }
        }
    }

    // Moves the worst point through the opposite face by the factor, keeping it when it is better.
    double trial(double fac) {
        const double fac1 = (1.0 - fac) / double(m_ndim);
        const double fac2 = fac1 - fac;
        std::vector<double> ptry(m_ndim);
        for (std::size_t j = 0; j < m_ndim; ++j)
            ptry[j] = m_psum[j] * fac1 - m_p[m_ihi][j] * fac2;
        const double ytry = evaluate(ptry);
        if (ytry < m_yhi) {
            m_y[m_ihi] = ytry;
            m_yhi = ytry;
            for (std::size_t j = 0; j < m_ndim; ++j) {
                m_psum[j] += ptry[j] - m_p[m_ihi][j];
                m_p[m_ihi][j] = ptry[j];
            }
        }
        return ytry;
    }

    // Contracts every point half-way towards the best one.
    void shrink() {
        for (std::size_t m = 0; m <= m_ndim; ++m) {
            if (m == m_ilo)
                continue;
            for (std::size_t j = 0; j < m_ndim; ++j) {
                m_psum[j] = 0.5 * (m_p[m][j] + m_p[m_ilo][j]);
                m_p[m][j] = m_psum[j];
            }
            m_y[m] = evaluate(m_psum);
        }
        sumCoordinates();
    }

    double evaluate(std::span<const double> point) {
        ++m_evaluations;
        return m_score(point);
    }

    std::vector<std::vector<double>>& m_p;
    std::vector<double>& m_y;
    const SimplexScore& m_score;
    std::size_t m_ndim;
    std::vector<double> m_psum;
    std::size_t m_ilo = 0, m_ihi = 1;
    double m_ylo = 0, m_yhi = 0, m_ynhi = 0;
    int32_t m_evaluations = 0;
};

} // namespace

int32_t minimizeSimplex(Simplex& simplex, double ftol, int32_t budget, const SimplexScore& score) {
    Simplex working = simplex; // committed only when every evaluation succeeded
    SimplexRun run(working, score);
    run.run(ftol, budget);
    simplex = std::move(working);
    return run.evaluations();
}

} // namespace vtsetup
