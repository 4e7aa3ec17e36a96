#pragma once
// Flat vegetation and spectators: copies of one lockable mesh, each randomly
// scaled, tinted and given one normal for the whole quad; the animated kind
// also steps through a texture atlas and runs at its own speed per instance.
#include "effects/eco/EcoType.h"

#include <cstdint>

namespace Ro3 {

class LMesh;

class EcoBillboard : public EcoIncarnation {
public:
    // Reads the element and prepares "modelcount" models from the mesh the
    // "model" path names.
    EcoBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random);
    ~EcoBillboard() override;

    // The most models a billboard incarnation prepares.
    static constexpr int32_t MAX_BILLBOARD_MODELS = 64;

protected:
    struct Atlas {
        double duration = 5.0;
        int32_t framesX = 1;
        int32_t framesY = 1;
        int32_t totalFrames = 1;
        bool pingPong = false;
        float pause = 0.0f;
    };
    // Shared by both kinds; animated ones always get a normal and a
    // controller over the atlas.
    EcoBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random, const Atlas* atlas);

private:
    void Prepare(TiXmlElement* element, Node* modelScene, MwcRandom& random, const Atlas* atlas);
};

class EcoAnimatedBillboard : public EcoBillboard {
public:
    EcoAnimatedBillboard(TiXmlElement* element, Node* modelScene, MwcRandom& random);
    ~EcoAnimatedBillboard() override;

    // The copy's controller runs for its duration ± 20 %.
    Ptr<Spatial> InstantiateModel(int32_t index) override;

private:
    static Atlas ReadAtlas(TiXmlElement* element);

    MwcRandom* mRandom;
};

class EcoBillboardsType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) override;
};

class EcoAnimatedBillboardsType : public EcoType {
protected:
    EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) override;
};

} // namespace Ro3
