#pragma once
// A global render state: a small scene object that says how geometry is
// blended, culled, fogged, lit or tested. Elements carry states; the scene
// graph's render-state update hands every geometry exactly one state of each
// of the 13 types (the nearest attached one, else the type's default), which
// the renderer applies before drawing it. Abstract: no factory of its own.
#include "core/scene/SceneObject.h"

#include <cstdint>

namespace Ro3 {

class GlobalState : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // The state types, which index the scene graph's state stacks, a
    // geometry's state array and the default-state table.
    enum StateType : int32_t {
        ALPHA = 0,
        CULL = 1,
        DITHER = 2,
        FOG = 3,
        MATERIAL = 4,
        SHADE = 5,
        WIREFRAME = 6,
        ZBUFFER = 7,
        STENCILBUFFER = 8,
        COLOR = 9,
        SHADOW = 10,
        ZBIAS = 11,
        COLORBUFFER = 12,
        MAX_STATE_TYPE = 13
    };
    // Compare functions of the alpha, depth and stencil tests.
    enum : int32_t {
        CF_NEVER = 0,
        CF_LESS = 1,
        CF_EQUAL = 2,
        CF_LEQUAL = 3,
        CF_GREATER = 4,
        CF_NOTEQUAL = 5,
        CF_GEQUAL = 6,
        CF_ALWAYS = 7
    };

    ~GlobalState() override;

    virtual int32_t GetStateType() const = 0;
    // True when the other state is not null and of the same type; each state
    // class also compares all its fields exactly.
    virtual bool IsEqual(const GlobalState* other) const;

    // The default state of a type (null for a type outside 0 to 12, or before
    // the start-up phases made the defaults).
    static GlobalState* GetDefault(int32_t type);
    // Holds the state (counted) as the default of its type, releasing the one
    // before; null releases the entry. The start-up initialiser of each state
    // class sets its default, its terminator clears it.
    static void SetDefault(int32_t type, GlobalState* state);

protected:
    GlobalState();
    // The scene-object part of a state's record is read only while the stream
    // holds loaded data; false when the state's own fields are not to be read.
    bool LoadSceneObjectPart(Stream& stream, StreamLink& link);
};

} // namespace Ro3
