#pragma once
// The achievement manager; the application tells it when the menu opens.
namespace Ro3 {

class AchievementManagerAccess {
public:
    virtual ~AchievementManagerAccess() = default;
    virtual void OnMenuOpened() = 0;
};

} // namespace Ro3
