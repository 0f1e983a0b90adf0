// Small scenes whose colours the Windows Direct3D 9 drivers agree on, drawn on llvmpipe and
// read back from the middle of an A8R8G8B8 target: one table per area.
//
// [SECTION] Fixture
// [SECTION] Stages without a texture
// [SECTION] The default light
// [SECTION] Shader inputs and coordinates
// [SECTION] Bump mapping
#include "platform/gfx/gfx_device.h"
#include "platform/gfx/tests/gfx_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// [SECTION] Fixture

namespace
{

enum : uint32_t
{
    RHW = 1,    // pre-transformed positions in pixels, else -1..1 through identity transforms
    NORMAL = 2, // (0, 0, -1): facing the viewer
    COLOR = 4,
    TEX2 = 8,
    TEX3 = 16
};

class DriverPixel;

struct Scene
{
    std::string myName;
    uint32_t myLayout;
    uint32_t myColor; // every vertex's colour
    float myTex[3];   // every vertex's coordinates
    std::function<void(DriverPixel&)> mySetUp;
    uint32_t myExpected; // the middle pixel, 0xAARRGGBB, within one step per channel
};

class DriverPixel : public ::testing::Test
{
public:
    GFX_Device* d = nullptr;

    GFX_Texture* Texture(uint32_t aColor, GFX_Format aFormat = GFX_FORMAT_A8R8G8B8)
    {
        return Columns({aColor, aColor, aColor, aColor}, aFormat);
    }

    // 4 x 4 texels, one colour a column.
    GFX_Texture* Columns(std::vector<uint32_t> aColumns, GFX_Format aFormat = GFX_FORMAT_A8R8G8B8)
    {
        GFX_TextureDesc locDesc;
        locDesc.myWidth = locDesc.myHeight = 4;
        locDesc.myFormat = aFormat;
        GFX_Texture* t = d->CreateTexture(locDesc);
        EXPECT_NE(t, nullptr);
        GFX_LockedRect r;
        EXPECT_TRUE(d->LockTexture(t, GFX_CUBEFACE_POSITIVE_X, 0, 0, &r));
        const uint32_t locSize = aFormat == GFX_FORMAT_V8U8 ? 2 : 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                memcpy(static_cast<uint8_t*>(r.myBits) + y * r.myPitch + x * locSize, &aColumns[size_t(x)], locSize);
        EXPECT_TRUE(d->UnlockTexture(t, GFX_CUBEFACE_POSITIVE_X, 0));
        myTextures.push_back(t);
        return t;
    }

    GFX_Shader* Shader(const std::string& aText)
    {
        GFX_Shader* s = d->CreateShader(aText.data(), uint32_t(aText.size()));
        EXPECT_NE(s, nullptr) << aText << GFX_GetLastErrorDetail();
        myShaders.push_back(s);
        return s;
    }

    void Stage(uint32_t aStage, uint32_t aColorOp, uint32_t aColor1, uint32_t aColor2, uint32_t anAlphaOp,
               uint32_t anAlpha1, uint32_t anAlpha2)
    {
        d->SetTextureStageState(aStage, GFX_TSS_COLOROP, aColorOp);
        d->SetTextureStageState(aStage, GFX_TSS_COLORARG1, aColor1);
        d->SetTextureStageState(aStage, GFX_TSS_COLORARG2, aColor2);
        d->SetTextureStageState(aStage, GFX_TSS_ALPHAOP, anAlphaOp);
        d->SetTextureStageState(aStage, GFX_TSS_ALPHAARG1, anAlpha1);
        d->SetTextureStageState(aStage, GFX_TSS_ALPHAARG2, anAlpha2);
    }

    // A quad over the whole 16 x 16 target.
    void Draw(const Scene& s)
    {
        struct V { float x, y, z, w, nx, ny, nz; uint32_t c; float t[3]; };
        std::vector<GFX_VertexElement> e;
        e.push_back({0, 0, (s.myLayout & RHW) ? GFX_DECLTYPE_FLOAT4 : GFX_DECLTYPE_FLOAT3,
                     (s.myLayout & RHW) ? GFX_DECLUSAGE_POSITIONT : GFX_DECLUSAGE_POSITION, 0});
        if (s.myLayout & NORMAL)
            e.push_back({0, 16, GFX_DECLTYPE_FLOAT3, GFX_DECLUSAGE_NORMAL, 0});
        if (s.myLayout & COLOR)
            e.push_back({0, 28, GFX_DECLTYPE_COLOR, GFX_DECLUSAGE_COLOR, 0});
        if (s.myLayout & (TEX2 | TEX3))
            e.push_back({0, 32, (s.myLayout & TEX3) ? GFX_DECLTYPE_FLOAT3 : GFX_DECLTYPE_FLOAT2,
                         GFX_DECLUSAGE_TEXCOORD, 0});
        const float l = (s.myLayout & RHW) ? 0.0f : -1.0f, r = (s.myLayout & RHW) ? 16.0f : 1.0f;
        const float t = (s.myLayout & RHW) ? 0.0f : 1.0f, b = (s.myLayout & RHW) ? 16.0f : -1.0f;
        V v[4] = {{l, t, 0.5f, 1.0f, 0, 0, -1, s.myColor, {}}, {r, t, 0.5f, 1.0f, 0, 0, -1, s.myColor, {}},
                  {l, b, 0.5f, 1.0f, 0, 0, -1, s.myColor, {}}, {r, b, 0.5f, 1.0f, 0, 0, -1, s.myColor, {}}};
        for (V& x : v)
            memcpy(x.t, s.myTex, sizeof(x.t));
        GFX_VertexDecl* locDecl = d->CreateVertexDecl(e.data(), uint32_t(e.size()));
        ASSERT_NE(locDecl, nullptr);
        GFX_BufferDesc locBuffer;
        locBuffer.mySize = sizeof(v);
        GFX_Buffer* locVB = d->CreateBuffer(locBuffer);
        void* p = nullptr;
        ASSERT_TRUE(d->LockBuffer(locVB, 0, 0, 0, &p));
        memcpy(p, v, sizeof(v));
        d->UnlockBuffer(locVB);
        d->SetVertexDecl(locDecl);
        d->SetStreamSource(0, locVB, 0, sizeof(V));
        EXPECT_TRUE(d->BeginScene());
        EXPECT_TRUE(d->DrawPrimitive(GFX_PRIM_TRIANGLESTRIP, 0, 2)) << GFX_GetLastErrorDetail();
        EXPECT_TRUE(d->EndScene());
        d->ReleaseBuffer(locVB);
        d->ReleaseVertexDecl(locDecl);
    }

    // Each scene on a new device cleared to transparent black.
    void Run(const std::vector<Scene>& aScenes)
    {
        GFX_System* locSystem = GFX_CreateGLSystem();
        ASSERT_NE(locSystem, nullptr) << GFX_GetLastErrorDetail();
        for (const Scene& s : aScenes)
        {
            SCOPED_TRACE(s.myName);
            GFX_DeviceDesc locDesc;
            locDesc.myWidth = locDesc.myHeight = 16;
            locDesc.myBackBufferFormat = GFX_FORMAT_A8R8G8B8;
            d = locSystem->CreateDevice(locDesc);
            ASSERT_NE(d, nullptr) << GFX_GetLastErrorDetail();
            d->SetRenderState(GFX_RS_CULLMODE, GFX_CULL_NONE);
            d->Clear(0, nullptr, GFX_CLEAR_TARGET | GFX_CLEAR_ZBUFFER, 0, 1.0f, 0);
            if (s.mySetUp)
                s.mySetUp(*this);
            Draw(s);
            uint32_t locPixels[16 * 16];
            ASSERT_TRUE(d->ReadSurface(GFX_BackBufferOf(d), locPixels, 16 * 4));
            const uint32_t locGot = locPixels[8 * 16 + 8];
            int locDistance = 0;
            for (int k = 0; k < 32; k += 8)
                locDistance =
                    std::max(locDistance, std::abs(int((locGot >> k) & 0xFF) - int((s.myExpected >> k) & 0xFF)));
            EXPECT_LE(locDistance, 1) << std::hex << "got 0x" << locGot << ", expected 0x" << s.myExpected;
            d->SetVertexShader(nullptr);
            d->SetPixelShader(nullptr);
            for (GFX_Shader* x : myShaders)
                d->ReleaseShader(x);
            for (GFX_Texture* x : myTextures)
                d->ReleaseTexture(x);
            myShaders.clear();
            myTextures.clear();
            EXPECT_EQ(d->GetLiveObjectCount(), 0u);
            locSystem->DestroyDevice(d);
            d = nullptr;
        }
        GFX_DestroySystem(locSystem);
    }

private:
    std::vector<GFX_Texture*> myTextures;
    std::vector<GFX_Shader*> myShaders;
};

using Set = std::function<void(DriverPixel&)>;

const uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

} // namespace

// [SECTION] Stages without a texture

TEST_F(DriverPixel, AStageReadingAMissingTexturePassesItsInputThrough)
{
    const uint32_t c = 0x4000FF00; // the vertex colour
    std::vector<Scene> s = {
        {"stage 0 at its defaults", RHW | COLOR | TEX2, c, {}, nullptr, c},
        {"select texture", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) { x.d->SetTextureStageState(0, GFX_TSS_COLOROP, GFX_TOP_SELECTARG1); }, c},
        {"add texture", RHW | COLOR | TEX2, 0x40204060, {},
         [](DriverPixel& x) { x.d->SetTextureStageState(0, GFX_TSS_COLOROP, GFX_TOP_ADD); }, 0x40204060},
        // An operation that does not read its texture argument is left as it is.
        {"select the second argument", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) {
             x.d->SetRenderState(GFX_RS_TEXTUREFACTOR, 0x80204060);
             x.Stage(0, GFX_TOP_SELECTARG2, GFX_TA_TEXTURE, GFX_TA_TFACTOR, GFX_TOP_SELECTARG2, GFX_TA_TEXTURE,
                     GFX_TA_TFACTOR);
         },
         0x80204060},
        {"blend by texture alpha", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) {
             x.Stage(0, GFX_TOP_BLENDTEXTUREALPHA, GFX_TA_TFACTOR, GFX_TA_DIFFUSE, GFX_TOP_SELECTARG1, GFX_TA_DIFFUSE,
                     GFX_TA_DIFFUSE);
         },
         c},
        // Stage 1 takes CURRENT, not the diffuse colour: stage 0 added a blue texture.
        {"later stage passes CURRENT", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) {
             x.d->SetTexture(0, x.Texture(BLUE));
             x.Stage(0, GFX_TOP_ADD, GFX_TA_TEXTURE, GFX_TA_DIFFUSE, GFX_TOP_SELECTARG1, GFX_TA_DIFFUSE,
                     GFX_TA_DIFFUSE);
             x.Stage(1, GFX_TOP_MODULATE, GFX_TA_TEXTURE, GFX_TA_CURRENT, GFX_TOP_SELECTARG1, GFX_TA_TEXTURE,
                     GFX_TA_CURRENT);
         },
         0x4000FFFF},
        {"source alpha blending", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) {
             x.d->Clear(0, nullptr, GFX_CLEAR_TARGET, 0x000000FF, 1.0f, 0);
             x.d->SetRenderState(GFX_RS_ALPHABLENDENABLE, 1);
             x.d->SetRenderState(GFX_RS_SRCBLEND, GFX_BLEND_SRCALPHA);
             x.d->SetRenderState(GFX_RS_DESTBLEND, GFX_BLEND_INVSRCALPHA);
         },
         0x100040BF},
        // The first quad leaves its vertex alpha in the target; the second is scaled by it.
        {"destination alpha blending", RHW | COLOR | TEX2, WHITE, {},
         [](DriverPixel& x) {
             x.Draw({"", RHW | COLOR | TEX2, 0x40FF0000, {}, nullptr, 0});
             x.d->SetRenderState(GFX_RS_ALPHABLENDENABLE, 1);
             x.d->SetRenderState(GFX_RS_SRCBLEND, GFX_BLEND_DESTALPHA);
             x.d->SetRenderState(GFX_RS_DESTBLEND, GFX_BLEND_ZERO);
         },
         0x40404040},
        // In a pixel shader a sampler without a texture reads opaque black.
        {"tex without texture", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) { x.d->SetPixelShader(x.Shader("ps_1_1\ntex t0\nmov r0, t0\n")); }, 0xFF000000},
        {"texld without texture", RHW | COLOR | TEX2, c, {},
         [](DriverPixel& x) { x.d->SetPixelShader(x.Shader("ps_1_4\ntexld r0, t0\nadd r0, r0, v0\n")); }, GREEN},
    };
    // Vertex alpha 0x80 against references above, at and below it, by every function.
    const struct
    {
        uint32_t myFunc;
        bool myPass[3];
    } locTests[] = {{GFX_CMP_NEVER, {0, 0, 0}},        {GFX_CMP_LESS, {1, 0, 0}},    {GFX_CMP_EQUAL, {0, 1, 0}},
                    {GFX_CMP_LESSEQUAL, {1, 1, 0}},    {GFX_CMP_GREATER, {0, 0, 1}}, {GFX_CMP_NOTEQUAL, {1, 0, 1}},
                    {GFX_CMP_GREATEREQUAL, {0, 1, 1}}, {GFX_CMP_ALWAYS, {1, 1, 1}}};
    const uint32_t locRefs[3] = {0x90, 0x80, 0x70};
    for (const auto& t : locTests)
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t f = t.myFunc, r = locRefs[k];
            s.push_back({"alpha test " + std::to_string(f) + " against " + std::to_string(r), RHW | COLOR | TEX2,
                         0x8000FF00, {},
                         [f, r](DriverPixel& x) {
                             x.d->SetRenderState(GFX_RS_ALPHATESTENABLE, 1);
                             x.d->SetRenderState(GFX_RS_ALPHAFUNC, f);
                             x.d->SetRenderState(GFX_RS_ALPHAREF, r);
                         },
                         t.myPass[k] ? 0x8000FF00u : 0u});
        }
    Run(s);
}

// [SECTION] The default light

TEST_F(DriverPixel, ALightEnabledWithoutBeingSetIsWhiteAndDirectional)
{
    // A material of blue with alpha 0; the light shines along +z, onto the quad's front.
    const Set locBlue = [](DriverPixel& x) {
        GFX_Material m;
        m.myDiffuse = {0.0f, 0.0f, 1.0f, 0.0f};
        m.myAmbient = {0.0f, 0.0f, 0.0f, 0.0f};
        x.d->SetMaterial(m);
        x.d->SetRenderState(GFX_RS_AMBIENT, 0);
        x.Stage(0, GFX_TOP_SELECTARG1, GFX_TA_DIFFUSE, GFX_TA_DIFFUSE, GFX_TOP_SELECTARG1, GFX_TA_DIFFUSE,
                GFX_TA_DIFFUSE);
    };
    const std::vector<Scene> s = {
        {"index 0", NORMAL, 0, {}, [=](DriverPixel& x) { locBlue(x), x.d->LightEnable(0, true); }, 0x000000FF},
        {"index 5", NORMAL, 0, {}, [=](DriverPixel& x) { locBlue(x), x.d->LightEnable(5, true); }, 0x000000FF},
        {"index 0 below a set one", NORMAL, 0, {},
         [=](DriverPixel& x) {
             locBlue(x);
             GFX_Light l;
             l.myDiffuse = {1.0f, 0.0f, 0.0f, 1.0f};
             x.d->SetLight(2, l);
             x.d->LightEnable(0, true);
         },
         0x000000FF},
        {"a light set black", NORMAL, 0, {},
         [=](DriverPixel& x) {
             locBlue(x);
             x.d->SetLight(0, GFX_Light());
             x.d->LightEnable(0, true);
         },
         0x00000000},
        {"no light", NORMAL, 0, {}, locBlue, 0x00000000},
    };
    Run(s);
}

// [SECTION] Shader inputs and coordinates

TEST_F(DriverPixel, ShadersAndStagesReadCoordinatesAndOutputsAsTheDriversDo)
{
    const auto locPS = [](const char* aText) {
        return [=](DriverPixel& x) { x.d->SetPixelShader(x.Shader(aText)); };
    };
    // Red for u below 0.5, blue above.
    const Set locHalves = [](DriverPixel& x) {
        x.d->SetTexture(0, x.Columns({RED, RED, BLUE, BLUE}));
        x.Stage(0, GFX_TOP_SELECTARG1, GFX_TA_TEXTURE, GFX_TA_DIFFUSE, GFX_TOP_SELECTARG1, GFX_TA_TEXTURE,
                GFX_TA_DIFFUSE);
    };
    const auto locFlags = [=](uint32_t aFlags, bool aShaderFlag) {
        return [=](DriverPixel& x) {
            locHalves(x);
            x.d->SetTextureStageState(0, GFX_TSS_TEXTURETRANSFORMFLAGS, aFlags);
            if (aShaderFlag)
                x.d->SetPixelShader(x.Shader("ps_1_1\ntex t0\nmov r0, t0\n"));
        };
    };
    // u + 0.5 through the texture matrix (the third row: 2-D coordinates read (u, v, 1, 0)).
    const auto locShift = [=](uint32_t aCount, const char* aPixelText) {
        return [=](DriverPixel& x) {
            locHalves(x);
            x.d->SetRenderState(GFX_RS_LIGHTING, 0);
            GFX_Matrix m = GFX_MatrixIdentity();
            m.m[2][0] = 0.5f;
            x.d->SetTransform(GFX_TS_TEXTURE0, m);
            x.d->SetTextureStageState(0, GFX_TSS_TEXTURETRANSFORMFLAGS, aCount);
            if (aPixelText)
                x.d->SetPixelShader(x.Shader(aPixelText));
        };
    };
    const auto locVS = [](const char* aText, const char* aPixelText) {
        return [=](DriverPixel& x) {
            x.d->SetVertexShader(x.Shader(aText));
            if (aPixelText)
                x.d->SetPixelShader(x.Shader(aPixelText));
        };
    };
    const char* locBare = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    const uint32_t c = 0x4000FF00;
    const std::vector<Scene> s = {
        // Two components reach the pixel shader as (u, v, 0, 1).
        {"texcoord", RHW | COLOR | TEX2, c, {0.75f, 0.25f}, locPS("ps_1_1\ntexcoord t0\nmov r0, t0\n"), 0xFFBF4000},
        {"texcrd and cnd", RHW | COLOR | TEX2, c, {0.75f, 0.25f},
         locPS("ps_1_4\ndef c0, 1, 1, 1, 1\ndef c1, 0, 0, 0, 0\ntexcrd r1.rgb, t0\nmov r1.a, c1\ncnd r0, r1, c0, c1\n"),
         0x00FF0000},
        // A vertex shader's unwritten outputs.
        {"oD0 unwritten", COLOR, c, {}, locVS(locBare, nullptr), WHITE},
        {"oD1 unwritten", COLOR, c, {}, locVS(locBare, "ps_1_1\nmov r0, v1\n"), 0xFF000000},
        {"oT0 unwritten", COLOR, c, {}, locVS(locBare, "ps_1_1\ntexcoord t0\nmov r0, t0\n"), 0xFF000000},
        // Projected with no count: a 3-component coordinate divides by its third.
        {"projected, count disabled", RHW | COLOR | TEX3, c, {0.75f, 0.25f, 2.0f},
         locFlags(GFX_TTF_PROJECTED, true), RED},
        {"projected, count 0xffffffff", RHW | COLOR | TEX3, c, {0.75f, 0.25f, 2.0f}, locFlags(0xFFFFFFFF, true), RED},
        {"projected, fixed function", RHW | COLOR | TEX3, c, {0.75f, 0.25f, 2.0f},
         locFlags(GFX_TTF_PROJECTED, false), RED},
        // ... and a 2-component one by its second.
        {"projected 2-D, count disabled", RHW | COLOR | TEX2, c, {0.375f, 0.5f}, locFlags(GFX_TTF_PROJECTED, true),
         BLUE},
        {"projected 2-D, fixed function", RHW | COLOR | TEX2, c, {0.375f, 0.5f}, locFlags(GFX_TTF_PROJECTED, false),
         BLUE},
        // COUNT1 on 2-component coordinates is COUNT2: v is kept, (0.75, 0.5, 0, 1).
        {"texture matrix, count 1 on 2-D", COLOR | TEX2, c, {0.25f, 0.5f},
         locShift(GFX_TTF_COUNT1, "ps_1_1\ntexcoord t0\nmov r0, t0\n"), 0xFFBF8000},
        // Pre-transformed vertices pass their coordinates as given.
        {"texture matrix", COLOR | TEX2, c, {0.25f, 0.5f}, locShift(GFX_TTF_COUNT2, nullptr), BLUE},
        {"texture matrix, count 4", COLOR | TEX2, c, {0.25f, 0.5f}, locShift(GFX_TTF_COUNT4, nullptr), BLUE},
        {"no texture matrix on pre-transformed vertices", RHW | COLOR | TEX2, c, {0.25f, 0.5f},
         locShift(GFX_TTF_COUNT2, nullptr), RED},
        // Past the matrix's count components read 0, the fourth 1: (0.75, 0.5, 0, 1).
        {"texcoord past the count", COLOR | TEX2, c, {0.25f, 0.5f},
         locShift(GFX_TTF_COUNT2, "ps_1_1\ntexcoord t0\nmov r0, t0\n"), 0xFFBF8000},
    };
    Run(s);
}

// [SECTION] Bump mapping

TEST_F(DriverPixel, BumpMappingKeepsAlphaAndProjectsBeforeTheOffset)
{
    // Stage 0 bumps by (0, 0); stage 1 modulates a red texture with CURRENT.
    const auto locAlpha = [](uint32_t anAlphaOp) {
        return [=](DriverPixel& x) {
            x.d->SetTexture(0, x.Texture(0, GFX_FORMAT_V8U8));
            x.d->SetTexture(1, x.Texture(RED));
            x.Stage(0, GFX_TOP_BUMPENVMAP, GFX_TA_TEXTURE, GFX_TA_CURRENT, anAlphaOp, GFX_TA_TEXTURE, GFX_TA_CURRENT);
            x.d->SetRenderState(GFX_RS_TEXTUREFACTOR, 0x20FFFFFF);
            x.d->SetTextureStageState(0, GFX_TSS_ALPHAARG2, GFX_TA_TFACTOR);
            x.Stage(1, GFX_TOP_MODULATE, GFX_TA_TEXTURE, GFX_TA_CURRENT, GFX_TOP_SELECTARG1, GFX_TA_CURRENT,
                    GFX_TA_CURRENT);
        };
    };
    // Coordinates (0.4, 0.25, 2) projected by their third, then moved by du 64 / 127 through a
    // matrix of 0.992: u = 0.2 + 0.5, in the third of four columns (moved then projected: the
    // second; not projected: the fourth).
    const auto locProjected = [](bool aShaderFlag) {
        return [=](DriverPixel& x) {
            x.d->SetTexture(0, x.Texture(0x00000040, GFX_FORMAT_V8U8));
            x.d->SetTexture(1, x.Columns({RED, GREEN, BLUE, WHITE}));
            x.d->SetTextureStageState(1, GFX_TSS_TEXCOORDINDEX, 0);
            x.d->SetTextureStageState(1, GFX_TSS_TEXTURETRANSFORMFLAGS, GFX_TTF_COUNT3 | GFX_TTF_PROJECTED);
            x.d->SetTextureStageState(aShaderFlag ? 1 : 0, GFX_TSS_BUMPENVMAT00, GFX_FloatBits(0.992f));
            x.Stage(0, GFX_TOP_BUMPENVMAP, GFX_TA_TEXTURE, GFX_TA_CURRENT, GFX_TOP_SELECTARG1, GFX_TA_DIFFUSE,
                    GFX_TA_DIFFUSE);
            x.Stage(1, GFX_TOP_SELECTARG1, GFX_TA_TEXTURE, GFX_TA_CURRENT, GFX_TOP_SELECTARG1, GFX_TA_TEXTURE,
                    GFX_TA_CURRENT);
            if (aShaderFlag)
                x.d->SetPixelShader(x.Shader("ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1\n"));
        };
    };
    const uint32_t c = 0x80FFFFFF;
    const std::vector<Scene> s = {
        {"alpha op select texture", RHW | COLOR | TEX2, c, {}, locAlpha(GFX_TOP_SELECTARG1), 0x80FF0000},
        {"alpha op select factor", RHW | COLOR | TEX2, c, {}, locAlpha(GFX_TOP_SELECTARG2), 0x80FF0000},
        {"alpha op disabled", RHW | COLOR | TEX2, c, {}, locAlpha(GFX_TOP_DISABLE), 0x80FF0000},
        {"texbem, projected", RHW | COLOR | TEX3, c, {0.4f, 0.25f, 2.0f}, locProjected(true), BLUE},
        {"bump stage, projected", RHW | COLOR | TEX3, c, {0.4f, 0.25f, 2.0f}, locProjected(false), BLUE},
    };
    Run(s);
}
