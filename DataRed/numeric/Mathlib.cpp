/*
 * Numerical routines over raw double arrays: tracked allocation, LU factoring and inversion,
 * convolution, derivatives, integrals, and polynomial and spline interpolation. Failures go
 * through math_error, which records the code, optionally prints it and, unless exiting is switched
 * off, ends the process; otherwise the routine goes on to its own fallback, such as null or 0.0.
 * Vectors and matrices share one registry of live blocks. Two pairs of calls have a fixed order:
 * decomp_ makes the factors and pivots that lu_solve consumes, and _slope makes the second
 * derivatives that spline_eval needs.
 */
#include "DataRed/numeric/Mathlib.h"

#include "DataRed/numeric/AllocationRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace numeric {

namespace {

// Indexed directly by error code, so the order of the texts must match the numbering of the
// MathErr constants.
constexpr const char* Messages[] = {
    "No errors detected",
    "Insufficent dynamic memory available",
    "Array too large",
    "Invalid NULL pointer",
    "Singular matrix",
    "More unknowns than equations",
    "Invalid window type specified",
    "Argument is outside the domain of the function",
    "Argument 'factor' must be between 2 and 10",
    "Argument 'ndec' must be between 2 and 10",
    "Not enough input data, the input array must be longer",
    "Interpolated length 'nout' must be >= input length 'nx'",
    "Interpolation not defined at input value 't' ",
    "Negative probability undefined",
    "Length of data must be greater than or equal to FFT size",
    "FFT length must be a power of two",
    "Limits on definite integral must be distinct",
    "Rounding errors prohibit required accuracy",
    "Step size must be nonzero to estimate derivative",
    "k0 must be less than the total number of objects n",
    "The input table has two identical x values",
    "The polynomial order must be between 1 and 9",
    "Could not open file",
    "Error writing to file",
    "Error reading from file",
    "Number of curves must be between 1 and CURVES_MAX",
    "Invalid file header",
    "Sizeof(Real) in file != sizeof(Real) in program",
    "Minimum probably does not exist",
    "No convergence in LIMIT iterations",
    "Encountered errors in calculating the gradient",
    "User function called by least_sq function failed",
};
constexpr int MessageCount = static_cast<int>(std::size(Messages));

// Constant initialisation makes the error state usable even while other static objects are still
// being constructed.
constinit std::atomic<int> lastError{MathErrNone};
constinit std::atomic<bool> printSwitch{true};
constinit std::atomic<bool> exitSwitch{true};

// Lives for the whole process and is never destroyed, so that blocks released during the
// process's own shutdown still find it.
AllocationRegistry& registry() {
    static auto* const table = new AllocationRegistry();
    return *table;
}

// Vectors and matrices are blocks of raw storage, so that vfree and mxfree release either kind.
std::byte* allocateBlock(std::size_t bytes) {
    return new (std::nothrow) std::byte[bytes];
}
void releaseBlock(void* block) {
    delete[] static_cast<std::byte*>(block);
}

// Bytes for count objects of the given size, or 0 when that does not fit in a size_t.
std::size_t blockBytes(std::size_t count, std::size_t size) {
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    return count * size;
}

// Bytes of a matrix block: the row pointers, then the data when the block holds them; 0 when
// that does not fit in a size_t.
std::size_t matrixBytes(bool withData, int rows, int cols) {
    const auto r = static_cast<std::size_t>(rows);
    const std::size_t pointers = blockBytes(r, sizeof(double*));
    if (!withData || pointers == 0)
        return pointers;
    const std::size_t count = blockBytes(r, static_cast<std::size_t>(cols));
    const std::size_t data = count == 0 ? 0 : blockBytes(count, sizeof(double));
    if (data == 0 || data > std::numeric_limits<std::size_t>::max() - pointers)
        return 0;
    return pointers + data;
}

// Lagrange basis polynomial r of the window [start, start + w) at x; false on equal abscissae.
bool lagrangeBasis(double x, const double* xa, int start, int w, int r, double& basis) {
    basis = 1.0;
    for (int s = start; s < start + w; ++s) {
        if (s == r)
            continue;
        const double denominator = xa[r] - xa[s];
        if (denominator == 0.0)
            return false;
        basis *= (x - xa[s]) / denominator;
    }
    return true;
}

// First table index of the interpolation window of w = order + 1 points around x.
int interpolationStart(double x, const double* xa, int n, int w) {
    const int half = w / 2;
    // From this index upward a centred window would run past the end of the table, so the last w
    // points are used; the first test does the same at the low end.
    const int top = n - half - 1;
    if (x <= xa[half])
        return 0;
    if (x >= xa[top])
        return n - w;
    int lo = half;
    int hi = top;
    // Keeps xa[lo] <= x < xa[hi] until the two are neighbours. For order 3, w is 4 and half is 2,
    // so the window hi - 2 to hi + 1 has two points on each side of x.
    while (hi - lo > 1) {
        const int mid = (hi + lo) / 2;
        if (x < xa[mid])
            hi = mid;
        else
            lo = mid;
    }
    return hi - half;
}

// Step 1 of decomp_: the reciprocal of each row's largest magnitude; false for a zero row.
bool rowScales(const double* const* a, int n, double* s) {
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        if (!(big > 0.0))
            return false;
        s[i] = 1.0 / big;
    }
    return true;
}

// Column j of the lower factor before division, and the pivot row: the first row with the
// largest scaled magnitude. -1 when no candidate is greater than 0.
int eliminateColumn(double* const* a, int n, int j, const double* s) {
    double largest = 0.0;
    int pivot = -1;
    for (int k = j; k < n; ++k) {
        double sum = a[k][j];
        for (int l = 0; l < j; ++l)
            sum -= a[k][l] * a[l][j];
        a[k][j] = sum;
        const double candidate = std::fabs(sum) * s[k];
        // The strict comparison keeps the first of equal candidates and leaves pivot at -1 for a
        // column of zeros.
        if (candidate > largest) {
            largest = candidate;
            pivot = k;
        }
    }
    return pivot;
}

// Divides column j below the diagonal by the pivot and completes row j of the upper factor.
void finishStep(double* const* a, int n, int j) {
    const double reciprocal = 1.0 / a[j][j];
    for (int k = j + 1; k < n; ++k) {
        a[k][j] *= reciprocal;
        // Row 0 of the upper factor is the pivot row itself, so there is nothing to subtract at j
        // = 0.
        if (j > 0) {
            double sum = a[j][k];
            for (int l = 0; l < j; ++l)
                sum -= a[j][l] * a[l][k];
            a[j][k] = sum;
        }
    }
}

} // namespace

// ---- Error state ----

const char* mathErrorMessage(int code) {
    if (code < 0 || code >= MessageCount)
        return "";
    return Messages[code];
}

int mathLastError() {
    return lastError.load();
}
bool mathErrorPrints() {
    return printSwitch.load();
}
void setMathErrorPrint(bool on) {
    printSwitch.store(on);
}
bool mathErrorExits() {
    return exitSwitch.load();
}
void setMathErrorExit(bool on) {
    exitSwitch.store(on);
}

// May not return. The code is stored before anything else, and callers must still have a fallback
// result ready for when exiting is switched off.
void math_error(const char* name, int code) {
    lastError.store(code);
    if (printSwitch.load()) {
        std::fprintf(stderr, "\n***> Mathlib error in function: %s\n     %s\n", name ? name : "",
                     mathErrorMessage(code));
        std::fflush(stderr);
    }
    if (exitSwitch.load())
        std::exit(1);
}

// ---- Allocation ----

double* valloc(double* existing, int n) {
    if (existing != nullptr)
        return existing;
    if (n == 0)
        return nullptr;
    const std::size_t count = n < 0 ? 0 : static_cast<std::size_t>(n);
    const std::size_t bytes = blockBytes(count, sizeof(double));
    std::byte* block = bytes == 0 ? nullptr : allocateBlock(bytes);
    if (block == nullptr) {
        math_error("valloc", MathErrNoMemory);
        return nullptr;
    }
    double* v = reinterpret_cast<double*>(block);
    std::uninitialized_value_construct_n(v, count);
    if (!registry().add(block))
        math_error("valloc", MathErrNoMemory);
    return v;
}

void vinit(double* v, int n, double value) {
    if (v == nullptr) {
        math_error("vinit", MathErrNullPointer);
        return;
    }
    std::fill_n(v, std::max(n, 0), value);
}

// Releases only what the registry had recorded, so a pointer it does not know, such as a caller's
// own array passed through valloc, is left alone.
void vfree(double* v) {
    if (registry().remove(v))
        releaseBlock(v);
}

// Builds row pointers over row-major data. When the caller supplies data, the block holds the
// pointers alone and the caller keeps ownership of the elements; otherwise pointers and zeroed
// elements share one block and are released together. A zero dimension gives null without an
// error.
double** mxalloc(double* data, int rows, int cols) {
    if (rows == 0 || cols == 0)
        return nullptr;
    const std::size_t bytes = rows < 0 || cols < 0 ? 0 : matrixBytes(data == nullptr, rows, cols);
    std::byte* block = bytes == 0 ? nullptr : allocateBlock(bytes);
    if (block == nullptr) {
        math_error("mxalloc", MathErrNoMemory);
        return nullptr;
    }
    const auto r = static_cast<std::size_t>(rows);
    const auto c = static_cast<std::size_t>(cols);
    auto** rowPointers = reinterpret_cast<double**>(block);
    std::uninitialized_value_construct_n(rowPointers, r);
    double* first = data;
    if (first == nullptr) {
        first = reinterpret_cast<double*>(block + r * sizeof(double*));
        std::uninitialized_value_construct_n(first, r * c);
    }
    // Consecutive rows are adjacent, so m[0] addresses the whole matrix as one array; mxcopy
    // depends on this.
    for (std::size_t i = 0; i < r; ++i)
        rowPointers[i] = first + i * c;
    if (!registry().add(block)) {
        releaseBlock(block);
        math_error("mxalloc", MathErrNoMemory);
        return nullptr;
    }
    return rowPointers;
}

void mxfree(double** m) {
    if (registry().remove(m))
        releaseBlock(m);
}

std::size_t mathLiveBlocks() {
    return registry().size();
}

void mxcopy(double* const* dst, const double* const* src, int rows, int cols) {
    if (dst == nullptr || src == nullptr) {
        math_error("mxcopy", MathErrNullPointer);
        return;
    }
    if (rows <= 0 || cols <= 0)
        return;
    // One copy starting at row 0 covers the matrix, so both sides must have contiguous rows in
    // order, as mxalloc lays them out, and must not overlap.
    std::copy_n(src[0], static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), dst[0]);
}

Matrix mxdup(const double* const* src, int rows, int cols) {
    if (src == nullptr) {
        math_error("mxdup", MathErrNullPointer);
        return nullptr;
    }
    Matrix copy(mxalloc(nullptr, rows, cols));
    if (copy)
        mxcopy(copy.get(), src, rows, cols);
    return copy;
}

// ---- Linear algebra ----

Vector decomp_(double* const* a, int n) {
    if (a == nullptr) {
        math_error("decomp_", MathErrNullPointer);
        return nullptr;
    }
    if (n < 1) {
        math_error("decomp_", MathErrTooFewData);
        return nullptr;
    }
    Vector s(valloc(nullptr, n));
    if (!s)
        return nullptr;
    if (!rowScales(a, n, s.get())) {
        math_error("decomp_", MathErrSingular);
        return nullptr;
    }
    // During the loop s serves two purposes: entries below j already hold pivot rows, and entries
    // from j on still hold row scales.
    for (int j = 0; j < n; ++j) {
        const int p = eliminateColumn(a, n, j, s.get());
        if (p < 0) {
            math_error("decomp_", MathErrSingular);
            return nullptr;
        }
        if (p != j) {
            // Whole rows are exchanged, including the multipliers already found, so that lu_solve
            // can apply the interchanges to b before it substitutes.
            for (int k = 0; k < n; ++k)
                std::swap(a[p][k], a[j][k]);
            // The scale must follow its row to position p before s[j] is overwritten with the
            // pivot index.
            s[p] = s[j];
        }
        s[j] = p;
        if (j < n - 1)
            finishStep(a, n, j);
    }
    return s;
}

// Overwrites b with the solution and checks none of its arguments. For the factors {1, 1}, {10,
// 990} with pivots 1, 1 and b = {1010, 2}, the swap gives {2, 1010}, forward substitution 1010 -
// 10 * 2 = 990, and back substitution 990 / 990 = 1 and then 2 - 1 = 1.
void lu_solve(double* b, const double* pivot, const double* const* lu, int n) {
    // Interchanges are replayed in the order decomp_ made them; another order would give a
    // different permutation.
    for (int i = 0; i < n; ++i) {
        const int p = static_cast<int>(pivot[i]);
        if (p != i)
            std::swap(b[i], b[p]);
    }
    for (int i = 0; i < n; ++i) {
        double sum = b[i];
        for (int j = 0; j < i; ++j)
            sum -= lu[i][j] * b[j];
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

Matrix mxinv(const double* const* a, int n) {
    if (a == nullptr) {
        math_error("mxinv", MathErrNullPointer);
        return nullptr;
    }
    if (n < 1) {
        math_error("mxinv", MathErrTooFewData);
        return nullptr;
    }
    Matrix inverse(mxalloc(nullptr, n, n));
    Vector work(valloc(nullptr, n));
    if (!inverse || !work)
        return nullptr;
    // The factoring works in place, so it runs on a copy and the caller's matrix stays unchanged.
    Matrix factors = mxdup(a, n, n);
    if (!factors)
        return nullptr;
    const Vector pivot = decomp_(factors.get(), n);
    if (!pivot)
        return nullptr;
    // lu_solve divides by these diagonal elements without testing them.
    for (int i = 0; i < n; ++i) {
        if (factors[i][i] == 0.0) {
            math_error("mxinv", MathErrSingular);
            return nullptr;
        }
    }
    // Solving for unit vector c gives column c of the inverse. The work vector is refilled each
    // time because lu_solve leaves the solution in it.
    for (int c = 0; c < n; ++c) {
        vinit(work.get(), n, 0.0);
        work[c] = 1.0;
        lu_solve(work.get(), pivot.get(), factors.get(), n);
        for (int i = 0; i < n; ++i)
            inverse[i][c] = work[i];
    }
    return inverse;
}

// ---- Signals ----

Vector convolve(const double* x, int n, const double* h, int m, int step, int sign, bool symmetric,
                int& nout) {
    nout = 0;
    if (x == nullptr || h == nullptr) {
        math_error("convolve", MathErrNullPointer);
        return nullptr;
    }
    if (m < 1 || step < 1) {
        math_error("convolve", MathErrDomain);
        return nullptr;
    }
    if (m > n) {
        math_error("convolve", MathErrTooFewData);
        return nullptr;
    }
    // At least nout elements, and for a step of 1 more than n, which deriv relies on to widen the
    // result in place.
    Vector out(valloc(nullptr, n / step + 1));
    if (!out)
        return nullptr;
    // For n = 10, m = 3 and step 2 this is 7 / 2 + 1 = 4, with windows starting at 0, 2, 4 and 6.
    nout = (n - m) / step + 1;
    const int half = m / 2;
    for (int i = 0; i < nout; ++i) {
        const double* window = x + static_cast<std::ptrdiff_t>(i) * step;
        double sum = 0.0;
        if (!symmetric) {
            for (int j = 0; j < m; ++j)
                sum += h[j] * window[j];
        } else {
            for (int j = 0; j < half; ++j)
                sum += h[j] *
                       (sign >= 0 ? window[j] + window[m - 1 - j] : window[j] - window[m - 1 - j]);
            if (sign >= 0 && m % 2 == 1)
                sum += h[half] * window[half];
        }
        out[i] = sum;
    }
    return out;
}

// Inner points use the five-point central difference, the second point from each end a three-point
// one, and the end points a plain difference. For y = 0, 1, 4, 9, 16 with spacing 1 the result is
// 1, 2, 4, 6, 7.
Vector deriv(const double* y, double spacing, int n) {
    static constexpr double Kernel[] = {0.083333333333, -0.666666666666, 0.0};
    if (y == nullptr) {
        math_error("deriv", MathErrNullPointer);
        return nullptr;
    }
    if (n < 5) {
        math_error("deriv", MathErrTooFewData);
        return nullptr;
    }
    if (spacing == 0.0) {
        math_error("deriv", MathErrZeroStep);
        return nullptr;
    }
    int nout = 0;
    Vector d = convolve(y, n, Kernel, 5, 1, -1, true, nout);
    if (!d)
        return nullptr;
    // The convolution filled only the first n - 4 elements, so the two tail slots can be set
    // before the shift.
    d[n - 1] = y[n - 1] - y[n - 2];
    d[n - 2] = (y[n - 1] - y[n - 3]) * 0.5;
    // Moves the results to the centres of their windows; running downward keeps a value from being
    // overwritten before it is moved. Elements 0 and 1 are free only after this.
    for (int k = n - 5; k >= 0; --k)
        d[k + 2] = d[k];
    d[0] = y[1] - y[0];
    d[1] = (y[2] - y[0]) * 0.5;
    for (int k = 0; k < n; ++k)
        d[k] /= spacing;
    return d;
}

// Running integral from the first sample, with s[0] = 0. Even positions follow from Simpson's rule
// over pairs of intervals, which cannot reach odd ones from 0, so s[5] comes from a six-point
// formula and s[3] and s[1] by subtracting Simpson steps. For y = 1 and spacing 1, s[5] = 5, s[3]
// = 5 - 2 = 3 and s[1] = 3 - 2 = 1.
Vector integrat(const double* y, double spacing, int n) {
    if (y == nullptr) {
        math_error("integrat", MathErrNullPointer);
        return nullptr;
    }
    if (n <= 6) {
        math_error("integrat", MathErrTooFewData);
        return nullptr;
    }
    Vector s(valloc(nullptr, n));
    if (!s)
        return nullptr;
    const double a = spacing / 3.0;
    s[0] = 0.0;
    s[2] = a * (y[0] + 4.0 * y[1] + y[2]);
    s[4] = s[2] + a * (y[2] + 4.0 * y[3] + y[4]);
    s[5] = a * (y[0] + 3.875 * (y[1] + y[4]) + 2.625 * (y[2] + y[3]) + y[5]);
    s[3] = s[5] - a * (y[3] + 4.0 * y[4] + y[5]);
    s[1] = s[3] - a * (y[1] + 4.0 * y[2] + y[3]);
    for (int k = 6; k < n; ++k)
        s[k] = s[k - 2] + a * (y[k - 2] + 4.0 * y[k - 1] + y[k]);
    return s;
}

// ---- Interpolation ----

double interp1(double x, const double* xa, const double* ya, int n, unsigned order) {
    if (xa == nullptr || ya == nullptr) {
        math_error("interp1", MathErrNullPointer);
        return 0.0;
    }
    if (n < 1) {
        math_error("interp1", MathErrTooFewData);
        return 0.0;
    }
    if (x < xa[0] || x > xa[n - 1]) {
        math_error("interp1", MathErrDomain);
        return 0.0;
    }
    if (order == 0 || order >= 10) {
        math_error("interp1", MathErrPolynomialOrder);
        return 0.0;
    }
    if (order >= static_cast<unsigned>(n)) {
        math_error("interp1", MathErrTooFewData);
        return 0.0;
    }
    const int w = static_cast<int>(order) + 1;
    const int start = interpolationStart(x, xa, n, w);
    double sum = 0.0;
    for (int r = start; r < start + w; ++r) {
        double basis = 0.0;
        if (!lagrangeBasis(x, xa, start, w, r, basis)) {
            math_error("interp1", MathErrIdenticalX);
            return 0.0;
        }
        sum += ya[r] * basis;
    }
    return sum;
}

// Second derivatives of the natural cubic spline, zero at both ends, from a tridiagonal system.
// For x = 0, 1, 2 and y = 0, 1, 0: sig = 0.5, p = 2 and u[1] = (6 * -2 / 2) / 2 = -3, so the
// result is 0, -3, 0. Two points skip the sweep and give a straight line.
Vector _slope(const double* xa, const double* ya, int n) {
    if (xa == nullptr || ya == nullptr) {
        math_error("_slope", MathErrNullPointer);
        return nullptr;
    }
    if (n < 2) {
        math_error("_slope", MathErrTooFewData);
        return nullptr;
    }
    // Every interval must be positive; checked before the sweep so that two points are covered.
    for (int i = 1; i < n; ++i) {
        if (!(xa[i] - xa[i - 1] > 0.0)) {
            math_error("_slope", MathErrIdenticalX);
            return nullptr;
        }
    }
    Vector y2(valloc(nullptr, n));
    const Vector u(valloc(nullptr, n - 1));
    if (!y2 || !u)
        return nullptr;
    y2[0] = 0.0;
    u[0] = 0.0;
    // In the forward sweep y2 temporarily holds the factor of the next unknown and u the
    // right-hand side; the backward loop turns them into the derivatives.
    for (int i = 1; i <= n - 2; ++i) {
        const double sig = (xa[i] - xa[i - 1]) / (xa[i + 1] - xa[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double du =
            (ya[i + 1] - ya[i]) / (xa[i + 1] - xa[i]) - (ya[i] - ya[i - 1]) / (xa[i] - xa[i - 1]);
        u[i] = (6.0 * du / (xa[i + 1] - xa[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    return y2;
}

// Takes y2 from _slope for the same table, whose abscissae must strictly ascend. There is no
// domain test: x outside the table continues the cubic of the first or last interval. With the
// table 0, 1, 0 above and x = 0.5, a = b = 0.5 and the result is 0.5 + (-0.375 * -3) / 6 = 0.6875.
double spline_eval(double x, const double* xa, const double* ya, int n, const double* y2) {
    if (xa == nullptr || ya == nullptr || y2 == nullptr) {
        math_error("spline_eval", MathErrNullPointer);
        return 0.0;
    }
    if (n < 2) {
        math_error("spline_eval", MathErrTooFewData);
        return 0.0;
    }
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (xa[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    const double h = xa[hi] - xa[lo];
    const double a = (xa[hi] - x) / h;
    const double b = (x - xa[lo]) / h;
    return a * ya[lo] + b * ya[hi] +
           ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

} // namespace numeric
