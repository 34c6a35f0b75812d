// Score tables and the end-of-run flow: the local boards inside OKRA_Score (block of 20 per game type),
// the online boards, the game-over overlay, the in-game score hints, the menu boards and name entry.
// All drawing goes into okra's deferred draw list; everything runs on the main thread.
#pragma once

#include "runtime/vesper.h"

namespace okra {

// Layout of one game type's block of 20 entries, starting at OKRA_Score[20 * gameType].
constexpr int kScoreBlock = 20;
constexpr int kBestScores = 0;   // 0..4: the five best, best first
constexpr int kRecentRuns = 5;   // 5..9: the last five runs, most recent first
constexpr int kBestAwards = 10;  // 10..14: the award count of each best run

extern int OKRA_AllowName;
extern int OKRA_Levels;
extern Global<Array<int>> OKRA_Score;  // 10000
extern int OKRA_EndofGame;             // 0 while a run goes on; the overlay's frame count from 1
extern int OKRA_EndReason;
extern int OKRA_GameType;
extern int OKRA_HasBadges;
extern int OKRA_LastPlay;
extern int OKRA_LastRank;
extern int OKRA_OnlineBoard;
extern Global<Array<int>> OKRA_OnScore;    // 10000
extern Global<Array<String>> OKRA_OnName;  // 10000
extern int OKRA_HasGameCenter;

// Gives this subsystem's globals their initial values (arrays made fresh).
void InitScores();

void EndGame(int Reason);
void GameOver();
void ShowScores(int ShowLives, int p1, int p2, int p3, int p4, int p5);
void Draw_Scoreboard(float dx, float dy, int noleft, int noright);
void EnterName(int b);
void GC_PostScore(int fn, int fs);

}  // namespace okra
