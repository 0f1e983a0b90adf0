// A namespace: the root instances of one compiled .velk file and the type
// files it included. It is also the scope in which references are resolved.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "qcommon/qc_list.h"
#include "qcommon/qc_string.h"
#include "velk/velk_type.h"

class VelkArena;
class VelkNameIndex;
class VelkOutput;
class VelkRef;
class VelkType;
class VelkTypeManager;

class VelkNameSpace
{
public:
    VelkNameSpace();
    ~VelkNameSpace();
    VelkNameSpace(const VelkNameSpace&) = delete;
    VelkNameSpace& operator=(const VelkNameSpace&) = delete;

    int GetNumInstances() const;
    void GetInstances(QC_List<VelkType*>& anOut, bool aClearFirstFlag) const;
    // The same in place, for a walk that changes nothing.
    const VelkMembers& GetInstanceView() const { return myInstances; }
    // Appended unless a root of that name exists. The namespace owns it then.
    bool AddInstance(VelkType* anInstance);
    // A root name, or a root name followed by '.' and a member path.
    VelkType* GetInstance(const char* aPath, bool aLogFlag);
    bool DeleteInstance(VelkType* anInstance);
    VelkType* FindByName(const char* aName);
    bool ContainsInstance(VelkType* anInstance);
    bool GetInstancePath(VelkType* anInstance, QC_String& anOut);

    void AddInclude(const char* aFileName);
    void GetIncludes(QC_List<QC_String>& anOut, bool aClearFirstFlag) const;

    bool HasLocText();
    bool ResolveReferences(VelkTypeManager& aTypeManager);

    bool Merge(VelkNameSpace& anOther);
    bool MergeInstance(VelkType* anInstance);
    bool MergeMembers(VelkType* aTarget, VelkType* aSource);

    void Clear();
    // Exchanges the two namespaces' roots, includes and text memory; no object
    // is copied. Not while a pass of either is under way.
    void Swap(VelkNameSpace& anOther);

    // The memory the namespace's compiled objects take their texts from, made
    // at the first call; null when no memory is left.
    VelkArena* GetArena();

    // Writes the namespace as .velk text; the old file is replaced only when
    // the whole text is written. A failure leaves in anError the system's
    // reason (errno), or 0 when an object could not be written (the log says why).
    bool Write(const char* aFileName, int* anError = nullptr);
    // The same text into memory; the name is used in messages.
    bool WriteTo(VelkOutput& anOutput, const char* aFileName);

    // The namespace that holds the object, or null.
    static VelkNameSpace* FindNameSpaceOf(VelkType* anObject);

    // A path may go on from a reference's target, and that reference's path
    // through another: each reference met is resolved once while a pass
    // lives (or one lookup runs), and references one inside the other are
    // bounded (VelkLimits::REFERENCE_DEPTH).
    struct ResolveState
    {
        std::unordered_map<const VelkRef*, VelkType*> myTargets; // null: none
        std::unordered_set<const void*> myChecked;
        int myDepth = 0;
    };
    // For a walk that changes no reference's target (checking them all, a write).
    class ResolvePass
    {
    public:
        explicit ResolvePass(VelkNameSpace& aNameSpace);
        ~ResolvePass();
        ResolvePass(const ResolvePass&) = delete;
        ResolvePass& operator=(const ResolvePass&) = delete;
        ResolveState& Get() { return *mySpace.myResolving; }

    private:
        VelkNameSpace& mySpace;
        bool myOwnFlag;
        ResolveState myState;
    };

    // Whether aShared is met for the first time in the pass under way (always
    // true outside one): what all its holders share is checked once a pass.
    bool IsFirstInPass(const void* aShared);

private:
    friend class VelkType;
    friend class VelkRef;
    // The target of a reference of this namespace, or with aTail the member
    // that path names from the target on; null for none.
    VelkType* Priv_Deref(VelkRef* aRef, const char* aTail, bool aLogFlag);
    struct MergeNames;
    bool Priv_MergeInstance(VelkType* anInstance, MergeNames* aNames);
    bool Priv_MergeMembers(VelkType* aTarget, VelkType* aSource, MergeNames* aNames);
    void Priv_RootRenamed(VelkType* aRoot, const QC_String& anOldName);
    VelkType* Priv_FindRoot(std::string_view aName);
    bool Priv_IsRoot(VelkType* anObject);

    VelkMembers myInstances;
    QC_List<QC_String> myIncludes;
    // Made with the namespace; its type stays inside velk/.
    std::unique_ptr<VelkNameIndex> myRootIndex;
    // Held while the namespace lives; its objects hold it too.
    VelkArena* myArena = nullptr;
    // The pass under way, or null.
    ResolveState* myResolving = nullptr;
};
