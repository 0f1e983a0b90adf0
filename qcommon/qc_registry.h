// The process-wide list each class of shared objects keeps: newest first, every
// object with a reference count (1 when made) and its own copy of its normalised name.
#pragma once

#include <stdint.h>
#include <string.h>

#include "qcommon/qc_assert.h"

// T derives from QC_Registered<T> and, when its destructor is private, befriends it.
template <class T, class Count = int32_t>
class QC_Registered
{
public:
    // Lowers the count; at 0 the object is deleted, which unlists it.
    static void Release(T* anObject)
    {
        if (!anObject)
            return;
        QC_ASSERT(anObject->myRefCount > 0);
        if (--anObject->myRefCount == 0)
            delete anObject;
    }
    // Deletes every listed object, the newest first, whatever its count.
    static void DestroyAll()
    {
        while (ourFirst)
            delete ourFirst;
    }
    // The newest listed object of that name, without a reference added; a
    // list whose names compare in their own way (without case, say) gives its
    // comparison.
    static T* Find(const char* aNormalisedName, int (*aCompare)(const char*, const char*) = strcmp)
    {
        for (T* locAt = ourFirst; locAt; locAt = locAt->myNext)
            if (locAt->myName && aCompare(locAt->myName, aNormalisedName) == 0)
                return locAt;
        return nullptr;
    }

    char* myName; // owned, normalised; null until named
    T* myPrev;
    T* myNext;
    Count myRefCount;

    static inline T* ourFirst = nullptr;

protected:
    // Lists aSelf, the object being made, first; with a copy of aName unless null.
    QC_Registered(T* aSelf, const char* aName)
        : myName(nullptr)
        , myPrev(nullptr)
        , myNext(ourFirst)
        , myRefCount(1)
    {
        if (aName)
        {
            const size_t locLength = strlen(aName);
            myName = new char[locLength + 1];
            memcpy(myName, aName, locLength + 1);
        }
        if (ourFirst)
            ourFirst->myPrev = aSelf;
        ourFirst = aSelf;
    }
    ~QC_Registered()
    {
        delete[] myName;
        if (myPrev)
            myPrev->myNext = myNext;
        else
            ourFirst = myNext;
        if (myNext)
            myNext->myPrev = myPrev;
    }
    QC_Registered(const QC_Registered&) = delete;
    QC_Registered& operator=(const QC_Registered&) = delete;
};
