#include "ads/world/AdUvPatch.h"

#include "ads/world/DoubleMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Ro3 {

namespace {

// Cells of downloaded or modelled coordinates far outside the banner's
// texture are clamped so that the grid stays small.
const int32_t kPatchCellLimit = 1 << 16;

int32_t PatchCellClamped(float t)
{
    return std::clamp(AdUvPatch::GetCell(t), -kPatchCellLimit, kPatchCellLimit);
}

} // namespace

int32_t AdUvPatch::GetCell(float t)
{
    if (!(t > -2.0e9f && t < 2.0e9f))
        return t > 0.0f ? INT32_MAX / 2 : INT32_MIN / 2;
    const auto whole = static_cast<int32_t>(t);
    return t < 0.0f ? whole - 1 : whole;
}

Vector2f AdUvPatch::GetMeanUv() const
{
    if (uvs.empty())
        return Vector2f(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vector2f sum(0.0f, 0.0f);
    for (const Vector2f& uv : uvs)
        sum = sum + uv;
    return sum * (1.0f / static_cast<float>(uvs.size()));
}

bool AdUvPatch::Merge(AdUvPatch& a, const AdUvPatch& b)
{
    const Vector2f meanA = a.GetMeanUv();
    const Vector2f meanB = b.GetMeanUv();
    if (GetCell(meanA.x) != GetCell(meanB.x) || GetCell(meanA.y) != GetCell(meanB.y))
        return false;
    for (size_t i = 0; i < a.positions.size(); ++i) {
        for (size_t j = 0; j < b.positions.size(); ++j) {
            if (std::memcmp(&a.positions[i], &b.positions[j], sizeof(Vector3f)) == 0 &&
                std::memcmp(&a.uvs[i], &b.uvs[j], sizeof(Vector2f)) == 0) {
                a.positions.insert(a.positions.end(), b.positions.begin(), b.positions.end());
                a.uvs.insert(a.uvs.end(), b.uvs.begin(), b.uvs.end());
                return true;
            }
        }
    }
    return false;
}

bool AdUvPatch::FitCorners(const AdUvPatch& patch, const Vector2f uvCorners[4], std::array<Vector3f, 4>& corners)
{
    const auto n = static_cast<int32_t>(std::min(patch.positions.size(), patch.uvs.size()));
    if (n < 1)
        return false;
    DoubleMatrix a(n, 3);
    std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n)), zs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        a.At(i, 0) = 1.0;
        a.At(i, 1) = patch.uvs[static_cast<size_t>(i)].x;
        a.At(i, 2) = patch.uvs[static_cast<size_t>(i)].y;
        xs[static_cast<size_t>(i)] = patch.positions[static_cast<size_t>(i)].x;
        ys[static_cast<size_t>(i)] = patch.positions[static_cast<size_t>(i)].y;
        zs[static_cast<size_t>(i)] = patch.positions[static_cast<size_t>(i)].z;
    }
    const DoubleMatrix transposed = a.Transpose();
    DoubleMatrix inverse(3, 3);
    // All coordinates on one line: no plane fits, and the patch gives no
    // rectangle rather than corners from a failed inversion.
    if (!transposed.Multiply(a).Invert(inverse))
        return false;
    const DoubleMatrix solve = inverse.Multiply(transposed);
    const std::vector<double> cx = solve.MultiplyVector(xs);
    const std::vector<double> cy = solve.MultiplyVector(ys);
    const std::vector<double> cz = solve.MultiplyVector(zs);
    const Vector2f mean = patch.GetMeanUv();
    const double tu = GetCell(mean.x);
    const double tv = GetCell(mean.y);
    for (int32_t k = 0; k < 4; ++k) {
        const double u = uvCorners[k].x + tu;
        const double v = uvCorners[k].y + tv;
        corners[static_cast<size_t>(k)] =
            Vector3f(static_cast<float>(cx[0] + cx[1] * u + cx[2] * v), static_cast<float>(cy[0] + cy[1] * u + cy[2] * v),
                     static_cast<float>(cz[0] + cz[1] * u + cz[2] * v));
    }
    return true;
}

std::vector<std::array<Vector3f, 4>> AdUvPatch::BuildRectangles(const std::vector<int32_t>& indices,
                                                                 const std::vector<Vector3f>& positions,
                                                                 const std::vector<Vector2f>& uvs,
                                                                 const Vector2f outerCorners[4],
                                                                 const Vector2f innerCorners[4])
{
    std::vector<std::array<Vector3f, 4>> rectangles;
    const size_t vertexCount = std::min(positions.size(), uvs.size());
    if (vertexCount == 0)
        return rectangles;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (size_t i = 0; i < vertexCount; ++i) {
        minX = std::min(minX, PatchCellClamped(uvs[i].x));
        maxX = std::max(maxX, PatchCellClamped(uvs[i].x));
        minY = std::min(minY, PatchCellClamped(uvs[i].y));
        maxY = std::max(maxY, PatchCellClamped(uvs[i].y));
    }
    float minU = 1.0f, maxU = 0.0f, minV = 1.0f, maxV = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
        minU = std::min(minU, outerCorners[k].x);
        maxU = std::max(maxU, outerCorners[k].x);
        minV = std::min(minV, outerCorners[k].y);
        maxV = std::max(maxV, outerCorners[k].y);
    }
    // Cells are looked up sparsely: only cells holding triangles cost memory.
    const int64_t width = static_cast<int64_t>(maxX) - minX + 1;
    std::vector<std::pair<int64_t, std::vector<AdUvPatch>>> cells;
    auto cellPatches = [&cells](int64_t key) -> std::vector<AdUvPatch>& {
        for (auto& cell : cells)
            if (cell.first == key)
                return cell.second;
        cells.emplace_back(key, std::vector<AdUvPatch>());
        return cells.back().second;
    };
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const int32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        const auto inside = [vertexCount](int32_t i) { return i >= 0 && static_cast<size_t>(i) < vertexCount; };
        if (!inside(i0) || !inside(i1) || !inside(i2))
            continue;
        const float cu = (uvs[static_cast<size_t>(i0)].x + uvs[static_cast<size_t>(i1)].x +
                          uvs[static_cast<size_t>(i2)].x) * 0.33333334f;
        const float cv = (uvs[static_cast<size_t>(i0)].y + uvs[static_cast<size_t>(i1)].y +
                          uvs[static_cast<size_t>(i2)].y) * 0.33333334f;
        float fu = cu - std::trunc(cu);
        float fv = cv - std::trunc(cv);
        if (fu < 0.0f)
            fu += 1.0f;
        if (fv < 0.0f)
            fv += 1.0f;
        if (!(minU <= fu && fu <= maxU && minV <= fv && fv <= maxV))
            continue;
        AdUvPatch patch;
        for (int32_t i : {i0, i1, i2}) {
            patch.positions.push_back(positions[static_cast<size_t>(i)]);
            patch.uvs.push_back(uvs[static_cast<size_t>(i)]);
        }
        const int64_t key = (PatchCellClamped(cu) - minX) + (static_cast<int64_t>(PatchCellClamped(cv)) - minY) * width;
        std::vector<AdUvPatch>& list = cellPatches(key);
        bool merged = false;
        for (AdUvPatch& existing : list) {
            if (Merge(existing, patch)) {
                merged = true;
                break;
            }
        }
        if (!merged)
            list.push_back(std::move(patch));
    }
    // In grid order: row by row of cells.
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& cell : cells) {
        std::vector<AdUvPatch>& list = cell.second;
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j)
                if (list[j].positions.size() > 2 && Merge(list[i], list[j])) {
                    list[j].positions.clear();
                    list[j].uvs.clear();
                }
        for (const AdUvPatch& patch : list) {
            if (patch.positions.size() <= 3)
                continue;
            std::array<Vector3f, 4> corners;
            if (FitCorners(patch, innerCorners, corners))
                rectangles.push_back(corners);
        }
    }
    return rectangles;
}

} // namespace Ro3
