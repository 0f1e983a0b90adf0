// The bounds of the data language: each checked here, every refusal said here.
#include "velk/velk_limits.h"

#include <cstdarg>
#include <cstdio>

#include "velk/velk_local.h"
#include "velk/velk_log.h"
#include "velk/velk_parsetool.h"
#include "velk/velk_type.h"
#include "velk/velk_typemanager.h"

void VelkLimits::SetTextSize(size_t aSize)
{
    myObjectLimit = COMPILE_OBJECTS + COMPILE_OBJECTS_PER_BYTE * aSize;
    myByteLimit = COMPILE_BYTES + COMPILE_BYTES_PER_BYTE * aSize;
}

bool VelkLimits::TakeObjects(const ParseTool& aParseTool, const VelkTypeSize& aSize, const char* aMemberType)
{
    // Each line of it is indented as deep as the blocks now open.
    const uint64_t locBytes = aSize.myBytes + (uint64_t)myBlockDepth * aSize.myLines;
    const bool locObjectsFit = aSize.myObjects <= myObjectLimit - myObjects;
    if (locObjectsFit && locBytes <= myByteLimit - myBytes)
    {
        myObjects += aSize.myObjects;
        myBytes += locBytes;
        return true;
    }
    const char* locWhat = locObjectsFit ? "write %llu bytes more when saved, %llu in all, more than the %llu this file may write"
                                        : "make %llu objects more, %llu in all, more than the %llu this file may make";
    const unsigned long long locMore = locObjectsFit ? locBytes : aSize.myObjects;
    const unsigned long long locTotal = locObjectsFit ? myBytes + locBytes : myObjects + aSize.myObjects;
    const unsigned long long locLimit = locObjectsFit ? myByteLimit : myObjectLimit;
    char locText[256];
    snprintf(locText, sizeof(locText), locWhat, locMore, locTotal, locLimit);
    if (aMemberType)
        return Refuse(&aParseTool, "A member of type '%s' in instance '%s' of type '%s' would %s", aMemberType,
                      myRootName.c_str(), myRootType.c_str(), locText);
    return Refuse(&aParseTool, "Instance '%s' of type '%s' would %s", myRootName.c_str(), myRootType.c_str(), locText);
}

bool VelkLimits::CheckBlockDepth(const ParseTool* aParseTool, int aDepth, const VelkType* anInstance, const char* aType)
{
    if (aDepth <= BLOCK_DEPTH)
        return true;
    if (anInstance)
        return Refuse(aParseTool, "Blocks nested deeper than %d levels in instantiation of '%s' of class type '%s'",
                      BLOCK_DEPTH, Velk_Text(anInstance->GetName()), Velk_Text(anInstance->GetTypeName()));
    return Refuse(aParseTool, "Type '%s' nests %d levels of member blocks, more than the %d a .velk file may hold", aType,
                  aDepth, BLOCK_DEPTH);
}

bool VelkLimits::CheckTypeSize(const ParseTool* aParseTool, const char* aTypeName, const VelkTypeSize& aSize,
                               uint64_t aTypeObjects, uint64_t aTypeBytes)
{
    if (!CheckBlockDepth(aParseTool, aSize.myDepth, nullptr, aTypeName))
        return false;
    if (aSize.myObjects > INSTANCE_OBJECTS)
        return Refuse(aParseTool, "Type '%s' is too large: an instance would hold %llu objects, more than %llu",
                      aTypeName, (unsigned long long)aSize.myObjects, (unsigned long long)INSTANCE_OBJECTS);
    if (aTypeObjects > TYPE_OBJECTS || aSize.myObjects > TYPE_OBJECTS - aTypeObjects)
        return Refuse(aParseTool,
                      "Type '%s' is too large: with its %llu objects the types would hold %llu, more than %llu",
                      aTypeName, (unsigned long long)aSize.myObjects,
                      (unsigned long long)(aTypeObjects + aSize.myObjects), (unsigned long long)TYPE_OBJECTS);
    if (aTypeBytes > TYPE_BYTES || aSize.myBytes > TYPE_BYTES - aTypeBytes)
        return Refuse(aParseTool,
                      "Type '%s' is too large: with its %llu bytes of names and values the types would hold %llu, "
                      "more than %llu",
                      aTypeName, (unsigned long long)aSize.myBytes, (unsigned long long)(aTypeBytes + aSize.myBytes),
                      (unsigned long long)TYPE_BYTES);
    return true;
}

bool VelkLimits::CheckIncludeDepth(const ParseTool& aParseTool, const char* aFile, int aDepth)
{
    if (aDepth <= INCLUDE_DEPTH)
        return true;
    return Refuse(&aParseTool, "'%s' would be included %d files deep, deeper than the %d allowed", aFile, aDepth,
                  INCLUDE_DEPTH);
}

bool VelkLimits::Refuse(const ParseTool* aParseTool, const char* aFormat, ...)
{
    if (aParseTool == nullptr)
        return false;
    char locText[1024];
    va_list locArgs;
    va_start(locArgs, aFormat);
    vsnprintf(locText, sizeof(locText), aFormat, locArgs);
    va_end(locArgs);
    VelkLog::ParseError(*aParseTool, "%s", locText);
    return false;
}
