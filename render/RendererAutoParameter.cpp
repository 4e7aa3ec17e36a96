// The base renderer's automatic shader parameters: the values of the
// semantics table read from the scene before a draw.
#include "render/Renderer.h"

#include "render/LockableEffect.h"
#include "render/TextureTransform.h"
#include "render/shaders/CgParameter.h"
#include "render/states/FogState.h"
#include "render/states/GlobalState.h"
#include "render/states/MaterialState.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/geometry/LockableGeometry.h"

#include <cmath>

namespace Ro3 {

namespace {

// Positions in the semantics table.
enum : int32_t {
    SEMANTIC_WORLD = 0,
    SEMANTIC_VIEW = 1,
    SEMANTIC_PROJECTION = 2,
    SEMANTIC_WORLDVIEW = 3,
    SEMANTIC_VIEWPROJECTION = 4,
    SEMANTIC_WORLDVIEWPROJECTION = 5,
    SEMANTIC_VIEWINVERSE = 6,
    SEMANTIC_WORLDINVERSETRANSPOSE = 7,
    SEMANTIC_CAMERAPOS = 8,
    SEMANTIC_CAMERAPOS_OBJECT = 9,
    SEMANTIC_AMBIENT_LIGHT = 10,
    // From here to SEMANTIC_SPOTLIGHTPARAMS each name is the first of four consecutive positions,
    // one per light slot: 11 to 14 are the positions of lights 0 to 3, and 15 starts the
    // directions. SetAutoParameter divides by this spacing, so a new value must not be squeezed in
    // between.
    SEMANTIC_LIGHTPOS = 11,
    SEMANTIC_LIGHTDIR = 15,
    SEMANTIC_LIGHTDIFFUSE = 19,
    SEMANTIC_LIGHTSPECULAR = 23,
    SEMANTIC_LIGHTATTENUATION = 27,
    SEMANTIC_SPOTLIGHTPARAMS = 31,
    SEMANTIC_MATERIAL_AMBIENT = 35,
    SEMANTIC_MATERIAL_DIFFUSE = 36,
    SEMANTIC_MATERIAL_SPECULAR = 37,
    SEMANTIC_MATERIAL_EMISSIVE = 38,
    SEMANTIC_MATERIAL_SHININESS = 39,
    SEMANTIC_FOG_PARAMS = 40,
    SEMANTIC_FOG_COLOR = 41,
    SEMANTIC_TEXTURE_MATRIX = 42,
    SEMANTIC_TIME = 43,
    SEMANTIC_COS_TIME = 44,
    SEMANTIC_SIN_TIME = 45,
    SEMANTIC_CAMERA_DIRECTION = 46,
    SEMANTIC_FRAME_TIME = 47,
    SEMANTIC_FPS = 48,
    SEMANTIC_NEAR_CLIP = 49,
    SEMANTIC_FAR_CLIP = 50,
    SEMANTIC_BOUNDING_SPHERE = 51,
    // One past the last position; SetAutoParameter turns away an index that reaches it.
    SEMANTIC_COUNT = 52,
};
// Must equal the gap between neighbouring light groups in the enum above, since both the group and
// the slot are computed from it.
constexpr int32_t kLightSlots = 4;

// Builds a new matrix, as writing into the source would overwrite entries still to be read: the
// result's (0, 3) comes from the source's (3, 0).
Matrix4f Transposed(const Matrix4f& matrix)
{
    Matrix4f result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = matrix(column, row);
    return result;
}

// The upper 3 x 3 of the camera's view: the transposed world rotation.
Matrix4f ViewRotation(const Camera& camera)
{
    // For a rotation the transpose is also the inverse, so this turns world axes into camera axes
    // without a general inversion.
    const Matrix3f rotation = camera.GetWorld().GetMatrix().Transpose();
    Matrix4f view;
    // The loops fill only the 3 x 3 part, so the last row and column keep the identity's 0, 0, 0,
    // 1.
    view.MakeIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            view(row, column) = rotation.m[3 * row + column];
    return view;
}

// Rotation as rows, translation as the last column; the scale stays out.
Matrix4f TextureMatrix(const TextureTransform& transform)
{
    Matrix4f matrix;
    matrix.MakeIdentity();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix(row, column) = transform.rotation[3 * row + column];
        // In the last column the translation is added to a column vector whose fourth component is
        // 1, and drops out when that component is 0.
        matrix(row, 3) = transform.translation[row];
    }
    return matrix;
}

// The geometry's light at the slot, null when it has fewer.
const Light* LightAt(const LockableGeometry* geometry, int32_t slot)
{
    // Only the upper end is checked, so callers must pass a slot of 0 or more. An empty entry in
    // the light list also comes back as null, which gives callers a single case to handle.
    if (geometry == nullptr || slot >= geometry->GetLights().GetQuantity())
        return nullptr;
    return geometry->GetLights()[slot].Get();
}

// A light's colour only counts while the light shines.
ColorRGBA ShiningColor(const Light* light, const ColorRGBA Light::*color)
{
    // The pointer to member lets one helper serve the ambient, diffuse and specular colours. A
    // missing or switched-off light gives zero in all four components, alpha included.
    return light != nullptr && light->On ? light->*color : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

// Picks the value by the parameter's semantic index and writes it in the form that semantic uses:
// a matrix, a vector or a float. The camera, current geometry and current effect must be set
// before the call, because a semantic that needs an absent one returns false. On false the
// parameter has not been written and keeps its previous value.
bool Renderer::SetAutoParameter(CgParameter* parameter)
{
    if (parameter == nullptr)
        return false;
    const int32_t semantic = parameter->GetSemanticIndex();
    if (semantic < 0 || semantic >= SEMANTIC_COUNT)
        return false;
    const Camera* camera = mCamera;
    const LockableGeometry* geometry = mCurrentGeometry;

    // Values read from the lights: four slots each.
    if (semantic >= SEMANTIC_LIGHTPOS && semantic < SEMANTIC_MATERIAL_AMBIENT) {
        // Splits the position into a kind of value and a light. For example 21 - 11 = 10 gives
        // group 2 and slot 2, so groupStart is 11 + 2 * 4 = 19: the diffuse colour of the third
        // light.
        const int32_t group = (semantic - SEMANTIC_LIGHTPOS) / kLightSlots;
        const int32_t slot = (semantic - SEMANTIC_LIGHTPOS) % kLightSlots;
        const int32_t groupStart = SEMANTIC_LIGHTPOS + group * kLightSlots;
        if (groupStart == SEMANTIC_SPOTLIGHTPARAMS)
            return true;
        if (geometry == nullptr)
            return false;
        // Null here means the geometry has no light in this slot. The cases below then write zeros
        // instead of returning false, so a slot left unused does not keep the value of an earlier
        // draw.
        const Light* light = LightAt(geometry, slot);
        // Switching on the start of the group lets one case serve all four slots.
        switch (groupStart) {
        case SEMANTIC_LIGHTPOS:
            if (light == nullptr)
                parameter->SetVector4(0.0f, 0.0f, 0.0f, 0.0f);
            else {
                const Vector3f position = light->GetLocal().GetTranslate();
                // The fourth component is 1 for a point and 0 for a direction, so a translation
                // moves only the former. Position and direction are written for a light that is
                // off too; it is the colours that go to zero.
                parameter->SetVector4(position.x, position.y, position.z, 1.0f);
            }
            return true;
        case SEMANTIC_LIGHTDIR:
            if (light == nullptr)
                parameter->SetVector4(0.0f, 0.0f, 0.0f, 0.0f);
            else {
                const Vector3f direction = light->GetLocal().GetMatrix().GetColumn(0);
                parameter->SetVector4(direction.x, direction.y, direction.z, 0.0f);
            }
            return true;
        case SEMANTIC_LIGHTDIFFUSE:
            parameter->SetVector4(ShiningColor(light, &Light::Diffuse));
            return true;
        case SEMANTIC_LIGHTSPECULAR:
            parameter->SetVector4(ShiningColor(light, &Light::Specular));
            return true;
        // Only the attenuation group gets here: the spotlight group has already returned, and the
        // materials start beyond the range tested above.
        default: // attenuation
            parameter->SetFloat(light != nullptr && light->On ? light->ConstantAttenuation : 0.0f);
            return true;
        }
    }

    switch (semantic) {
    case SEMANTIC_WORLD:
    case SEMANTIC_WORLDINVERSETRANSPOSE:
        if (geometry == nullptr)
            return false;
        parameter->SetMatrix4(geometry->GetWorld().GetHomogeneous());
        return true;
    case SEMANTIC_VIEW:
        if (camera == nullptr)
            return false;
        parameter->SetMatrix4(ViewRotation(*camera));
        return true;
    case SEMANTIC_PROJECTION:
        if (camera == nullptr)
            return false;
        parameter->SetMatrix4(camera->GetProjectionMatrixNegZ());
        return true;
    case SEMANTIC_VIEWPROJECTION:
        // The identity stands where the view would be.
        if (camera == nullptr)
            return false;
        parameter->SetMatrix4(Transposed(camera->GetProjectionMatrixNegZ()));
        return true;
    case SEMANTIC_WORLDVIEW:
    case SEMANTIC_WORLDVIEWPROJECTION:
    case SEMANTIC_VIEWINVERSE:
        return false;
    case SEMANTIC_CAMERAPOS: {
        if (camera == nullptr)
            return false;
        // Race and menu cameras hang under nodes: the world position, as the
        // view matrix takes it.
        const Vector3f location = camera->GetWorldLocation();
        parameter->SetVector4(location.x, location.y, location.z, 1.0f);
        return true;
    }
    case SEMANTIC_CAMERAPOS_OBJECT: {
        if (camera == nullptr || geometry == nullptr)
            return false;
        const Vector3f offset = camera->GetWorldLocation() - geometry->GetWorld().GetTranslate();
        parameter->SetVector4(offset.x, offset.y, offset.z, 1.0f);
        return true;
    }
    case SEMANTIC_AMBIENT_LIGHT:
        if (geometry == nullptr)
            return false;
        // Only the light in slot 0 supplies the ambient colour. A geometry without lights gets
        // zero and still returns true.
        parameter->SetVector4(ShiningColor(LightAt(geometry, 0), &Light::Ambient));
        return true;
    case SEMANTIC_MATERIAL_AMBIENT:
    case SEMANTIC_MATERIAL_DIFFUSE:
    case SEMANTIC_MATERIAL_SPECULAR:
    case SEMANTIC_MATERIAL_EMISSIVE:
    case SEMANTIC_MATERIAL_SHININESS: {
        const GlobalState* state = geometry != nullptr ? geometry->GetState(GlobalState::MATERIAL) : nullptr;
        if (state == nullptr)
            return false;
        // The cast is unchecked: it relies on the MATERIAL slot holding nothing but a
        // MaterialState. The same goes for the FOG slot and FogState below.
        const auto* material = static_cast<const MaterialState*>(state);
        if (semantic == SEMANTIC_MATERIAL_AMBIENT)
            parameter->SetVector4(material->Ambient);
        else if (semantic == SEMANTIC_MATERIAL_DIFFUSE)
            parameter->SetVector4(material->Diffuse);
        else if (semantic == SEMANTIC_MATERIAL_SPECULAR)
            parameter->SetVector4(material->Specular);
        else if (semantic == SEMANTIC_MATERIAL_EMISSIVE)
            parameter->SetVector4(material->Emissive);
        else
            parameter->SetFloat(material->Shininess);
        return true;
    }
    case SEMANTIC_FOG_PARAMS:
    case SEMANTIC_FOG_COLOR: {
        const GlobalState* state = geometry != nullptr ? geometry->GetState(GlobalState::FOG) : nullptr;
        if (state == nullptr)
            return false;
        const auto* fog = static_cast<const FogState*>(state);
        // The enabled flag travels as 1 or 0 in the fourth component. Disabled fog still delivers
        // its start, end and density, so the shader has to look at the flag.
        if (semantic == SEMANTIC_FOG_PARAMS)
            parameter->SetVector4(fog->Start, fog->End, fog->Density, fog->Enabled ? 1.0f : 0.0f);
        else
            parameter->SetVector4(fog->Color);
        return true;
    }
    case SEMANTIC_TEXTURE_MATRIX: {
        if (mCurrentEffect == nullptr)
            return false;
        const int32_t count = mCurrentEffect->GetTextureTransformQuantity();
        // The array gets its size before its elements are written. An effect with no transforms
        // sets the size to 0 and still returns true.
        parameter->SetArraySize(count);
        for (int32_t i = 0; i < count; ++i) {
            const TextureTransform* transform = mCurrentEffect->GetTextureTransform(i);
            // A null transform is skipped without closing the gap, so the element index stays
            // equal to the effect's transform index.
            if (transform != nullptr)
                parameter->SetArrayElementMatrix4(i, TextureMatrix(*transform));
        }
        return true;
    }
    case SEMANTIC_TIME:
        parameter->SetFloat(static_cast<float>(mApplicationTime));
        return true;
    case SEMANTIC_COS_TIME:
        // The cosine is taken of the stored time and only the result is narrowed to float. The
        // argument is in radians, so the value repeats after about 6.28 units of application time;
        // the sine below works alike.
        parameter->SetFloat(static_cast<float>(std::cos(mApplicationTime)));
        return true;
    case SEMANTIC_SIN_TIME:
        parameter->SetFloat(static_cast<float>(std::sin(mApplicationTime)));
        return true;
    case SEMANTIC_CAMERA_DIRECTION: {
        if (camera == nullptr)
            return false;
        const Vector3f direction = camera->GetLocal().GetMatrix().GetColumn(2);
        parameter->SetVector4(direction.x, direction.y, direction.z, 0.0f);
        return true;
    }
    case SEMANTIC_FRAME_TIME:
        parameter->SetFloat(static_cast<float>(mFrameTime));
        return true;
    case SEMANTIC_FPS:
        parameter->SetFloat(static_cast<float>(GetFPS()));
        return true;
    case SEMANTIC_NEAR_CLIP:
        if (camera == nullptr)
            return false;
        parameter->SetFloat(camera->GetDMin());
        return true;
    case SEMANTIC_FAR_CLIP:
        if (camera == nullptr)
            return false;
        parameter->SetFloat(camera->GetDMax());
        return true;
    case SEMANTIC_BOUNDING_SPHERE: {
        const BoundingVolume* bound = geometry != nullptr ? geometry->GetWorldBound() : nullptr;
        if (bound == nullptr)
            return false;
        const Vector3f center = bound->GetCenter();
        // Centre and radius share one vector: a sphere around (1, 2, 3) with radius 5 arrives as
        // (1, 2, 3, 5).
        parameter->SetVector4(center.x, center.y, center.z, bound->GetRadius());
        return true;
    }
    // Each position below SEMANTIC_COUNT is dealt with above, so this catches only one added to
    // the enum without a case.
    default:
        return false;
    }
}

} // namespace Ro3
