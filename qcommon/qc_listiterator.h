// An iterator over one QC_List that can also unlink the current item.
#pragma once

#include "qcommon/qc_assert.h"
#include "qcommon/qc_list.h"

#include <cstddef>

template <class T>
class QC_ListIterator
{
public:
    QC_ListIterator(QC_List<T>* aList)
        : myCurrentLink(NULL)
        , myList(aList)
    {
        QC_ASSERT(myList);
    }

    // The iterator never changes a const list unless RemoveCurrent is called.
    QC_ListIterator(const QC_List<T>& aList)
        : myCurrentLink(NULL)
        , myList(const_cast<QC_List<T>*>(&aList))
    {
    }

    // True when there is a first item.
    bool First()
    {
        QC_ASSERT(myList);
        myCurrentLink = myList->myFirstLink;
        return myCurrentLink != NULL;
    }

    // True when there is no current item.
    bool IsDone() { return myCurrentLink == NULL; }

    T GetCurrent()
    {
        QC_ASSERT(myList && myCurrentLink);
        return myCurrentLink->myItem;
    }

    // False when already past the end; moving off the last item answers true.
    bool Next()
    {
        QC_ASSERT(myList);
        if (!myCurrentLink)
            return false;
        myCurrentLink = myCurrentLink->myNext;
        return true;
    }

    // Unlinks the current item without deleting it and moves to the one after.
    void RemoveCurrent()
    {
        QC_ASSERT(myList && myCurrentLink);
        myCurrentLink = myList->RemoveLink(myCurrentLink);
    }

    QC_ListLink<T>* myCurrentLink;
    QC_List<T>* myList;
};
