// The score tables: the local boards and the mirrored online boards with their globals, the end of a run
// (EndGame) and the score service this platform lacks. The screens that show them live in gameover.cpp,
// scorehud.cpp, boards.cpp and nameentry.cpp.
#include "okra/scores.h"

#include "okra/okra.h"

namespace okra {

int OKRA_AllowName = 0;
int OKRA_Levels = 3;
Global<Array<int>> OKRA_Score;
int OKRA_EndofGame = 0;
int OKRA_EndReason = 0;
int OKRA_GameType = 0;
int OKRA_HasBadges = 0;
int OKRA_LastPlay = 0;
int OKRA_LastRank = 0;
int OKRA_OnlineBoard = 0;
Global<Array<int>> OKRA_OnScore;
Global<Array<String>> OKRA_OnName;
int OKRA_HasGameCenter = 0;

namespace {

constexpr int kScoreLength = 10000;

}  // namespace

void InitScores() {
    OKRA_AllowName = 0;
    OKRA_Levels = 3;
    OKRA_Score = Array<int>(kScoreLength);
    OKRA_EndofGame = 0;
    OKRA_EndReason = 0;
    OKRA_GameType = 0;
    OKRA_HasBadges = 0;
    OKRA_LastPlay = 0;
    OKRA_LastRank = 0;
    OKRA_OnlineBoard = 0;
    OKRA_OnScore = Array<int>(kScoreLength);
    OKRA_OnName = Array<String>(kScoreLength);
    OKRA_HasGameCenter = 0;
}

void EndGame(int Reason) {
    DBG_FRAME("okra.EndGame", Reason);
    if (OKRA_EndofGame != 0) return;
    OKRA_EndofGame = 1;
    OKRA_EndReason = Reason;
}

void GC_PostScore(int fn, int fs) {
    // This platform has no score service.
    DBG_FRAME("okra.GC_PostScore", fn, fs);
}

}  // namespace okra
