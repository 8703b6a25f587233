#include "DataRed/PkListClone/MathUtilities.h"

#include "common/Exception.h"

#include <limits>
#include <new>

namespace PKFIT {

namespace {

// Element counts beyond this are refused rather than attempted.
constexpr int64_t MaxElements = std::numeric_limits<int32_t>::max();

// n zeroed elements of T, or null when n is out of range or the allocation fails.
template <class T> std::unique_ptr<T[]> allocZeroed(int64_t n) {
    if (n < 1 || n > MaxElements)
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(n)]());
}

} // namespace

void MathUtilitiesError(const std::string& text) {
    throw Exception(text);
}

Vector AllocVector(int32_t nl, int32_t nh) {
    Vector v;
    v.m_storage = allocZeroed<double>(int64_t{nh} - nl + 2);
    if (!v.m_storage)
        MathUtilitiesError("allocation failure in vector()");
    v.m_low = nl;
    v.m_high = nh;
    return v;
}

void FreeVector(Vector& v, int32_t /*nl*/, int32_t /*nh*/) {
    v = Vector();
}

Matrix AllocMatrix(int32_t nrl, int32_t nrh, int32_t ncl, int32_t nch) {
    const int64_t nrow = int64_t{nrh} - nrl + 1;
    const int64_t ncol = int64_t{nch} - ncl + 1;
    Matrix m;
    m.m_rows = nrow < 0 ? nullptr : allocZeroed<double*>(nrow + 1);
    if (!m.m_rows)
        MathUtilitiesError("allocation failure 1 in matrix()");
    m.m_block = ncol < 0 ? nullptr : allocZeroed<double>(nrow * ncol + 1);
    if (!m.m_block)
        MathUtilitiesError("allocation failure 2 in matrix()");
    for (int64_t r = 0; r < nrow; ++r)
        m.m_rows[static_cast<size_t>(r + 1)] = m.m_block.get() + 1 + r * ncol;
    m.m_rowLow = nrl;
    m.m_rowHigh = nrh;
    m.m_colLow = ncl;
    m.m_colHigh = nch;
    return m;
}

void FreeMatrix(Matrix& m, int32_t /*nrl*/, int32_t /*nrh*/, int32_t /*ncl*/, int32_t /*nch*/) {
    m = Matrix();
}

} // namespace PKFIT
