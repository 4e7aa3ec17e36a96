#pragma once
// The sun's lens flares: sprites laid out along the line from the sun's point
// on the screen through the screen centre, just beyond the camera's near
// plane, faded as the sun leaves the upper part of the screen and hidden
// while it is behind the viewer. The race scene set-up builds the node from
// the track scene's "lensflares" node, gives it the sun light, flare
// positions and sizes and the screen ratio, and hands it the active camera
// each frame; its controller lays the flares out on every update.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "core/text/String.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"

namespace Ro3 {

class LensflareNode;

class LensflareController : public Controller {
    RO3_DECLARE_RTTI
public:
    // The stream factory: no node.
    explicit LensflareController(LensflareNode* node = nullptr);
    ~LensflareController() override;

    // Places, sizes and fades the flares for the node's camera and light;
    // false when the gate does not pass or the node, its camera, its light or
    // its flares are missing.
    bool Update(double appTime) override;

    // The visibility of a sun at the screen height sy (−y · UMax of its
    // projection): 0 when the light points the way the camera looks, else
    // from 0 at 0.3 · UMax up to 1 at 0.9 · UMax.
    static float Visibility(float lightDotView, float sy, float uMax);
};

class LensflareNode : public Node {
    RO3_DECLARE_RTTI
public:
    struct FlareRecord {
        Ptr<Node> element;
        String name;
        // 1 at the sun, 0 at the screen centre, −1 mirrored.
        float position = 0.0f;
        float size = 0.5f;
    };
    // Where the flares sit: 500 units along the light from the camera.
    static constexpr float SUN_DISTANCE = 500.0f;

    // The stream factory: an empty node.
    LensflareNode();
    // Takes the flare sprites from the source's "lensflares" node (each of its
    // child nodes holds one flare mesh) and adds the light, the render states
    // and the controller. A source without such a node, or a flare without a
    // texture to modulate, is logged and skipped: the node is built with the
    // flares that could be taken, possibly none.
    explicit LensflareNode(Node* source);
    ~LensflareNode() override;

    void SetFlareLight(Light* light) { mFlareLight = light; }
    Light* GetFlareLight() const { return mFlareLight.Get(); }
    void SetFlareCamera(Camera* camera) { mFlareCamera = camera; }
    Camera* GetFlareCamera() const { return mFlareCamera.Get(); }
    void SetFlareSpread(float spread) { mFlareSpread = spread; }
    float GetFlareSpread() const { return mFlareSpread; }
    void SetAspectRatio(float ratio) { mAspectRatio = ratio; }
    float GetAspectRatio() const { return mAspectRatio; }
    LensflareController* GetFlareController() const { return mFlareController.Get(); }
    const Array<FlareRecord>& GetFlares() const { return mFlares; }

    // The field of the first flare whose element's current name is the name;
    // false when there is none.
    bool SetFlarePosition(const String& name, float value);
    bool SetFlareSize(const String& name, float value);
    // Moves the first flare of that element name found at a slot other than
    // index to slot index, the flares from index up to its old slot moving up
    // one; false when none.
    bool MoveFlare(const String& name, int32_t index);
    // One flare at 0; n > 1 evenly from 1 down to −1.
    void DistributeFlares();

private:
    FlareRecord* FindFlare(const String& name);
    // The flare mesh below a flare node whose first effect's first texture
    // becomes a modulating one; false (logged) when there is none.
    static bool PrepareFlareTexture(Node& flare);

    Array<FlareRecord> mFlares;
    Ptr<LensflareController> mFlareController;
    Ptr<Light> mFlareLight;
    Ptr<Camera> mFlareCamera;
    float mFlareSpread;
    float mAspectRatio;
};

} // namespace Ro3
