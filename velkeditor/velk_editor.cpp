// The non-virtual part of the abstract editor.
#include "velkeditor/velk_editor.h"

#include "velk/velk_type.h"


bool VelkEditor::IsRemovedBy(VelkType* aSelection, VelkType* aRemoved)
{
    return aSelection && aRemoved && aRemoved->Contains(aSelection);
}

bool VelkEditor::ReleaseInstance(VelkType* anInstance)
{
    if (anInstance == myInstance || IsRemovedBy(myInstance, anInstance))
        return false;
    return OnInstanceRemoved(anInstance);
}

bool VelkEditor::TakeChanged()
{
    const bool locChanged = myChangedFlag;
    myChangedFlag = false;
    return locChanged;
}

void VelkEditor::StoreInt(VelkType* anOwner, const char* aName, int aValue)
{
    VelkType* locMember = anOwner ? anOwner->FindMember(aName) : nullptr;
    if (locMember && locMember->ChangeInt(aValue))
        MarkChanged();
}

void VelkEditor::StoreFloat(VelkType* anOwner, const char* aName, float aValue)
{
    VelkType* locMember = anOwner ? anOwner->FindMember(aName) : nullptr;
    if (locMember && locMember->ChangeFloat(aValue))
        MarkChanged();
}
