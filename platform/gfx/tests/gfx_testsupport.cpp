// What tests bring about on a device and read of it; linked into tests only.
#include "platform/gfx/tests/gfx_testsupport.h"

#include "platform/gfx/gfx_local.h"

struct GFX_TestProbe
{
    // Every back end's device is a GFX_DeviceCommon.
    static GFX_DeviceCommon& Common(GFX_Device* aDevice) { return *dynamic_cast<GFX_DeviceCommon*>(aDevice); }
    static void Lose(GFX_DeviceCommon& d, uint32_t aLostCallsBeforeResettable)
    {
        d.Trace("MakeLost %u", aLostCallsBeforeResettable);
        d.myLostFlag = true;
        d.myLostCallsLeft = aLostCallsBeforeResettable;
        d.BackLoseDevice();
    }
    static const GFX_DeviceDesc& Desc(GFX_Device* aDevice) { return Common(aDevice).myDesc; }
    static const GFX_Viewport& Viewport(GFX_Device* aDevice) { return Common(aDevice).myState.myViewport; }
    static GFX_Surface* BackBuffer(GFX_Device* aDevice) { return &Common(aDevice).myBackBuffer; }
    static GFX_Surface* AutoDepthStencil(GFX_Device* aDevice)
    {
        GFX_DeviceCommon& d = Common(aDevice);
        return d.myDesc.myAutoDepthStencilFlag ? &d.myAutoDepth : nullptr;
    }
};

void GFX_LoseDevice(GFX_Device* aDevice, uint32_t aLostCallsBeforeResettable)
{
    GFX_TestProbe::Lose(GFX_TestProbe::Common(aDevice), aLostCallsBeforeResettable);
}

const GFX_DeviceDesc& GFX_DeviceDescOf(GFX_Device* aDevice)
{
    return GFX_TestProbe::Desc(aDevice);
}

const GFX_Viewport& GFX_ViewportOf(GFX_Device* aDevice)
{
    return GFX_TestProbe::Viewport(aDevice);
}

GFX_Surface* GFX_BackBufferOf(GFX_Device* aDevice)
{
    return GFX_TestProbe::BackBuffer(aDevice);
}

GFX_Surface* GFX_AutoDepthStencilOf(GFX_Device* aDevice)
{
    return GFX_TestProbe::AutoDepthStencil(aDevice);
}
