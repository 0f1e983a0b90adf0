// The test hook that makes a device lost; linked into tests only.
#include "platform/gfx/gfx_testsupport.h"

#include "platform/gfx/gfx_local.h"

void GFX_DeviceCommon::MakeLost(uint32_t aLostCallsBeforeResettable)
{
    Trace("MakeLost %u", aLostCallsBeforeResettable);
    myLostFlag = true;
    myLostCallsLeft = aLostCallsBeforeResettable;
    BackLoseDevice();
}

void GFX_LoseDevice(GFX_Device* aDevice, uint32_t aLostCallsBeforeResettable)
{
    // Every back end's device is a GFX_DeviceCommon.
    if (GFX_DeviceCommon* locDevice = dynamic_cast<GFX_DeviceCommon*>(aDevice))
        locDevice->MakeLost(aLostCallsBeforeResettable);
}
