// What tests count of a name index: the names it holds and the objects they stand for.
#pragma once

#include "velk/velk_names.h"

class VelkNameIndexProbe
{
public:
    explicit VelkNameIndexProbe(const VelkNameIndex& anIndex) : myIndex(anIndex) {}

    size_t GetNumNames() const { return myIndex.myUsed; }
    int GetTotal() const
    {
        int locTotal = 0;
        for (const VelkNameIndex::Slot& locSlot : myIndex.mySlots)
            locTotal += locSlot.myHash != 0 ? myIndex.Priv_Count(locSlot) : 0;
        return locTotal;
    }

private:
    const VelkNameIndex& myIndex;
};
