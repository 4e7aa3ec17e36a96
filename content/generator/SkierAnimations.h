#pragma once
// The skier's animation files (below "scene/skier/ani/") in the order the
// skier resource loads them, each with its group and the indices its name
// carries: the 36 turning clips "h%ul%us%uk%u" (l outermost, k innermost),
// the 9 jumping clips "j%ul%u", the 6 finishing and 3 starting clips, the
// menu clip, the missed-flag and the look-back clips. The generator writes
// them; the track view loads them.
#include <cstdio>
#include <string>
#include <vector>

namespace ContentGenerator {

struct SkierAnimation {
    enum Group { TURN, JUMP, FINISH, START, MENU, MISS_FLAG, LOOK_BACK };
    std::string name;
    Group group;
    // TURN: h, l, s, k; JUMP: j, l; FINISH and START: n; else none.
    int index[4];
};

inline std::vector<SkierAnimation> SkierAnimations()
{
    std::vector<SkierAnimation> list;
    char name[32];
    for (int l = 1; l <= 3; ++l)
        for (int h = 1; h <= 3; ++h)
            for (int s = 1; s <= 2; ++s)
                for (int k = 1; k <= 2; ++k) {
                    std::snprintf(name, sizeof(name), "h%ul%us%uk%u", h, l, s, k);
                    list.push_back({name, SkierAnimation::TURN, {h, l, s, k}});
                }
    for (int j = 1; j <= 3; ++j)
        for (int l = 1; l <= 3; ++l) {
            std::snprintf(name, sizeof(name), "j%ul%u", j, l);
            list.push_back({name, SkierAnimation::JUMP, {j, l, 0, 0}});
        }
    for (int n = 1; n <= 6; ++n)
        list.push_back({"ziel_c_0" + std::to_string(n), SkierAnimation::FINISH, {n, 0, 0, 0}});
    for (int n = 1; n <= 3; ++n)
        list.push_back({"start_c_0" + std::to_string(n), SkierAnimation::START, {n, 0, 0, 0}});
    list.push_back({"menu", SkierAnimation::MENU, {0, 0, 0, 0}});
    list.push_back({"SkierMissFlagAnimSource", SkierAnimation::MISS_FLAG, {0, 0, 0, 0}});
    list.push_back({"SkierLookBackAnimSource", SkierAnimation::LOOK_BACK, {0, 0, 0, 0}});
    return list;
}

} // namespace ContentGenerator
