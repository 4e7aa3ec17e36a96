/*
 * Translates between semantic texts and their indices through one fixed table, by linear search in
 * one direction and a bounds-checked lookup in the other.
 */
#include "render/shaders/ShaderSemantics.h"

#include <cstring>

namespace Ro3 {

namespace {

// Position is the index, from "WORLD" at 0 to "BoundingSphere" at 51, so inserting or reordering
// entries shifts the later ones. An entry removed without lowering the count leaves a null pointer
// at the end, which the search would hand to strcmp.
const char* const kSemantics[kShaderSemanticCount] = {
    "WORLD",
    "VIEW",
    "PROJECTION",
    "WORLDVIEW",
    "VIEWPROJECTION",
    "WORLDVIEWPROJECTION",
    "VIEWINVERSE",
    "WORLDINVERSETRANSPOSE",
    "CAMERAPOS",
    "CameraPosObjSpace",
    "AmbientLightColor",
    "LIGHTPOS0",
    "LIGHTPOS1",
    "LIGHTPOS2",
    "LIGHTPOS3",
    "LIGHTDIR0",
    "LIGHTDIR1",
    "LIGHTDIR2",
    "LIGHTDIR3",
    "LIGHTDIFFUSECOLOR0",
    "LIGHTDIFFUSECOLOR1",
    "LIGHTDIFFUSECOLOR2",
    "LIGHTDIFFUSECOLOR3",
    "LIGHTSPECULARCOLOR0",
    "LIGHTSPECULARCOLOR1",
    "LIGHTSPECULARCOLOR2",
    "LIGHTSPECULARCOLOR3",
    "LIGHTATTENUATION0",
    "LIGHTATTENUATION1",
    "LIGHTATTENUATION2",
    "LIGHTATTENUATION3",
    "SPOTLIGHTPARAMS0",
    "SPOTLIGHTPARAMS1",
    "SPOTLIGHTPARAMS2",
    "SPOTLIGHTPARAMS3",
    "MaterialAmbient",
    "MaterialDiffuse",
    "MaterialSpecular",
    "MaterialEmissive",
    "MaterialShininess",
    "FogParams",
    "FogColor",
    "TextureMatrix",
    "TIME",
    "CosTime",
    "SinTime",
    "CameraDirection",
    "FrameTime",
    "FPS",
    "NearClip",
    "FarClip",
    "BoundingSphere",
};

} // namespace

int32_t FindShaderSemantic(const char* text)
{
    if (text == nullptr)
        return -1;
    // Case matters: "TIME" gives 43, while "Time" gives -1.
    for (int32_t i = 0; i < kShaderSemanticCount; ++i)
        if (std::strcmp(kSemantics[i], text) == 0)
            return i;
    return -1;
}

const char* GetShaderSemanticName(int32_t index)
{
    // The -1 of a failed search may be passed in and gives null, as does 52.
    return index >= 0 && index < kShaderSemanticCount ? kSemantics[index] : nullptr;
}

} // namespace Ro3
