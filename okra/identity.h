// okra player identity and score scrambling: the game number, the keyword and its scramble table
// (shared with the score server through exchange/scorecode.h), the player's name and user id.
#pragma once

#include "runtime/vesper.h"

namespace okra {

extern int OKRA_GameNum;                  // the game's number, never negative
extern String OKRA_Keyword;               // the scrambling keyword
extern Global<Array<int>> OKRA_Scramble;  // 64: the scramble table, zeros until the first Rescramble
extern Global<Array<int>> OKRA_Username;  // 16: font frame per character (code - 32), 13 used
extern int OKRA_UserIDA, OKRA_UserIDB;    // the user id: date YYYYMMDD, time HHMMSS and 3 random digits

void InitIdentity();

void SetGameNumber(int fn);
void SetKeyword(String ftxt);
void Rescramble();
String Scramble(String ftxt);
void AllowName(int fn);
void OpenGameCenter(int fn, String id);
void NewUser();
// Whether the name is still the one NewUser gives, "Name".
bool UntouchedName();
String MyName();
String MyUserID();
String Left(String ftxt, int flen);
String Right(String ftxt, int flen);

}  // namespace okra
