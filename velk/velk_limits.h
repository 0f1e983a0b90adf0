// The bounds the data language keeps against small files that would take all
// memory, time or stack, in one structure. A compile's line reader carries it:
// what the compile may make grows with the text it reads, and what it has made
// is counted here. Each bound is checked by one function here, and every
// refusal is said by Refuse: an error line naming the file and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ParseTool;
class VelkType;
struct VelkTypeSize;

struct VelkLimits
{
    // Member blocks nest at most this deep in a .velk file, read or written.
    static constexpr int BLOCK_DEPTH = 200;
    // .fruit files open at once, each included by the one before.
    static constexpr int INCLUDE_DEPTH = 64;
    // References one lookup goes through, each met in the path of the one before.
    static constexpr int REFERENCE_DEPTH = 64;
    // A few lines of .fruit can declare a type of billions of objects (each
    // class holding two of the one before): an instance holds at most
    // INSTANCE_OBJECTS, the types of one manager together TYPE_OBJECTS, and
    // they write at most TYPE_BYTES (VelkTypeSize::myBytes).
    static constexpr uint64_t INSTANCE_OBJECTS = 100000;
    static constexpr uint64_t TYPE_OBJECTS = 1000000;
    static constexpr uint64_t TYPE_BYTES = 128 * 1024 * 1024;
    // A few bytes of .velk can make millions of objects (roots of a type near
    // the bound of one instance, each in one short line), or objects that write
    // gigabytes: one compile makes at most COMPILE_OBJECTS, and
    // COMPILE_OBJECTS_PER_BYTE more for each byte of its text (real data makes
    // far fewer than one object a byte); the same for the bytes they write when
    // saved, so that whatever compiles is saved and read back as well.
    static constexpr uint64_t COMPILE_OBJECTS = 2000000;
    static constexpr uint64_t COMPILE_OBJECTS_PER_BYTE = 4;
    static constexpr uint64_t COMPILE_BYTES = 128 * 1024 * 1024;
    static constexpr uint64_t COMPILE_BYTES_PER_BYTE = 64;

    // What this compile may make (no bound before SetTextSize) and has made.
    uint64_t myObjectLimit = UINT64_MAX;
    uint64_t myByteLimit = UINT64_MAX;
    uint64_t myObjects = 0;
    uint64_t myBytes = 0;
    // The root being made, for the refusal; the member blocks now open.
    std::string myRootName;
    std::string myRootType;
    int myBlockDepth = 0;

    // The compile's bounds for a text of that many bytes.
    void SetTextSize(size_t aSize);

    // The checks: true within the bound; else false, said with aParseTool
    // (nothing said without one).
    // Objects of that size more: a root (aMemberType null) or a script-class
    // member of that type in the root being made.
    bool TakeObjects(const ParseTool& aParseTool, const VelkTypeSize& aSize, const char* aMemberType);
    // A member block aDepth deep: in the object anInstance, or, with
    // anInstance null, in every instance of the type aType.
    static bool CheckBlockDepth(const ParseTool* aParseTool, int aDepth, const VelkType* anInstance, const char* aType);
    // A type of that size declared beside types of aTypeObjects objects and aTypeBytes bytes.
    static bool CheckTypeSize(const ParseTool* aParseTool, const char* aTypeName, const VelkTypeSize& aSize,
                              uint64_t aTypeObjects, uint64_t aTypeBytes);
    // aFile included aDepth files deep.
    static bool CheckIncludeDepth(const ParseTool& aParseTool, const char* aFile, int aDepth);
    // A reference met aDepth references deep (said nowhere: the lookup finds nothing).
    static bool CheckReferenceDepth(int aDepth) { return aDepth <= REFERENCE_DEPTH; }

    // One level more of a depth counter while it lives.
    struct DepthGuard
    {
        explicit DepthGuard(int& aDepth) : myDepth(aDepth) { myDepth++; }
        ~DepthGuard() { myDepth--; }
        int& myDepth;
    };

    // The one report of a refusal: the error line, when there is a tool; false.
    static bool Refuse(const ParseTool* aParseTool, const char* aFormat, ...) __attribute__((format(printf, 2, 3)));
};
