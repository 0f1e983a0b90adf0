// Vertex-cache optimisation of triangle lists: a greedy face order that favours triangles
// whose vertices are in a simulated LRU cache and vertices with few remaining triangles,
// then a vertex order by first use.
#include <algorithm>
#include <math.h>
#include <new>
#include <stdint.h>
#include <string.h>
#include <vector>

#include "qrender/qr_renderd3d_local.h"

namespace
{
const int locCacheSize = 32;

float locCacheScore(int aCachePosition)
{
    if (aCachePosition < 0)
        return 0.0f;
    if (aCachePosition < 3)
        return 0.75f; // the last triangle's vertices: a fixed score, so no strip bias
    return powf(1.0f - (float)(aCachePosition - 3) / (float)(locCacheSize - 3), 1.5f);
}

// Vertices with few triangles left are finished first, so they leave the cache early.
float locValenceScore(uint32_t aRemainingFaces)
{
    return 2.0f * powf((float)aRemainingFaces, -0.5f);
}

// The same values from tables made once, for the counts that are common.
struct ScoreTables
{
    static constexpr uint32_t VALENCES = 64;
    float myCache[locCacheSize + 3];
    float myValence[VALENCES];

    ScoreTables()
    {
        for (int c = 0; c < locCacheSize + 3; c++)
            myCache[c] = locCacheScore(c);
        for (uint32_t n = 1; n < VALENCES; n++)
            myValence[n] = locValenceScore(n);
    }
};

const ScoreTables ourTables;

inline float locVertexScore(int aCachePosition, uint32_t aRemainingFaces)
{
    if (aRemainingFaces == 0)
        return -1.0f;
    float locScore = aCachePosition >= 0 ? ourTables.myCache[aCachePosition] : 0.0f;
    return locScore + (aRemainingFaces < ScoreTables::VALENCES ? ourTables.myValence[aRemainingFaces]
                                                               : locValenceScore(aRemainingFaces));
}
} // namespace

bool QR_HasDuplicateTriangle(const uint16_t* anIndices, uint32_t aNumFaces)
{
    std::vector<uint64_t> locKeys;
    try
    {
        locKeys.resize(aNumFaces);
    }
    catch (...)
    {
        return false;
    }
    for (uint32_t f = 0; f < aNumFaces; f++)
    {
        uint16_t v[3] = {anIndices[3 * f], anIndices[3 * f + 1], anIndices[3 * f + 2]};
        std::sort(v, v + 3);
        locKeys[f] = ((uint64_t)v[0] << 32) | ((uint64_t)v[1] << 16) | v[2];
    }
    std::sort(locKeys.begin(), locKeys.end());
    for (uint32_t f = 1; f < aNumFaces; f++)
        if (locKeys[f] == locKeys[f - 1])
            return true;
    return false;
}

namespace
{
// The greedy search's state: the faces of every vertex, the scores, and the simulated
// cache.
struct FaceSearch
{
    const uint16_t* myIndices;
    std::vector<uint32_t> myRemaining, myFaceStart, myFaceList;
    std::vector<int> myCachePos;
    std::vector<float> myVertexScores, myFaceScores;
    std::vector<uint8_t> myFaceDone;
    int myCache[locCacheSize + 3];
    int myCacheCount = 0;

    float FaceScore(uint32_t f) const
    {
        return myVertexScores[myIndices[3 * f]] + myVertexScores[myIndices[3 * f + 1]] +
               myVertexScores[myIndices[3 * f + 2]];
    }

    // False when the tables do not fit in memory.
    bool Start(const uint16_t* anIndices, uint32_t aNumFaces, uint32_t aNumVertices)
    {
        myIndices = anIndices;
        try
        {
            myRemaining.assign(aNumVertices, 0);
            myFaceStart.assign(aNumVertices + 1, 0);
            myFaceList.resize(3 * (size_t)aNumFaces);
            myCachePos.assign(aNumVertices, -1);
            myVertexScores.resize(aNumVertices);
            myFaceScores.resize(aNumFaces);
            myFaceDone.assign(aNumFaces, 0);
        }
        catch (...)
        {
            return false;
        }
        // Faces of every vertex, as one array cut by vertex.
        for (uint32_t i = 0; i < 3 * aNumFaces; i++)
            myRemaining[anIndices[i]]++;
        for (uint32_t v = 0; v < aNumVertices; v++)
            myFaceStart[v + 1] = myFaceStart[v] + myRemaining[v];
        std::vector<uint32_t> locFill(myFaceStart.begin(), myFaceStart.end() - 1);
        for (uint32_t f = 0; f < aNumFaces; f++)
            for (int k = 0; k < 3; k++)
                myFaceList[locFill[anIndices[3 * f + k]]++] = f;
        for (uint32_t v = 0; v < aNumVertices; v++)
            myVertexScores[v] = locVertexScore(-1, myRemaining[v]);
        for (uint32_t f = 0; f < aNumFaces; f++)
            myFaceScores[f] = FaceScore(f);
        return true;
    }

    // Takes a face: its vertices go to the front of the cache, and the vertices whose position
    // or count changed are rescored with their faces. Returns the best face among those
    // touching cached vertices (the first of the highest score in cache then face order), or
    // -1 when there is none.
    int64_t Take(uint32_t aFace)
    {
        myFaceDone[aFace] = 1;
        int locNewCache[locCacheSize + 3];
        int locNewCount = 0;
        for (int k = 0; k < 3; k++)
        {
            uint32_t v = myIndices[3 * aFace + k];
            locNewCache[locNewCount++] = (int)v;
            myRemaining[v]--;
        }
        for (int c = 0; c < myCacheCount; c++)
        {
            int v = myCache[c];
            if (v != locNewCache[0] && v != locNewCache[1] && v != locNewCache[2])
                locNewCache[locNewCount++] = v;
        }
        for (int c = 0; c < locNewCount; c++)
            myCachePos[locNewCache[c]] = c < locCacheSize ? c : -1;
        for (int c = 0; c < locNewCount; c++)
        {
            uint32_t v = (uint32_t)locNewCache[c];
            myVertexScores[v] = locVertexScore(myCachePos[v], myRemaining[v]);
        }
        int64_t locBest = -1;
        float locBestScore = -1e30f;
        for (int c = 0; c < locNewCount; c++)
        {
            uint32_t v = (uint32_t)locNewCache[c];
            for (uint32_t k = myFaceStart[v]; k < myFaceStart[v + 1]; k++)
            {
                uint32_t f = myFaceList[k];
                if (myFaceDone[f])
                    continue;
                myFaceScores[f] = FaceScore(f);
                if (c < locCacheSize && myFaceScores[f] > locBestScore)
                {
                    locBestScore = myFaceScores[f];
                    locBest = f;
                }
            }
        }
        myCacheCount = locNewCount < locCacheSize ? locNewCount : locCacheSize;
        memcpy(myCache, locNewCache, sizeof(int) * (size_t)myCacheCount);
        return locBest;
    }
};
} // namespace

bool QR_OptimizeFaces(const uint16_t* anIndices, uint32_t aNumFaces, uint32_t aNumVertices, uint32_t* aFaceRemapOut)
{
    for (uint32_t i = 0; i < 3 * aNumFaces; i++)
        if (anIndices[i] >= aNumVertices)
            return false;
    if (aNumFaces == 0)
        return true;
    FaceSearch locSearch;
    if (!locSearch.Start(anIndices, aNumFaces, aNumVertices))
        return false;
    uint32_t locNextScan = 0;
    int64_t locBest = -1;
    for (uint32_t locOut = 0; locOut < aNumFaces; locOut++)
    {
        // Without a face touching the cache, the first face left.
        if (locBest < 0)
        {
            while (locSearch.myFaceDone[locNextScan])
                locNextScan++;
            locBest = locNextScan;
        }
        aFaceRemapOut[locOut] = (uint32_t)locBest;
        locBest = locSearch.Take((uint32_t)locBest);
    }
    return true;
}

bool QR_OptimizeVertices(const uint16_t* anIndices, uint32_t aNumFaces, uint32_t aNumVertices,
                         uint32_t* aVertexRemapOut)
{
    std::vector<uint8_t> locUsed;
    try
    {
        locUsed.assign(aNumVertices, 0);
    }
    catch (...)
    {
        return false;
    }
    uint32_t locOut = 0;
    for (uint32_t i = 0; i < 3 * aNumFaces; i++)
    {
        uint32_t v = anIndices[i];
        if (v >= aNumVertices)
            return false;
        if (!locUsed[v])
        {
            locUsed[v] = 1;
            aVertexRemapOut[locOut++] = v;
        }
    }
    for (uint32_t v = 0; v < aNumVertices; v++)
        if (!locUsed[v])
            aVertexRemapOut[locOut++] = v;
    return true;
}
