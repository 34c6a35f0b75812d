// The credits list (five lines per record in OKRA_Cred) and the credits screen (OKRA_OptCred = 2).
// OKRA_Creds counts entries in use and is always a multiple of 5.
#pragma once

#include "runtime/vesper.h"

namespace okra {

extern int OKRA_Creds;
extern Global<Array<String>> OKRA_Cred;  // 1024
extern int OKRA_CredTickA;               // phase of the record shown, -90..270 degrees
extern int OKRA_CredTickB;               // first entry of the record shown

// Gives this subsystem's globals their initial values (arrays made fresh).
void InitCredits();

void AddCredit(String ftxt1, String ftxt2, String ftxt3, String ftxt4, String ftxt5, int Specific);
void DefaultCredits();
void Credits(int lit);

}  // namespace okra
