// The scripted source: devices described by the caller, fed by hand.
#include "platform/input/in_script.h"

IN_Script::IN_Script() : myNumHardware(0)
{
    IN_SetScriptSource(true, true);
}

IN_Script::~IN_Script()
{
    for (int i = 0; i < myNumHardware; i++)
        IN_DetachHardware(myHardware[i]);
    IN_SetScriptSource(false, false);
}

void IN_Script::SetFocusWindow(bool aFlag)
{
    IN_SetScriptSource(true, aFlag);
}

IN_Hardware* IN_Script::Add(const IN_DeviceDesc& aDesc)
{
    if (myNumHardware >= (int)(sizeof(myHardware) / sizeof(myHardware[0])))
        return nullptr;
    IN_Hardware* locHardware = IN_AttachHardware(aDesc, nullptr, nullptr);
    if (locHardware)
        myHardware[myNumHardware++] = locHardware;
    return locHardware;
}

IN_Hardware* IN_Script::AddKeyboard(const char* aName)
{
    return Add(IN_MakeDesc(aName, IN_TYPE_KEYBOARD, 0, 256));
}

IN_Hardware* IN_Script::AddMouse(const char* aName, int aNumAxes, int aNumButtons)
{
    return Add(IN_MakeDesc(aName, IN_TYPE_MOUSE, aNumAxes, aNumButtons));
}

IN_Hardware* IN_Script::AddJoystick(const char* aName, uint16_t aVendor, uint16_t aProduct, int aNumButtons,
                                    int anAxisMask, int aRawMin, int aRawMax, int aNumPOVs)
{
    IN_DeviceDesc locDesc = IN_MakeDesc(aName, IN_TYPE_JOYSTICK, 0, aNumButtons);
    locDesc.myInfo.myVendor = aVendor;
    locDesc.myInfo.myProduct = aProduct;
    locDesc.myInfo.myNumPOVs = aNumPOVs;
    for (int i = 0; i < IN_MAX_AXES; i++)
    {
        locDesc.myAxes[i].myPresentFlag = (anAxisMask >> i) & 1;
        locDesc.myAxes[i].myMin = aRawMin;
        locDesc.myAxes[i].myMax = aRawMax;
    }
    return Add(locDesc);
}
