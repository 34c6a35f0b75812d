// okra player identity and score scrambling. The scramble itself is exchange/scorecode.h, the same code the
// score server decodes with, so the game and the server cannot drift apart.
#include "okra/identity.h"

#include <string_view>

#include "exchange/scorecode.h"
#include "lumen/app.h"
#include "okra/scores.h"
#include "okra/state.h"
#include "std/math.h"

namespace okra {

int OKRA_GameNum;
String OKRA_Keyword;
Global<Array<int>> OKRA_Scramble;
Global<Array<int>> OKRA_Username;
int OKRA_UserIDA, OKRA_UserIDB;

namespace {
constexpr int kNameLength = 13;
constexpr int kUsernameSlots = 16;
constexpr int kFirstCode = scorecode::kFirstCode;  // name values are character codes minus this

// A view over the String's UTF-16 units, made without copying. It is valid only while text lives.
std::u16string_view Units(const String& text) {
    return {text.Data(), static_cast<std::size_t>(text.Length())};
}

// Copies OKRA_Scramble into the table type scorecode works on. InitIdentity sizes the array to
// scorecode::kTableSize, so every index read here exists.
scorecode::ScrambleTable CurrentTable() {
    scorecode::ScrambleTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = OKRA_Scramble.At(static_cast<int>(i));
    return table;
}

// The 13 slots as text, each value + 32.
String NameSlots() {
    char16_t units[kNameLength];
    // A slot value of 0 becomes the blank.
    for (int i = 0; i < kNameLength; ++i) units[i] = static_cast<char16_t>(OKRA_Username.At(i) + kFirstCode);
    return String(units, kNameLength);
}
}  // namespace

void InitIdentity() {
    OKRA_GameNum = 0;
    OKRA_Keyword = String();
    OKRA_Scramble = Array<int>(static_cast<int>(scorecode::kTableSize));
    OKRA_Username = Array<int>(kUsernameSlots);
    OKRA_UserIDA = OKRA_UserIDB = 0;
}

void SetGameNumber(int fn) {
    DBG_FRAME("okra.SetGameNumber", fn);
    // A negative number is stored as its absolute value, so -7 becomes 7. Each setter rescrambles,
    // so the table follows the latest keyword and number together.
    OKRA_GameNum = lumen::math::Abs(fn);
    Rescramble();
}

void SetKeyword(String ftxt) {
    DBG_FRAME("okra.SetKeyword", ftxt);
    OKRA_Keyword = ftxt;
    Rescramble();
}

void Rescramble() {
    DBG_FRAME("okra.Rescramble");
    scorecode::ScrambleTable table{};
    // If scorecode rejects the keyword and number, the previous table stays in place; before the
    // first success that is the zeros InitIdentity made.
    if (!scorecode::Rescramble(table, Units(OKRA_Keyword), OKRA_GameNum)) return;
    for (std::size_t i = 0; i < table.size(); ++i) OKRA_Scramble.At(static_cast<int>(i)) = table[i];
}

String Scramble(String ftxt) {
    DBG_FRAME("okra.Scramble", ftxt);
    std::u16string out = scorecode::Scramble(CurrentTable(), Units(ftxt));
    return String(out.data(), static_cast<int>(out.size()));
}

void AllowName(int fn) { OKRA_AllowName = fn; }

void OpenGameCenter(int /*fn*/, String /*id*/) {}  // no platform score service on the desktop

void NewUser() {
    DBG_FRAME("okra.NewUser");
    const int defaultName[] = {46, 65, 77, 69};  // "Name"
    for (int i = 0; i < kUsernameSlots; ++i) OKRA_Username.At(i) = 0;
    // The values are character codes minus kFirstCode, so 46 is "N". The other twelve slots stay
    // 0, the blank.
    for (int i = 0; i < 4; ++i) OKRA_Username.At(i) = defaultName[i];
    SeedRnd(kSeedFromClock);
    Array<int> date = lumen::app::GetDate();
    OKRA_UserIDA = date.At(0) * 10000 + date.At(1) * 100 + date.At(2);
    // The time fields and a random 0..999 pack into nine digits. For example, 14, 3, 7 and 512
    // give 140307512. Rand follows the clock seed set above.
    OKRA_UserIDB = date.At(3) * 10000000 + date.At(4) * 100000 + date.At(5) * 1000 + Rand(0, 999);
}

// Compares all 13 slots: "Name" followed by nine blanks.
bool UntouchedName() { return NameSlots() == String("Name         "); }

String MyName() {
    DBG_FRAME("okra.MyName");
    String name = UntouchedName() ? String("Enter Name") : NameSlots();
    // Pads with spaces and cuts to 13 characters, so "Enter Name" gains three trailing spaces.
    return Left(name + String("             "), kNameLength);
}

String MyUserID() {
    DBG_FRAME("okra.MyUserID");
    String zeros("00000000000000000");
    // Zero-pads each part and keeps its last 8 and 9 digits, which always gives 17 characters.
    // Longer values lose their leading digits.
    return Right(zeros + String(OKRA_UserIDA), 8) + Right(zeros + String(OKRA_UserIDB), 9);
}

String Left(String ftxt, int flen) {
    // The length is clamped to the text's length and to 0 for a negative flen, so Slice stays in
    // range.
    int n = flen < ftxt.Length() ? flen : ftxt.Length();
    return ftxt.Slice(0, n < 0 ? 0 : n);
}

String Right(String ftxt, int flen) {
    int n = flen < ftxt.Length() ? flen : ftxt.Length();
    return ftxt.Slice(ftxt.Length() - (n < 0 ? 0 : n));
}

}  // namespace okra
