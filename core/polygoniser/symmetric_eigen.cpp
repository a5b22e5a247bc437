#include "core/polygoniser/symmetric_eigen.h"

#include <cmath>

namespace corvane {

namespace {

/// A matrix on its way to diagonal form, and the rotations so far.
struct Diagonalisation {
    double diagonal[3];
    double across[3]; ///< for each axis, the element that joins the other two: yz, xz, xy
    Vector3D vectors[3];

    /// The index in `across` of the element of largest magnitude; the lowest among equals.
    int pivot() const
    {
        const int other = std::abs(across[2]) > std::abs(across[1]) ? 2 : 1;
        return std::abs(across[other]) > std::abs(across[0]) ? other : 0;
    }

    /// Turns about the axis `r` so that `across[r]` vanishes; false when the angle is too small to change anything.
    bool rotateAbout(int r)
    {
        const int p = r == 0 ? 1 : 0;
        const int q = r == 2 ? 1 : 2;
        const double pp = diagonal[p], qq = diagonal[q], pq = across[r], rp = across[q], rq = across[p];
        const double theta = (qq - pp) * 0.5 / pq;
        const double t = (theta >= 0 ? 1 : -1) / (std::sqrt(theta * theta + 1) + std::abs(theta));
        const double c = 1 / std::sqrt(t * t + 1);
        if (c == 1) return false;

        const double s = t * c;
        diagonal[p] = c * c * pp + s * s * qq - 2 * c * s * pq;
        diagonal[q] = c * c * qq + s * s * pp + 2 * c * s * pq;
        across[r] = 0;
        across[q] = c * rp - s * rq;
        across[p] = s * rp + c * rq;

        const Vector3D vp = vectors[p], vq = vectors[q];
        vectors[p] = c * vp - s * vq;
        vectors[q] = s * vp + c * vq;
        return true;
    }

    EigenSystem3 sorted() const
    {
        const bool a = diagonal[0] >= diagonal[1], b = diagonal[1] >= diagonal[2], c = diagonal[2] >= diagonal[0];
        if (a == b) return c ? permuted(2, 1, 0) : permuted(0, 1, 2);
        if (a == c) return b ? permuted(1, 0, 2) : permuted(2, 0, 1);
        return a ? permuted(0, 2, 1) : permuted(1, 2, 0);
    }

    EigenSystem3 permuted(int i, int j, int k) const
    {
        const bool keepsHandedness = j == (i + 1) % 3;
        return {{diagonal[i], diagonal[j], diagonal[k]},
                {vectors[i], vectors[j], keepsHandedness ? vectors[k] : -vectors[k]}};
    }
};

} // namespace

EigenSystem3 jacobiEigen3(const SymmetricMatrix3& matrix, std::uint32_t rotationLimit, double tolerance)
{
    Diagonalisation work{
        {matrix.xx, matrix.yy, matrix.zz}, {matrix.yz, matrix.xz, matrix.xy}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const double threshold = tolerance * (std::abs(matrix.xx) + std::abs(matrix.yy) + std::abs(matrix.zz));

    for (std::uint32_t rotation = 0; rotation < rotationLimit; ++rotation) {
        const int axis = work.pivot();
        const double pivot = std::abs(work.across[axis]);
        if (pivot == 0 || pivot < threshold || !work.rotateAbout(axis)) break;
    }
    return work.sorted();
}

} // namespace corvane
