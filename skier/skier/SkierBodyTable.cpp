/*
 * Constant tables describe a jointed figure, and two lookups hand out references into them. A body
 * row picks its shape by index, so several bodies share one shape and an edit to a shape row
 * reaches all of them. Both tables are constant, so a returned reference stays good for the rest
 * of the run.
 */
#include "skier/skier/SkierBodyTable.h"

namespace Ro3 {

namespace {

constexpr float F = SkierBodyTable::kFree;

// Body rows refer to these by position, so reordering them means renumbering the shape column
// below. Row 1 alone serves seven bodies.
const SkierBodyTable::Shape kShapes[SkierBodyTable::kShapeCount] = {
    {true, Vector3f(0.13f, 0.15f, 0.12f)},  // 0 root, back
    {false, Vector3f(0.05f, 0.13f, 0.05f)}, // 1 limbs
    {false, Vector3f(0.1f, 0.16f, 0.05f)},  // 2 right shin
    {true, Vector3f(0.05f, 0.1f, 1.0f)},    // 3 feet
    {true, Vector3f(0.06f, 0.06f, 0.6f)},   // 4 poles
    {true, Vector3f(0.13f, 0.13f, 0.13f)},  // 5 head
    {true, Vector3f(0.05f, 0.051f, 0.051f)} // 6 chest
};

const Vector3f kNone(0.0f, 0.0f, 0.0f);

// The kni_r row, for example, runs toward frs_r with mass 10 and shape 2, its first axis free and
// the others at 1.3 and 0.3. The first row has neither a second bone nor an offset, so it gives no
// direction.
const SkierBodyTable::Body kBodies[SkierBodyTable::kBodyCount] = {
    {"rootbone_animated", nullptr, kNone, 20, 0, {0.01f, F, 0.01f}, {10, 0, 20}, 5, 0.2f, true, false},
    {"hft_r", "kni_r", kNone, 25, 1, {0, 0, 0}, {0, 10, 5}, 5, 0.2f, true, false},
    {"hft_l", "kni_l", kNone, 25, 1, {0, 0, 0}, {0, 10, 5}, 5, 0.2f, true, false},
    {"kni_r", "frs_r", kNone, 10, 2, {F, 1.3f, 0.3f}, {0, 14, 14}, 0.8f, 0.2f, true, false},
    {"kni_l", "frs_l", kNone, 10, 1, {F, 1.3f, 0.3f}, {0, 14, 14}, 0.8f, 0.2f, true, false},
    {"elb_2_r", "hnd_r", kNone, 3, 1, {0.07f, F, 0.07f}, {2, 0, 2}, 0.2f, 0.2f, true, false},
    {"elb_2_l", "hnd_l", kNone, 3, 1, {0.07f, F, 0.07f}, {2, 0, 2}, 0.2f, 0.2f, false, false},
    {"slt_2_r", "elb_2_r", kNone, 5, 1, {0.2f, F, 0.2f}, {15, 0, 15}, 0.5f, 0.2f, false, false},
    {"slt_2_l", "elb_2_l", kNone, 5, 1, {0.2f, F, 0.2f}, {15, 0, 15}, 0.5f, 0.2f, false, false},
    {"rkn_c", "slt_c", kNone, 10, 0, {0.15f, F, 0}, {4, 0, 2}, 0.6f, 0.2f, false, false},
    {"brs_c", "slt_c", kNone, 10, 6, {0.15f, F, 0}, {4, 0, 2}, 0.6f, 0.2f, false, false},
    {"hls_1_c", nullptr, Vector3f(0.0f, 0.2f, 0.0f), 6, 5, {0.08f, F, 0.04f}, {10, 0, 20}, 0.6f, 0.2f, false, false},
    {"ctrl_stk_r", nullptr, Vector3f(0.0f, 0.0f, -0.6f), 2, 4, {0, 0, 0}, {0, 0, 0}, 0.6f, 0.2f, false, true},
    {"ctrl_stk_l", nullptr, Vector3f(0.0f, 0.0f, -0.6f), 2, 4, {0, 0, 0}, {0, 0, 0}, 0.6f, 0.2f, false, true},
    {"frs_r", nullptr, Vector3f(0.0f, -0.1f, 0.0f), 5, 3, {0.1f, F, 0.01f}, {100, 0, 20}, 2, 0.05f, false, true},
    {"frs_l", nullptr, Vector3f(0.0f, -0.1f, 0.0f), 5, 3, {0.1f, F, 0.01f}, {100, 0, 20}, 2, 0.05f, false, true},
};

} // namespace

const SkierBodyTable::Shape& SkierBodyTable::GetShape(int32_t index)
{
    return kShapes[index < 0 ? 0 : (index >= kShapeCount ? kShapeCount - 1 : index)];
}

const SkierBodyTable::Body& SkierBodyTable::GetBody(int32_t index)
{
    // An index out of range gives the nearest end row: -1 gives row 0 and 16 gives row 15.
    return kBodies[index < 0 ? 0 : (index >= kBodyCount ? kBodyCount - 1 : index)];
}

} // namespace Ro3
