/*
 * Checks an eigenvalue solver for symmetric 3×3 matrices by putting its results back into the
 * defining equation. A matrix is copied into the solver element by element, Solve runs next, and
 * the pairs are read after that and checked against the original matrix. Further tests fix the
 * exact answer for a diagonal matrix, the report of a failed solve, and the values returned for
 * bad indices or another size.
 */
#include "core/math/SymmetricEigen3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace SymmetricEigen3TestLocal {

using namespace Ro3;

namespace {

// Fills both halves of the matrix but does not solve, so the caller must run Solve before reading
// results.
SymmetricEigen3 SolverFor(const float (&m)[3][3])
{
    SymmetricEigen3 solver(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            solver.SetElement(r, c, m[r][c]);
    return solver;
}

// A·v = λ·v for each pair, the vectors orthonormal with determinant +1, the
// values increasing.
void CheckDecomposition(const float (&m)[3][3], const SymmetricEigen3& solver, float tolerance)
{
    Matrix3f vectors;
    for (int i = 0; i < 3; ++i) {
        const Vector3f v = solver.GetEigenvector(i);
        vectors.SetColumn(i, v);
        EXPECT_NEAR(v.Length(), 1.0f, tolerance);
        const float lambda = solver.GetEigenvalue(i);
        for (int r = 0; r < 3; ++r) {
            const float product = m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z;
            EXPECT_NEAR(product, lambda * v[r], tolerance) << "pair " << i << " row " << r;
        }
    }
    // Equal neighbours are allowed, as the zero matrix has three equal eigenvalues.
    EXPECT_LE(solver.GetEigenvalue(0), solver.GetEigenvalue(1));
    EXPECT_LE(solver.GetEigenvalue(1), solver.GetEigenvalue(2));
    // This also covers orthogonality: three vectors of length 1 reach a determinant of 1 just when
    // they are perpendicular to one another.
    EXPECT_NEAR(vectors.Determinant(), 1.0f, tolerance);
    EXPECT_TRUE(solver.IsRotation());
}

} // namespace

TEST(SymmetricEigen3, KnownMatrixEigenvalues)
{
    // Eigenvalues 2 − √2, 2, 2 + √2 with vectors (1, √2, 1)/2, (1, 0, −1)/√2,
    // (1, −√2, 1)/2.
    const float m[3][3] = {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}};
    SymmetricEigen3 solver = SolverFor(m);
    ASSERT_TRUE(solver.Solve());
    EXPECT_NEAR(solver.GetEigenvalue(0), 2.0f - std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(solver.GetEigenvalue(1), 2.0f, 1e-5f);
    EXPECT_NEAR(solver.GetEigenvalue(2), 2.0f + std::sqrt(2.0f), 1e-5f);
    const Vector3f v0 = solver.GetEigenvector(0);
    // An eigenvector is fixed only up to its sign, so absolute values are compared; √0.5 is the
    // √2/2 of the known vector.
    EXPECT_NEAR(std::fabs(v0.x), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(v0.y), std::sqrt(0.5f), 1e-5f);
    CheckDecomposition(m, solver, 1e-5f);
}

TEST(SymmetricEigen3, DecomposesATableOfSymmetricMatrices)
{
    struct Case {
        float m[3][3];
    };
    const Case cases[] = {
        {{{4, 1, 2}, {1, 3, 0.5f}, {2, 0.5f, 5}}},           // full
        {{{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}},                 // diagonal, needs sorting
        {{{9, 0, 0}, {0, 4, 0}, {0, 0, 1}}},                 // diagonal, reversed: two column swaps
        {{{2, 1, 0}, {1, 2, 0}, {0, 0, 7}}},                 // a02 = 0: no reflection
        {{{1, 0, 1e-3f}, {0, 1, 0}, {1e-3f, 0, 1}}},         // nearly equal eigenvalues
        {{{-3, 2, -1}, {2, 0, 4}, {-1, 4, -6}}},             // negative eigenvalues
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},                 // zero
        {{{1e4f, 3, 7}, {3, 1e-2f, 0.5f}, {7, 0.5f, 2}}},    // wide spread
    };
    for (const Case& c : cases) {
        SymmetricEigen3 solver = SolverFor(c.m);
        EXPECT_TRUE(solver.Solve());
        // The tolerance is absolute, so it grows with the largest entry, giving 0.2 for the matrix
        // with 1e4. Starting at 1 keeps it above zero for the zero matrix.
        float scale = 1.0f;
        for (const auto& row : c.m)
            for (float v : row)
                scale = std::max(scale, std::fabs(v));
        CheckDecomposition(c.m, solver, 2e-5f * scale);
    }
}

TEST(SymmetricEigen3, DiagonalMatrixGivesAxisVectorsInIncreasingOrder)
{
    const float m[3][3] = {{9, 0, 0}, {0, 4, 0}, {0, 0, 1}};
    SymmetricEigen3 solver = SolverFor(m);
    ASSERT_TRUE(solver.Solve());
    // The input is already diagonal, so the values are its own entries in a new order and are
    // compared exactly.
    EXPECT_EQ(solver.GetEigenvalue(0), 1.0f);
    EXPECT_EQ(solver.GetEigenvalue(1), 4.0f);
    EXPECT_EQ(solver.GetEigenvalue(2), 9.0f);
    // Swapping columns 0 and 2 makes a reflection, so the first column is negated.
    EXPECT_EQ(solver.GetEigenvector(0), Vector3f(0, 0, -1));
    EXPECT_EQ(solver.GetEigenvector(1), Vector3f(0, 1, 0));
    EXPECT_EQ(solver.GetEigenvector(2), Vector3f(1, 0, 0));
}

TEST(SymmetricEigen3, NonConvergenceIsReportedAndValuesKept)
{
    const float m[3][3] = {{NAN, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    SymmetricEigen3 solver = SolverFor(m);
    // The NaN entry makes Solve report failure, yet IsRotation is still expected to hold.
    EXPECT_FALSE(solver.Solve());
    EXPECT_TRUE(solver.IsRotation());
}

TEST(SymmetricEigen3, OutOfRangeAccessAndOtherSizes)
{
    const float m[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    SymmetricEigen3 solver = SolverFor(m);
    ASSERT_TRUE(solver.Solve());
    // Valid indices run from 0 to 2; the ones tried outside that range yield FLT_MAX.
    EXPECT_EQ(solver.GetEigenvalue(3), FLT_MAX);
    EXPECT_EQ(solver.GetEigenvalue(-1), FLT_MAX);
    EXPECT_EQ(solver.GetEigenvector(3), Vector3f(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(solver.GetElement(5, 0), FLT_MAX);
    solver.SetElement(3, 3, 1.0f); // ignored

    // Size 4 can be constructed but not solved. Afterwards the eigenvector reads as zero and the
    // eigenvalue as FLT_MAX, so the two fallbacks differ.
    SymmetricEigen3 other(4);
    EXPECT_FALSE(other.Solve());
    EXPECT_EQ(other.GetEigenvector(0), Vector3f::ZERO);
    EXPECT_EQ(other.GetEigenvalue(0), FLT_MAX);
}

} // namespace SymmetricEigen3TestLocal
