#pragma once
// The Direct3D 9 device over the window's OpenGL context: render states and
// transforms become fixed-function OpenGL state, buffers are drawn from
// OpenGL buffer objects (client arrays where the context has none), and
// presenting swaps the window. The device is never lost on its
// own here; ForceLostForTesting plays the lost-device cycle (lost while
// forced, then "not reset" until Reset).
#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <array>
#include <memory>
#include <vector>

namespace Ro3 {

class IDirect3D9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class IDirect3DQuery9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

class IDirect3DDevice9 : public D3d9Object {
public:
    static constexpr uint32_t StreamCount = 16;
    // Samplers a pixel program may read; the fixed-function stages use the
    // first eight.
    static constexpr uint32_t SamplerCount = 16;

    // Made by IDirect3D9::CreateDevice with the context current.
    IDirect3DDevice9(IDirect3D9* direct3D, const D3DPRESENT_PARAMETERS& parameters, const D3DCAPS9& caps,
                     const D3d9GlCalls& calls, uint32_t textureMemory);
    ~IDirect3DDevice9() override;

    HRESULT GetDeviceCaps(D3DCAPS9& caps) const;
    uint32_t GetAvailableTextureMem() const { return mTextureMemory; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return mParameters; }

    // The mode of the display the window is on (32-bit: X8R8G8B8).
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE& mode) const;
    HRESULT TestCooperativeLevel() const;
    // Brings a device that is no longer lost back to its initial state;
    // refused while a resource of the default pool still lives.
    HRESULT Reset(D3DPRESENT_PARAMETERS& parameters);
    // The default-pool resources alive.
    int32_t GetDefaultPoolCount() const { return *mDefaultPool; }
    void ForceLostForTesting(bool lost);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present();
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) const;
    HRESULT SetViewport(const D3DVIEWPORT9& viewport);
    // Lights 0 to LightCount - 1, in world space, lit by the next draws
    // while enabled; the material the lit draws reflect with.
    static constexpr uint32_t LightCount = 8;
    HRESULT SetLight(uint32_t index, const D3DLIGHT9& light);
    HRESULT GetLight(uint32_t index, D3DLIGHT9& light) const;
    HRESULT LightEnable(uint32_t index, bool enable);
    HRESULT SetMaterial(const D3DMATERIAL9& material);
    HRESULT GetMaterial(D3DMATERIAL9& material) const;
    HRESULT GetViewport(D3DVIEWPORT9& viewport) const;

    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer);
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer);
    // Elements up to the end marker; false without one within 65 elements.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);

    // Sizes up to the device's maximum; a supported format (see
    // IDirect3DTexture9); render targets only in the default pool.
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture);
    // Six square faces of a supported format for programs to sample; a
    // render target (default pool, whole pixels, no floats) is drawn into
    // through the surfaces of its faces' first level.
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture);
    // Stage 0 modulates the texture with the diffuse colour.
    HRESULT SetTexture(uint32_t stage, IDirect3DTexture9* texture);
    // Addressing, border colour and filters of a sampler; they apply to
    // whichever texture the stage of that number draws with, and, while a
    // pixel program is set, to the texture the program samples through the
    // unit of that number.
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state, uint32_t value);
    // The stage's combiner, drawn by the stages that hold a texture; the
    // chain ends at the first stage whose colour operation is DISABLE.
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t& value) const;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state, uint32_t& value) const;

    // The surfaces drawn into, with a reference added: render target 0 is
    // the back buffer until another is set; the depth-stencil surface is
    // the automatic one (with an automatic depth buffer) until another is.
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    // Draws into the back buffer or level 0 of a render-target texture
    // (through a frame buffer object, rows from the top as Direct3D keeps
    // them); setting target 0 resets the viewport to the whole target.
    // Targets above 0 only within the device's simultaneous targets; none
    // unsets them.
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface);
    // The depth-stencil surface drawn with; none draws without depth.
    // While a texture is drawn into, the automatic one (the window's) cannot
    // be drawn with: such draws go without depth.
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    // A depth-stencil surface of its own (D3DFMT_D24S8 or D3DFMT_D16) for
    // drawing into textures; no multisampling.
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t multisample,
                                      uint32_t quality, bool discard, IDirect3DSurface9** surface);
    // A plain surface in main memory, in a format of IDirect3DTexture9.
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface);
    // Copies the back buffer, or a level of a render-target texture, into a
    // plain system-memory surface of its size in D3DFMT_A8R8G8B8 or
    // D3DFMT_X8R8G8B8, rows from the top.
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination);

    // Occlusion queries where the context counts samples; with no result
    // object it only answers whether it could make one.
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);

    // Programs of the shader runtime (see IDirect3DVertexShader9 and
    // IDirect3DPixelShader9): made for a runtime program (0 for whichever
    // the runtime makes current), set for the next draws, none for the
    // fixed-function pipeline again. Reset sets none.
    HRESULT CreateVertexShader(uint32_t program, IDirect3DVertexShader9** shader);
    HRESULT CreatePixelShader(uint32_t program, IDirect3DPixelShader9** shader);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    // The shader set, with a reference added; none when none is.
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minIndex,
                                 uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);

    // Vertices that primitiveCount primitives of the type take; 0 for an
    // unknown type.
    static uint64_t VerticesOf(D3DPRIMITIVETYPE type, uint32_t primitiveCount);

private:
    struct Stream {
        IDirect3DVertexBuffer9* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    void SetDefaultStates();
    // Makes the next draw hand OpenGL its matrices, lights, material and
    // combiners again (after a reset, or where OpenGL's state may differ).
    void ForgetAppliedState();
    void ApplyRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    void ApplyFog();
    void ApplyMatrices();
    // Loads the enabled lights; the modelview matrix must be the view.
    void ApplyLights();
    // A colour array of the vertices as OpenGL reads it.
    struct ColorArray {
        bool present = false;
        uint32_t type = 0;
        int32_t stride = 0;
        const void* pointer = nullptr;
        // The buffer object the pointer is an offset into, 0 for memory.
        uint32_t buffer = 0;
    };
    // The vertex colour array a material source state names (COLOR1 or COLOR2),
    // or none when the source is the material or the vertices lack that colour.
    const ColorArray* ColorArrayOfSource(D3DRENDERSTATETYPE state, const ColorArray& first,
                                         const ColorArray& second) const;
    // Which material colours come from the vertices' first or second
    // colour; the array OpenGL is to track (the first one, unlit), or null.
    const ColorArray* ApplyMaterialSources(const ColorArray& first, const ColorArray& second);
    // Where the material colours follow more vertex colours than OpenGL can
    // track at once, lights the vertices first to first + count - 1 itself
    // (D3d9VertexLighting) into mLitColors and mLitSpecular and draws them
    // unlit; false when OpenGL's own lighting draws them.
    bool LightInSoftware(const ColorArray& first, const ColorArray& second, const uint8_t* positions,
                         uint32_t positionStride, int32_t positionComponents, const uint8_t* normals,
                         uint32_t normalStride, uint64_t count);
    void ApplyViewport();
    // Binds the window or the frame buffer object with the targets and the
    // depth-stencil surface set; false when OpenGL cannot draw into them.
    bool ApplyTargets();
    void ReleaseTargets();
    // Which colour attachments the next draws or clears write: every
    // target set (for a pixel program, and clears), or the first only (the
    // fixed-function pipeline writes target 0 alone).
    void ApplyDrawBuffers(bool every);
    // Textures or program samplers, matrices and draw buffers, before a draw.
    void ApplyDrawState();
    uint32_t TargetWidth() const;
    uint32_t TargetHeight() const;
    // OpenGL's bottom row of a rectangle given by its top row and height:
    // the window's rows count from the bottom, a texture target is drawn
    // upside down so its rows keep Direct3D's order.
    int32_t GlRowOf(int64_t top, int64_t height) const;
    // The format of the depth-stencil buffer drawn with, D3DFMT_UNKNOWN
    // for none.
    D3DFORMAT DepthFormat() const;
    // While a pixel program draws: each sampler's states in an OpenGL
    // sampler object bound to the unit of its number, so that whatever
    // texture the shader runtime bound there samples with them.
    void ApplyProgramSamplers();
    // Unbinds those sampler objects, so that the stages' textures sample with
    // the states the fixed path writes into them.
    void ReleaseProgramSamplers();
    // Binds the stages' textures again: making or filling a texture binds
    // it on the active unit behind the device's back.
    void ApplyTextures();
    // The stage's combiner on the active unit.
    void ApplyCombiner(uint32_t stage);
    // The stage's coordinates on the active unit: generated ones, and the
    // texture transform with Direct3D's padding of the coordinates read.
    void ApplyTexCoords(uint32_t stage);
    // Generated coordinates (D3DTSS_TCI_*) on the active unit.
    void ApplyTexGen(uint32_t generation);
    // The unit's texture matrix in OpenGL's order, for the stage's flags
    // and the coordinates it reads.
    const float* TextureMatrixOf(uint32_t stage, uint32_t index, uint32_t generation);
    // Components of the vertices' coordinate set, 0 when there is none.
    int32_t TexCoordComponents(uint32_t set) const;
    // Points a vertex program's generic attribute at an element (read at
    // glAt in the buffer object glName, or in memory for 0; packed colours
    // are reordered from the bytes at `at` into the buffer given); false
    // when the program has no slot for the element's usage.
    bool BindAttribute(const D3DVERTEXELEMENT9& element, const uint8_t* at, uint32_t glName, const void* glAt,
                       uint32_t stride, uint64_t count, std::vector<uint8_t>& reordered);
    // Binds the array buffer the next array pointer is read from (0: main
    // memory), unless it is bound already.
    void BindArrayBuffer(uint32_t name);
    // Points the client arrays at the vertices first to first + count - 1;
    // false when a stream is missing or too short.
    bool BindArrays(int64_t first, uint64_t count);
    void UnbindArrays();

    IDirect3D9* mDirect3D;
    D3DPRESENT_PARAMETERS mParameters;
    D3DCAPS9 mCaps;
    D3d9GlCalls mGl;
    uint32_t mTextureMemory;
    bool mForcedLost = false;
    bool mNeedsReset = false;
    bool mInScene = false;
    std::array<uint32_t, D3DRS_COUNT_> mStates{};
    D3DMATRIX mWorld;
    D3DMATRIX mView;
    D3DMATRIX mProjection;
    std::array<D3DMATRIX, 8> mTextureTransforms;
    // What each unit was last given for its coordinates.
    struct TexCoordState {
        bool valid = false;
        uint32_t generation = 0;
        float matrix[16] = {};
    };
    std::array<TexCoordState, 8> mAppliedTexCoords{};
    // What OpenGL was last given, so that draws repeating it send nothing:
    // the projection (and whether it was turned over for a texture
    // target), the view and world matrices, the lights (given through the
    // view), the material (false once a tracked colour may have
    // overwritten it), and each unit's combiner.
    bool mProjectionApplied = false;
    bool mAppliedFlip = false;
    D3DMATRIX mAppliedProjection{};
    bool mModelviewApplied = false;
    D3DMATRIX mAppliedView{};
    D3DMATRIX mAppliedWorld{};
    bool mLightsApplied = false;
    bool mMaterialApplied = false;
    struct CombinerState {
        bool valid = false;
        uint32_t factor = 0;
        // D3DTSS_COLOROP to D3DTSS_ALPHAARG0.
        std::array<uint32_t, 8> states{};
    };
    std::array<CombinerState, 8> mAppliedCombiners{};
    // Units whose coordinate arrays the draw under way enabled.
    uint32_t mTexCoordArrays = 0;
    float mTextureMatrix[16] = {};
    D3DVIEWPORT9 mViewport;
    std::array<Stream, StreamCount> mStreams{};
    IDirect3DVertexDeclaration9* mDeclaration = nullptr;
    IDirect3DIndexBuffer9* mIndices = nullptr;
    IDirect3DVertexShader9* mVertexShader = nullptr;
    IDirect3DPixelShader9* mPixelShader = nullptr;
    std::array<IDirect3DTexture9*, 8> mTextures{};
    // The buffer objects bound for the draw under way (0: none).
    uint32_t mBoundArrayBuffer = 0;
    bool mBoundIndexBuffer = false;
    std::array<std::array<uint32_t, D3DSAMP_COUNT_>, SamplerCount> mSamplers{};
    // OpenGL sampler objects of the samplers (made at the first program
    // draw), whether each must be written again, and how many units hold one.
    std::array<uint32_t, SamplerCount> mSamplerObjects{};
    std::array<bool, SamplerCount> mSamplerChanged{};
    uint32_t mBoundSamplerObjects = 0;
    std::array<std::array<uint32_t, D3DTSS_COUNT_>, 8> mStages{};
    std::vector<uint8_t> mColors;
    std::vector<uint8_t> mSecondColors;
    // The second colour is being added by OpenGL's colour sum.
    bool mColorSum = false;
    // Colours the layer lit itself for the draw, with OpenGL's lighting off.
    std::vector<float> mLitColors;
    std::vector<float> mLitSpecular;
    bool mSoftwareLit = false;
    // Generic attribute slots enabled by the last draw for a vertex program.
    std::vector<uint32_t> mAttributeSlots;
    std::array<D3DLIGHT9, LightCount> mLights{};
    std::array<bool, LightCount> mLightOn{};
    D3DMATERIAL9 mMaterial;
    // Render target 0 null: the back buffer.
    std::array<IDirect3DSurface9*, 4> mTargets{};
    IDirect3DSurface9* mDepthTarget = nullptr;
    bool mDepthIsAutomatic = true;
    uint32_t mFramebuffer = 0;
    // Drawing into a texture: y is turned over.
    bool mFlipped = false;
    IDirect3DSurface9* mBackBuffer = nullptr;
    IDirect3DSurface9* mDepthStencil = nullptr;
    std::shared_ptr<int32_t> mDefaultPool = std::make_shared<int32_t>(0);
};

} // namespace Ro3
