#pragma once
// What the network layer needs of the ad manager: forgetting the collected ad
// statistics once the server has accepted them.
namespace Ro3 {

class NetworkAdManager {
public:
    virtual ~NetworkAdManager() = default;
    virtual void ClearStatisticsData() = 0;
};

} // namespace Ro3
