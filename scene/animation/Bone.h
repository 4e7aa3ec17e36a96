#pragma once
// A node of a skeleton. The skeleton's root bone (bone index 0) holds the
// mixer and runs it at the start of its world update, before any bone below
// composes its world transform, so every bone takes the pose of the current
// frame in the same update. The physics skeleton switches the mixer off
// while it drives the bones itself.
#include "core/objects/Ptr.h"
#include "scene/Node.h"
#include "scene/animation/Mixer.h"

#include <cstdint>

namespace Ro3 {

class Bone : public Node {
    RO3_DECLARE_RTTI
public:
    // One child slot, grow step 1, named "not initialized", bone index −1.
    Bone();
    ~Bone() override;

    bool IsPosed() const { return mPosed; }
    void SetPosed(bool posed) { mPosed = posed; }
    bool IsMixerEnabled() const { return mMixerEnabled; }
    void SetMixerEnabled(bool enabled) { mMixerEnabled = enabled; }
    int32_t GetBoneIndex() const { return mBoneIndex; }
    void SetBoneIndex(int32_t index) { mBoneIndex = index; }
    Mixer* GetMixer() const { return mMixer.Get(); }
    void SetMixer(Mixer* mixer) { mMixer = mixer; }

    // The mixer first (root bone with an enabled mixer), then the node's update.
    void UpdateWorldData(double appTime) override;

    // Record after the node part: BoneIndex, Posed (1 byte), the mixer's
    // reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    bool mPosed;
    bool mMixerEnabled;
    Ptr<Mixer> mMixer;
    int32_t mBoneIndex;
};

} // namespace Ro3
