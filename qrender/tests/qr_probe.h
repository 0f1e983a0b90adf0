// What tests read of the renderer besides what it draws: the texts of the programs it writes
// and the vertices it fills buffers with.
// Defined in the renderer's own files; no program includes this.
#pragma once

#include <stdint.h>
#include <string>

struct QR_D3DVsCompiled;
class QR_Mesh;

// The assembled kind's program for an unskinned record (lines end in CR LF).
std::string QR_VsProgramText(const QR_D3DVsCompiled& aRecord);
// Its skinning programs: two bones (1) or four (2).
const char* QR_VsSkinningProgramText(uint32_t aSkinning);
const char* QR_NormalMapProgramText();
// The fixed-function kind's device-buffer format for a mesh, and its vertices in that format
// (the mesh's myVertexBufferVertexFormat) written to aDest.
uint32_t QR_NormalBufferFormat(const QR_Mesh* aMesh);
bool QR_NormalFillVertices(const QR_Mesh* aMesh, uint8_t* aDest);
// The pixel-shader text written last, also when it overflowed or failed to assemble.
const char* QR_LastPixelShaderText();
