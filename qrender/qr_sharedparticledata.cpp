// The list of particle definitions and their sharing by normalised name.
#include "qrender/qr_sharedparticledata.h"

#include <new>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "platform/os/os_file.h"
#include "qcommon/qc_assert.h"
#include "qfile/render/qf_file.h"
#include "qrender/qr_error.h"
#include "qrender/qr_sharedgenericparticledata.h"

QR_SharedParticleData::QR_SharedParticleData() : QC_Registered(this, nullptr)
{
}

QR_SharedParticleData::~QR_SharedParticleData() = default;

bool QR_SharedParticleData::SetName(const char* aNormalisedName)
{
    size_t locLength = strlen(aNormalisedName);
    char* locName = new (std::nothrow) char[locLength + 1];
    if (!locName)
        return false;
    memcpy(locName, aNormalisedName, locLength + 1);
    delete[] myName;
    myName = locName;
    return true;
}

QR_SharedParticleData* QR_SharedParticleData::Acquire(const char* aName)
{
    char locName[NAME_SIZE];
    OS_NormaliseName(aName, locName, sizeof(locName), OS_NAME_LOWER | OS_NAME_NO_EXTENSION);
    if (QR_SharedParticleData* locFound = Find(locName))
    {
        locFound->myRefCount++;
        return locFound;
    }
    char locFileName[NAME_SIZE + 3];
    snprintf(locFileName, sizeof(locFileName), "%s.pe", locName);
    QR_Error::Printf("%s", locFileName);
    QF_File locFile;
    if (!locFile.Open(locFileName, QF_READ))
    {
        QR_Error::SetCode(QR_ERROR_PARTICLE_OPEN);
        return nullptr;
    }
    char locLine[256];
    locFile.ReadLine(locLine, sizeof(locLine));
    // Generic emitters are the only kind a file can hold.
    if (strcasecmp(locLine, "GENERIC") != 0)
    {
        QR_Error::SetCode(QR_ERROR_PARTICLE_SYNTAX);
        return nullptr;
    }
    QR_SharedGenericParticleData* locData = new (std::nothrow) QR_SharedGenericParticleData();
    if (!locData)
        return nullptr;
    // Named first, so that the reader's messages name its file.
    if (!locData->SetName(locName) || !locData->Load(locFile))
    {
        delete locData;
        return nullptr;
    }
    return locData;
}

QR_SharedParticleData* QR_SharedParticleData::Create(const char* aName, uint32_t aKind)
{
    char locName[NAME_SIZE];
    OS_NormaliseName(aName, locName, sizeof(locName), OS_NAME_LOWER | OS_NAME_NO_EXTENSION);
    if (aKind != 0 || Find(locName))
        return nullptr;
    QR_SharedGenericParticleData* locData = new (std::nothrow) QR_SharedGenericParticleData();
    if (!locData)
        return nullptr;
    if (!locData->SetName(locName))
    {
        delete locData;
        return nullptr;
    }
    return locData;
}
