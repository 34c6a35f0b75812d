// okra particles: a ring of 250 short-lived screen-space sprites (sparks, smoke, debris, floating
// scores) in `part`, thrown without searching and moved and drawn once per update by Buffer.
#pragma once

#include "runtime/vesper.h"

namespace okra {

constexpr int kPartLength = 2600;
constexpr int kPartRing = 250;   // records thrown into: 0..249
constexpr int kPartRecord = 10;  // floats per record

extern Global<Array<float>> part;
extern int OKRA_Partto;  // ring cursor: the record most recently written

void InitParticles();

int ThrowParticle(float fx, float fy, int ftype, int fink, float frot, float fspd);
int Gimme(int fscore, float fx, float fy, int fplayer);
int DoParticles();
void ResetParticles();

}  // namespace okra
