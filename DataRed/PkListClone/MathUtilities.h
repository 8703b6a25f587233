// The fit engine's small numeric utilities: vectors and matrices of doubles addressed with the
// index ranges they were allocated with (1-based in the simplex), and their allocation error.
// Used by the annealing simplex and its schedule.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace PKFIT {

// Reports an allocation failure of the utilities: raises the framework Exception with text, so
// that the member boundary reports it; the host process carries on.
[[noreturn]] void MathUtilitiesError(const std::string& text);

// A vector usable with the indexes nl..nh; storage for nh - nl + 2 doubles, one spare. Owns its
// storage; a default-constructed vector is empty.
class Vector {
public:
    Vector() = default;

    double& operator[](int32_t i) { return m_storage[static_cast<size_t>(i - m_low + 1)]; }
    double operator[](int32_t i) const { return m_storage[static_cast<size_t>(i - m_low + 1)]; }

    // The elements nl..nh in order.
    std::span<double> Span() { return {m_storage.get() + 1, Size()}; }
    std::span<const double> Span() const { return {m_storage.get() + 1, Size()}; }

    int32_t Low() const { return m_low; }
    int32_t High() const { return m_high; }
    bool Empty() const { return !m_storage; }

private:
    friend Vector AllocVector(int32_t nl, int32_t nh);
    friend void FreeVector(Vector& v, int32_t nl, int32_t nh);

    size_t Size() const { return m_storage ? static_cast<size_t>(m_high - m_low + 1) : 0; }

    std::unique_ptr<double[]> m_storage;
    int32_t m_low = 1;
    int32_t m_high = 0;
};

// One row of a Matrix, usable with the column indexes ncl..nch.
class MatrixRow {
public:
    MatrixRow(double* first, int32_t ncl, int32_t count)
        : m_first(first), m_low(ncl), m_count(count) {}

    double& operator[](int32_t j) const { return m_first[j - m_low]; }
    std::span<double> Span() const { return {m_first, static_cast<size_t>(m_count)}; }

private:
    double* m_first;
    int32_t m_low;
    int32_t m_count;
};

// A matrix usable as m[i][j] for i in nrl..nrh and j in ncl..nch: row pointers and all rows in
// one block. Owns both.
class Matrix {
public:
    Matrix() = default;

    MatrixRow operator[](int32_t i) const {
        return {m_rows[static_cast<size_t>(i - m_rowLow + 1)], m_colLow, m_colHigh - m_colLow + 1};
    }

    int32_t RowLow() const { return m_rowLow; }
    int32_t RowHigh() const { return m_rowHigh; }
    int32_t ColLow() const { return m_colLow; }
    int32_t ColHigh() const { return m_colHigh; }
    bool Empty() const { return !m_block; }

private:
    friend Matrix AllocMatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
    friend void FreeMatrix(Matrix& m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);

    std::unique_ptr<double*[]> m_rows;
    std::unique_ptr<double[]> m_block;
    int32_t m_rowLow = 1;
    int32_t m_rowHigh = 0;
    int32_t m_colLow = 1;
    int32_t m_colHigh = 0;
};

// A zeroed vector for the indexes nl..nh (nh >= nl - 1). Failure: "allocation failure in
// vector()".
Vector AllocVector(int32_t nl, int32_t nh);
// Releases v at once (it is released anyway when it goes out of scope).
void FreeVector(Vector& v, int32_t nl, int32_t nh);

// A zeroed matrix for rows nrl..nrh and columns ncl..nch. Failures: "allocation failure 1 in
// matrix()" (the row pointers), "allocation failure 2 in matrix()" (the block).
Matrix AllocMatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);
void FreeMatrix(Matrix& m, int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch);

} // namespace PKFIT
