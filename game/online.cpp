// The online score exchange: the player's identity and best scores go to the score server scrambled in
// one HTTP GET, and its reply fills okra's online tables. Completions arrive on the main thread from the
// plinth event polling at the end of each update; a failure only re-opens sending.
#include "game/mygame.h"

#include <string>

#include "okra/okra.h"
#include "exchange/scorecode.h"

using namespace okra;

String ScoreServer = String(CC_SCORE_SERVER);

namespace {

constexpr int kRequestTimeoutMs = 15000;  // a server that never answers must not block later sends
constexpr int kFieldsPerLevel = 22, kFieldsPerPlace = 4;
constexpr int kNameLength = 13;  // all a valid board holds

const String kSeparator("{");
const String kReplyWord("OnlineScores");

// The last four characters of "0000" and the number.
String FourDigits(int n) { return Right(String("0000") + String(n), 4); }

// The reply's field i, or the empty text where the reply is shorter.
String Field(const Array<String>& fields, int i) { return i < fields.Length() ? fields.At(i) : String(); }

}  // namespace

void MyGame::SendScores(int special) {
    DBG_FRAME("MyGame.SendScores", this, special);
    if (OKRA_AllowName == 0 || OKRA_CanSend != 1 || MyName() == String("Enter Name   ")) return;
    OKRA_CanSend = 0;
    String payload = MyUserID() + kSeparator + MyName() + kSeparator + FourDigits(OKRA_GameNum) + kSeparator +
                     FourDigits(OKRA_GameVersion) + kSeparator + FourDigits(special) + kSeparator;
    if (special == 0) {
        for (int g = 1; g <= OKRA_Levels; ++g) {
            payload += String(OKRA_Score.At(kScoreBlock * g)) + kSeparator;
            payload += String(OKRA_Score.At(kScoreBlock * g + kBestAwards)) + kSeparator;
        }
    }
    payload += String("OKRA{");
    String prefix = ScoreServer + String("/Scores.php?Game=") + FourDigits(OKRA_GameNum) + String("&Score=");
    GetURL(prefix, Scramble(payload), 1);
}

void MyGame::GetURL(const String& URL, String Send, int RuneSafe) {
    DBG_FRAME("MyGame.GetURL", this, URL, Send, RuneSafe);
    if (RuneSafe == 1) {
        for (const scorecode::MarkerEscape& m : scorecode::kMarkers) {
            String marker = String((std::string("*!") + m.letter + "!*").c_str());
            Send = Send.Replace(String(std::string(1, m.plain).c_str()), marker);
        }
    }
    get_req = new plinth::HttpRequest(String("GET"), URL + Send, this);
    get_req->SetTimeout(kRequestTimeoutMs);
    get_req->Send();
    OKRA_WebQueue = 1;
    OKRA_WebReceived = String("N/A");
}

void MyGame::OnHttpRequestComplete(plinth::HttpRequest* req) {
    DBG_FRAME("MyGame.OnHttpRequestComplete", this, req);
    String text = req->ResponseText();
    if (req == get_req) {
        OKRA_WebQueue = 2;
        OKRA_WebReceived = text;
    }
    OKRA_CanSend = 1;
    if (text.Slice(0, kReplyWord.Length()) == kReplyWord) ManageOnline(text);
}

void MyGame::ManageOnline(const String& ftxt) {
    DBG_FRAME("MyGame.ManageOnline", this, ftxt);
    OKRA_CanSend = 1;
    OKRA_OnlineBoard = 1;
    Array<String> fields = ftxt.Split(kSeparator);
    if (Field(fields, 0) != kReplyWord) {
        OKRA_OnlineBoard = 0;
        return;
    }
    for (int i = 0; i < OKRA_Levels; ++i) {
        for (int j = 0; j < kPlaces; ++j) {
            int n = kScoreBlock * (i + 1) + j;
            int at = kFieldsPerLevel * i + kFieldsPerPlace * j;
            String score = Field(fields, at + 3);
            OKRA_OnScore.At(n) = score.Length() > 0 ? score.ToInt() : 0;
            OKRA_OnName.At(n) = Left(Field(fields, at + 2), kNameLength);
        }
    }
}
