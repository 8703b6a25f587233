// The matrix and vector library of the reduction server ("Mathlib"): registered allocation of
// vectors and matrices, LU decomposition and inversion, convolution, differentiation,
// integration, Lagrange interpolation and natural cubic splines. Used by the spectrum routines
// (DataRed/functions) and by the dataset's energy-scale, smoothing, derivative and integral code.
//
// The routines never throw. A failure records an error code (see MathError) through math_error
// and the routine returns null (vectors, matrices) or 0. Every vector or matrix a routine returns
// is new and belongs to the caller: the Vector and Matrix holders release it with vfree / mxfree.
#pragma once

#include <cstddef>
#include <memory>

namespace numeric {

// Error codes of the library; mathErrorMessage gives their texts.
enum MathError : int {
    MathErrNone = 0,
    MathErrNoMemory = 1,
    MathErrArrayTooLarge = 2,
    MathErrNullPointer = 3,
    MathErrSingular = 4,
    MathErrUnderdetermined = 5,
    MathErrWindowType = 6,
    MathErrDomain = 7,
    MathErrFactor = 8,
    MathErrNdec = 9,
    MathErrTooFewData = 10,
    MathErrNout = 11,
    MathErrInterpolationPoint = 12,
    MathErrNegativeProbability = 13,
    MathErrFftDataLength = 14,
    MathErrFftPowerOfTwo = 15,
    MathErrIntegralLimits = 16,
    MathErrRounding = 17,
    MathErrZeroStep = 18,
    MathErrK0 = 19,
    MathErrIdenticalX = 20,
    MathErrPolynomialOrder = 21,
    MathErrFileOpen = 22,
    MathErrFileWrite = 23,
    MathErrFileRead = 24,
    MathErrCurves = 25,
    MathErrFileHeader = 26,
    MathErrRealSize = 27,
    MathErrNoMinimum = 28,
    MathErrNoConvergence = 29,
    MathErrGradient = 30,
    MathErrLeastSquaresUser = 31,
};

// ---- Error state (process-wide) ----

// The message of a code ("No errors detected", "Singular matrix", ...); empty outside 0 to 31.
const char* mathErrorMessage(int code);
// The code of the last failure; 0 until a routine fails. Never cleared.
int mathLastError();
// The print switch: a failure writes its report to standard error. On by default.
bool mathErrorPrints();
void setMathErrorPrint(bool on);
// The exit switch: a failure ends the process with status 1. On by default; the spectrum
// routines' module turns both switches off when it is loaded.
bool mathErrorExits();
void setMathErrorExit(bool on);

// Records code as the last error; prints "\n***> Mathlib error in function: <name>\n <message>\n"
// to standard error when the print switch is on; ends the process when the exit switch is on.
void math_error(const char* name, int code);

// ---- Allocation ----

// Allocator primitives. A block they return is registered and owned by the library until vfree /
// mxfree releases it; hold it in a Vector / Matrix to have that done.
//
// valloc: existing returned unchanged when not null; else a new zeroed vector of n doubles.
// n = 0 gives null without an error; n < 0 or a failed allocation gives MathErrNoMemory and
// null. A block whose registration alone failed is still returned (and never released).
double* valloc(double* existing, int n);
// Sets the n elements of v to value; null v: MathErrNullPointer.
void vinit(double* v, int n, double value);
// Releases a vector made by valloc; null or foreign addresses are ignored.
void vfree(double* v);
// A matrix of rows x cols: an array of row pointers, row i pointing at data + i * cols. With a
// data area of the caller's only the pointer array is made (the data stay the caller's); else
// the new block holds zeroed data after the pointers. rows or cols 0 gives null without an
// error; negative sizes or a failed allocation or registration give MathErrNoMemory and null.
double** mxalloc(double* data, int rows, int cols);
// Releases a matrix made by mxalloc (not a data area of the caller's); null or foreign
// addresses are ignored.
void mxfree(double** m);
// Number of registered blocks not yet released (a diagnostic for leak checks).
std::size_t mathLiveBlocks();

struct VectorRelease {
    void operator()(double* v) const noexcept { vfree(v); }
};
struct MatrixRelease {
    void operator()(double** m) const noexcept { mxfree(m); }
};
// Owning holders: m[i][j] reads element (i, j) of a Matrix, v[i] element i of a Vector.
using Vector = std::unique_ptr<double[], VectorRelease>;
using Matrix = std::unique_ptr<double*[], MatrixRelease>;

// Copies rows * cols doubles, as one run from row 0 of the source's data, into the
// destination's data. Either null: MathErrNullPointer.
void mxcopy(double* const* dst, const double* const* src, int rows, int cols);
// A new matrix holding a copy of src; null src: MathErrNullPointer and null.
Matrix mxdup(const double* const* src, int rows, int cols);

// ---- Linear algebra ----

// Crout factorisation with scaled partial pivoting, in place: a (n x n) receives the unit lower
// factor below the diagonal and the upper factor on and above it, for the row-permuted matrix.
// The result holds in element j the row (0-based, as a double) exchanged with row j at step j.
// A singular matrix gives MathErrSingular and null (a then holds partial results).
Vector decomp_(double* const* a, int n);
// Solves lu * x = b for the factors and pivots of decomp_; b receives the solution.
void lu_solve(double* b, const double* pivot, const double* const* lu, int n);
// The inverse of a (n x n), which is left unchanged. Null a: MathErrNullPointer; singular:
// MathErrSingular; allocation: MathErrNoMemory; null in each case.
Matrix mxinv(const double* const* a, int n);

// ---- Signals ----

// Slides a kernel h of m values over x of n values in steps of step. nout receives
// (n - m) / step + 1, the number of outputs; the vector has room for n / step + 1 values.
// Plain: out[i] = sum over j < m of h[j] * x[i*step + j]. Symmetric: only the first half
// (m / 2 values, plus the centre value for odd m) of h is given and out[i] = sum over
// j < m/2 of h[j] * (x[i*step + j] +/- x[i*step + m-1-j]), + for sign >= 0, - for sign < 0; for
// sign >= 0 and odd m, h[m/2] * x[i*step + m/2] is added.
// Null x or h: MathErrNullPointer; m < 1 or step < 1: MathErrDomain; m > n: MathErrTooFewData.
Vector convolve(const double* x, int n, const double* h, int m, int step, int sign, bool symmetric,
                int& nout);
// First derivative of y (n values, spacing apart) by the five-point rule, with one-sided and
// central differences at the two points of either end. The vector has room for n + 1 values
// of which n are used. Null y: MathErrNullPointer; n < 5: MathErrTooFewData; spacing 0:
// MathErrZeroStep.
Vector deriv(const double* y, double spacing, int n);
// Running integral S[k] of y from point 0 to point k (n values): Simpson's rule chained from
// point 0 for even k and from a six-point start at point 5 for odd k. Null y:
// MathErrNullPointer; n <= 6: MathErrTooFewData.
Vector integrat(const double* y, double spacing, int n);

// ---- Interpolation ----

// Lagrange interpolation of degree order at x through the order + 1 entries of the tables
// (xa ascending, n entries) nearest to x. 0 on failure: x outside xa[0] .. xa[n-1]:
// MathErrDomain; order 0 or above 9: MathErrPolynomialOrder; order >= n: MathErrTooFewData;
// equal abscissae in the window: MathErrIdenticalX; null tables: MathErrNullPointer.
double interp1(double x, const double* xa, const double* ya, int n, unsigned order);
// Second derivatives of the natural cubic spline through the tables (xa strictly ascending).
// Abscissae not strictly ascending: MathErrIdenticalX; fewer than two entries:
// MathErrTooFewData; null tables: MathErrNullPointer; null in each case.
Vector _slope(const double* xa, const double* ya, int n);
// The spline's value at x, from the tables and the second derivatives of _slope. Outside the
// table the cubic of the first or last interval continues. Null arguments: MathErrNullPointer;
// n < 2: MathErrTooFewData; 0 in each case.
double spline_eval(double x, const double* xa, const double* ya, int n, const double* y2);

} // namespace numeric
