// What tests read of sound data beside its members: the bytes all of it holds in memory.
#pragma once

#include "qsound2/qs2_sounddata.h"

class QS2_SoundDataProbe
{
public:
    static uint32_t GetTotalBytes() { return QS2_SoundData::ourTotalBytes; }
};
