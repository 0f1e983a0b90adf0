// Shared inside the input library.
#pragma once

#include "qinput/qi_input.h"

// Sets the library's error code; false, for a failing call to return.
bool QI_Fail(QI_ErrorCode aCode);
