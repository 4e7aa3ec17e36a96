#pragma once
// Makes an element copy the local and world rotation and translation of a
// source element every update (scales are not copied); the skier's drawn
// skeleton follows its animated one bone by bone so. The world copy lasts
// only when the element keeps its world transform itself.
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "scene/Spatial.h"
#include "scene/animation/ObjectKindCheck.h"

namespace Ro3 {

class CopyController : public Controller {
    RO3_DECLARE_RTTI
public:
    CopyController();
    ~CopyController() override;

    Spatial* GetSource() const { return mCopySource.Get(); }
    void SetSource(Spatial* source) { mCopySource = source; }

    bool Update(double appTime) override;
    void SetObject(SceneObject* object) override;

    // Record after the controller part: the source's reference (the source
    // is not registered with the controller).
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    Ptr<Spatial> mCopySource;
    ObjectKindCheck mObjectCheck;
};

} // namespace Ro3
