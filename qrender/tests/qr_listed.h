// How many objects a registered class of renderer objects lists.
#pragma once

template <class T> unsigned QR_NumListed()
{
    unsigned n = 0;
    for (T* locAt = T::ourFirst; locAt; locAt = locAt->myNext)
        n++;
    return n;
}
