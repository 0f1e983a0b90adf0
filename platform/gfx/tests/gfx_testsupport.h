// What tests bring about on a device that, in use, only the display does to it, and what they
// read of it beyond what it draws. Not part of the device interface: programs never include this.
// Any back end's device (OpenGL or recording).
#pragma once

#include <cstdint>

class GFX_Device;
struct GFX_DeviceDesc;
struct GFX_Surface;
struct GFX_Viewport;

// The device becomes lost, as when another program takes the display: TestCooperativeLevel
// answers DEVICE_LOST for aLostCallsBeforeResettable calls, then DEVICE_NOT_RESET until Reset.
void GFX_LoseDevice(GFX_Device* aDevice, uint32_t aLostCallsBeforeResettable);
// The description the device was made or last reset with, and its viewport.
const GFX_DeviceDesc& GFX_DeviceDescOf(GFX_Device* aDevice);
const GFX_Viewport& GFX_ViewportOf(GFX_Device* aDevice);
// The device's own back buffer and depth-stencil surface (null without one): no release.
GFX_Surface* GFX_BackBufferOf(GFX_Device* aDevice);
GFX_Surface* GFX_AutoDepthStencilOf(GFX_Device* aDevice);
