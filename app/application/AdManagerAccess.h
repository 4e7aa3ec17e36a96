#pragma once
// The in-game advertising manager as the application drives it; the ad
// subsystem implements it and the application owns it.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class AdStatsGuiAccess;
class Camera;
class Node;
class ProfileConfigAccess;
class Renderer;

class AdManagerAccess {
public:
    virtual ~AdManagerAccess() = default;
    // Null removes all ad scenes.
    virtual void SetRenderer(Renderer* renderer) = 0;
    virtual void LoadStatisticsData(ProfileConfigAccess* profileConfig) = 0;
    // Every profile's statistics serialised for storage.
    virtual void GetStatisticsData(String& out) = 0;
    // The statistics text to send; empty when nothing is due (at most every
    // 600 s unless forced).
    virtual void GetNetworkData(String& out, bool force) = 0;
    virtual void SetDebugDisplay(bool on) = 0;
    virtual void Update(double appTime) = 0;
    virtual void Destroy() = 0;
    // A developer action on the current statistics collection.
    virtual void DebugAction() = 0;
    // The statistics of GUI ad slots; null while the manager counts none.
    virtual AdStatsGuiAccess* GetGuiAdStats() { return nullptr; }
    // A loaded scene whose marked meshes show banners (mode 1: its meshes may
    // move); prepared at once, counted once active. Null removes every scene.
    virtual void AddScene(Node* /*scene*/, int32_t /*mode*/) {}
    virtual void RemoveScene(Node* /*scene*/) {}
    virtual void SetSceneActive(Node* /*scene*/, bool /*active*/) {}
    // The camera a scene's banners are measured with (null scene: every scene).
    virtual void SetCamera(Node* /*scene*/, Camera* /*camera*/) {}
};

} // namespace Ro3
