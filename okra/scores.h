// The score tables: the local boards inside OKRA_Score (block of 20 per game type), the mirrored online
// boards, the end of a run (EndGame) and the flags the score screens read. Main thread only.
#pragma once

#include "runtime/vesper.h"

namespace okra {

// Layout of one game type's block of 20 entries, starting at OKRA_Score[20 * gameType].
constexpr int kScoreBlock = 20;
constexpr int kPlaces = 5;       // places on a board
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
void GC_PostScore(int fn, int fs);

}  // namespace okra
