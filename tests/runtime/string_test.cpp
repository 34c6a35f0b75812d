// String: construction and conversion, searching, slicing, splitting, the codecs, and the sharing of
// results that equal an input.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "runtime/vesper.h"
#include "tests/support/child.h"

namespace {

// Converting to std::string lets each check compare against a plain UTF-8 literal and print a
// readable difference when it fails.
std::string U8(const String& s) { return s.ToUtf8(); }

// FromChars keeps only the low 16 bits of each int (see 0x10041 below), so this helper can write
// units that no literal expresses, such as a lone surrogate or 0x141.
String Units(std::initializer_list<int> units) {
    Array<int> a(static_cast<int>(units.size()));
    int i = 0;
    for (int u : units) a[i++] = u;
    return String::FromChars(a);
}

TEST(String, EmptyTextsShareOneRepresentationAndConcatenationSharesTheOtherSide) {
    String a, b("");
    String abc("abc");
    EXPECT_EQ(a.Length(), 0);
    EXPECT_TRUE(a.Shares(b));
    EXPECT_TRUE(a.Shares(String(u"", 0)));
    // Slice(2, 1) has its start after its end, so the result is empty and must be the one shared
    // empty representation.
    EXPECT_TRUE(a.Shares(abc.Slice(2, 1)));
    EXPECT_TRUE((a + abc).Shares(abc));
    EXPECT_TRUE((abc + a).Shares(abc));
    String c = abc;
    c += String();
    EXPECT_TRUE(c.Shares(abc));
}

TEST(String, NumbersConvertAsTheCLibraryWritesThem) {
    struct Case {
        float value;
        const char* text;
    };
    // The expected texts show the float widened to double: 0.1f prints as 0.10000000149011612, and
    // whole values such as 100 keep a trailing ".0".
    for (const Case& c : {Case{1.0f, "1.0"}, Case{-0.5f, "-0.5"}, Case{3.0f, "3.0"}, Case{0.1f, "0.10000000149011612"},
                          Case{1.5e20f, "1.500000030061316e+20"}, Case{100.0f, "100.0"}, Case{1e-7f, "1.0000000116860974e-07"}}) {
        EXPECT_EQ(U8(String(c.value)), c.text) << c.value;
    }
    EXPECT_EQ(U8(String(100)), "100");
    EXPECT_EQ(U8(String(-12)), "-12");
    // INT32_MIN is the one int whose magnitude does not fit in an int.
    EXPECT_EQ(U8(String(INT32_MIN)), "-2147483648");
}

TEST(String, ToIntParsesLikeAtoi) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and a sign are accepted, parsing stops at the first non-digit, no digits
    // gives 0, and out-of-range values clamp to INT32_MAX or INT32_MIN.
    for (const Case& c : {Case{"12x", 12}, Case{"", 0}, Case{" -7", -7}, Case{"\t+42", 42}, Case{"x12", 0},
                          Case{"99999999999", INT32_MAX}, Case{"-99999999999", INT32_MIN}}) {
        EXPECT_EQ(String(c.text).ToInt(), c.value) << c.text;
    }
    // Only the first 63 units count.
    EXPECT_EQ((String(L' ', 63) + String("7")).ToInt(), 0);
    // 62 spaces plus "7" is 63 units, all read, giving 7; with 63 spaces the digit becomes unit 64
    // and is ignored, giving 0.
    EXPECT_EQ((String(L' ', 62) + String("7")).ToInt(), 7);
}

TEST(String, ConstructionFromBytesAndWideTextKeepsUnits) {
    // Each byte becomes one unit, including 0x00 and 0xFF, with no UTF-8 decoding.
    const unsigned char bytes[] = {0x41, 0xE9, 0x00, 0xFF};
    String s(bytes, 4);
    ASSERT_EQ(s.Length(), 4);
    EXPECT_EQ(s[1], 0xE9);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 0xFF);
    String wide(L"a\U0001F600");  // outside the 16-bit range: a surrogate pair
    ASSERT_EQ(wide.Length(), 3);
    // U+1F600 splits into the high surrogate 0xD83D and the low surrogate 0xDE00.
    EXPECT_EQ(wide[1], 0xD83D);
    EXPECT_EQ(wide[2], 0xDE00);
    EXPECT_EQ(U8(String(L'x', 3)), "xxx");
    EXPECT_EQ(String(L'x', 0).Length(), 0);
    String units = String::FromChars(Array<int>{0x10041, 66});
    EXPECT_EQ(units, String("AB"));  // truncated to 16 bits
    EXPECT_EQ(units.ToChars().Length(), 2);
    EXPECT_EQ(units.ToChars()[1], 66);
    char buf[3];
    // With a buffer of 3, at most 2 units fit before the terminator, so "hello" becomes "he".
    String("hello").ToCString(buf, sizeof buf);
    EXPECT_STREQ(buf, "he");
    // ToCString narrows each unit to a byte, so 0x141 is written as 0x41.
    EXPECT_EQ(Units({0x141, 0x42}).ToCString(), std::string("\x41\x42"));
    EXPECT_FALSE(String("abc").Copy().Shares(String("abc")));
}

TEST(String, FindAndFindLast) {
    String abc("abc");
    struct Case {
        const char* text;
        const char* what;
        int start;
        int found;
    };
    // A negative start clamps to 0, so "c" is found at 2 from -5. An empty needle matches at the
    // start while start is at most the length (3 for "abc"), but not at 4. Overlapping matches
    // count: "aa" in "aaa" from 1 is at 1.
    for (const Case& c : {Case{"abc", "c", -5, 2}, Case{"abc", "", 1, 1}, Case{"abc", "", 3, 3}, Case{"abc", "", 4, -1},
                          Case{"abcabc", "bc", 2, 4}, Case{"abc", "abcd", 0, -1}, Case{"aaa", "aa", 1, 1},
                          Case{"abc", "x", 0, -1}}) {
        EXPECT_EQ(String(c.text).Find(String(c.what), c.start), c.found) << c.text << " " << c.what;
    }
    // An empty needle's last match is at the text's length, 3.
    EXPECT_EQ(abc.FindLast(String()), 3);
    EXPECT_EQ(String("abcabc").FindLast(String("bc")), 4);
    EXPECT_EQ(abc.FindLast(String("abcd")), -1);
    EXPECT_TRUE(abc.StartsWith(String()));
    EXPECT_TRUE(abc.EndsWith(String("bc")));
    EXPECT_FALSE(abc.StartsWith(String("abcd")));
    EXPECT_FALSE(abc.EndsWith(String("ab")));
}

TEST(String, SliceClampsAndSharesTheWholeRange) {
    String hello("hello");
    struct Case {
        int from, to;
        const char* result;
    };
    // Negative indices count from the end: -3 on "hello" is 2, so (-3, 5) gives "llo", and (1, -1)
    // ends at 4, giving "ell". Bounds outside the text clamp, and crossed bounds give the empty
    // text.
    for (const Case& c : {Case{-3, 5, "llo"}, Case{1, -1, "ell"}, Case{3, 1, ""}, Case{-10, 2, "he"}, Case{2, 99, "llo"},
                          Case{7, 9, ""}, Case{0, -7, ""}}) {
        EXPECT_EQ(U8(hello.Slice(c.from, c.to)), c.result) << c.from << "," << c.to;
    }
    EXPECT_EQ(U8(hello.Slice(-3)), "llo");
    EXPECT_TRUE(hello.Slice(0).Shares(hello));
    EXPECT_TRUE(hello.Slice(-5, 5).Shares(hello));
}

// Appending "#" and the count tells one empty part from none: "" split by "," is "#1", but split
// by "" is "#0".
std::string Joined(const Array<String>& parts) {
    std::string out;
    for (int i = 0; i < parts.Length(); ++i) out += (i ? "|" : "") + U8(parts[i]);
    return out + "#" + std::to_string(parts.Length());
}

TEST(String, SplitKeepsEmptyPartsAndSplitsUnitsAtTheEmptySeparator) {
    struct Case {
        const char* text;
        const char* sep;
        const char* parts;
    };
    for (const Case& c : {Case{"a-b", "-", "a|b#2"}, Case{"abc", "", "a|b|c#3"}, Case{"abc", "-", "abc#1"},
                          Case{",a,,b,", ",", "|a||b|#5"}, Case{"", "", "#0"}, Case{"", ",", "#1"},
                          Case{"a::b::", "::", "a|b|#3"}}) {
        EXPECT_EQ(Joined(String(c.text).Split(String(c.sep))), c.parts) << c.text;
    }
    String abc("abc");
    // When no separator is found, the only part is the original text, shared.
    EXPECT_TRUE(abc.Split(String("-"))[0].Shares(abc));
}

TEST(String, JoinAndReplace) {
    EXPECT_EQ(U8(String("-").Join(Array<String>{String("a")})), "a");
    EXPECT_EQ(String("-").Join(Array<String>()).Length(), 0);
    EXPECT_EQ(U8(String(", ").Join(Array<String>{String("a"), String(), String("c")})), "a, , c");
    String a("a");
    // Joining a single element returns that element itself.
    EXPECT_TRUE(String("-").Join(Array<String>{a}).Shares(a));

    struct Case {
        const char* text;
        const char* find;
        const char* repl;
        const char* result;
    };
    // Matches are taken left to right without overlap ("aaa" with "aa" gives "ba"). Inserted text
    // is not searched again ("aaaa" becomes eight a's). An empty search text leaves the input
    // unchanged.
    for (const Case& c : {Case{"aaa", "aa", "b", "ba"}, Case{"abcabc", "bc", "", "aa"}, Case{"xyz", "y", "yyy", "xyyyz"},
                          Case{"aaaa", "a", "aa", "aaaaaaaa"}, Case{"abc", "", "x", "abc"}}) {
        EXPECT_EQ(U8(String(c.text).Replace(String(c.find), String(c.repl))), c.result) << c.text;
    }
    String abc("abc");
    // With no match, the result shares the original.
    EXPECT_TRUE(abc.Replace(String("x"), String("y")).Shares(abc));
}

TEST(String, TrimAndCaseMappingShareUnchangedTexts) {
    EXPECT_EQ(U8(String("  x\t\n").Trim()), "x");
    // Control units such as \x01 and \x1f are trimmed along with spaces.
    EXPECT_EQ(String(" \x01\x1f ").Trim().Length(), 0);
    String x("x");
    EXPECT_TRUE(x.Trim().Shares(x));
    // The locale is saved and restored so later tests see the one they started with. The checks
    // show é and É still map under the "C" locale.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");  // as a program started without a locale in its environment runs
    EXPECT_EQ(U8(String(u"Caf\u00e9 3!").ToUpper()), "CAF\u00c9 3!");
    EXPECT_EQ(U8(String(u"\u00c9COLE").ToLower()), "\u00e9cole");
    std::setlocale(LC_CTYPE, previous.c_str());
    String lower("lower 1");
    EXPECT_TRUE(lower.ToLower().Shares(lower));
    String upper("UPPER");
    EXPECT_TRUE(upper.ToUpper().Shares(upper));
}

TEST(String, LoadDecodesUtf8AndUtf16AndFallsBackToBytes) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::vector<int> units;
    };
    // A UTF-8 byte-order mark is dropped. Any invalid or four-byte sequence makes the whole input
    // load as one unit per byte. FE FF and FF FE select UTF-16 big- and little-endian, and a
    // trailing odd byte is dropped.
    const std::vector<Case> cases = {
        {{239, 187, 191, 65}, {65}},
        {{0xC3, 0xA9}, {0xE9}},
        {{0xE9, 0x41}, {0xE9, 0x41}},                          // a lead byte without its continuation
        {{0xE2, 0x82, 0xAC, 0x21}, {0x20AC, 0x21}},            // three-byte form
        {{0xE2, 0x82}, {0xE2, 0x82}},                          // cut off by the end
        {{0xF0, 0x9F, 0x98, 0x80}, {0xF0, 0x9F, 0x98, 0x80}},  // four-byte leads are not taken
        {{0x80, 0x41}, {0x80, 0x41}},                          // a continuation where a lead belongs
        {{239, 187, 191, 0xC3, 0x28}, {0xC3, 0x28}},           // fallback after the byte-order mark
        {{0xC0, 0x80}, {0}},                                   // overlong forms are accepted
        {{0xED, 0xA0, 0xBD}, {0xD83D}},                        // so are encoded surrogates
        {{0xFE, 0xFF, 0x00, 0x41, 0x20, 0xAC, 0x99}, {0x41, 0x20AC}},  // UTF-16BE, odd byte ignored
        {{0xFF, 0xFE, 0x41, 0x00, 0xAC, 0x20}, {0x41, 0x20AC}},        // UTF-16LE
        {{0xFF, 0xFE}, {}},
        {{}, {}},
        {{239, 187, 191}, {}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        String s = String::Load(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_EQ(s.Length(), static_cast<int>(c.units.size())) << "case " << k;
        for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(s[static_cast<int>(i)], c.units[i]) << "case " << k;
    }
    // A null buffer of length 0 yields the shared empty representation.
    EXPECT_TRUE(String::Load(nullptr, 0).Shares(String()));
}

TEST(String, SaveWritesUtf8ThatLoadsBackToTheSameUnits) {
    // The units sit on each UTF-8 length boundary. The surrogates round-trip because Load accepts
    // them encoded one by one.
    String s = Units({0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0xD83D, 0xDE00, 0});
    std::vector<unsigned char> bytes;
    s.Save(bytes);
    // 1 + 1 + 2 + 2 + 3 + 3 + 3 + 3 + 1: each surrogate on its own as a three-byte form
    EXPECT_EQ(bytes.size(), 19u);
    String back = String::Load(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(back, s);

    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    // Saving the empty text first must add nothing that changes what loads back as s.
    EXPECT_TRUE(String().Save(f));
    EXPECT_TRUE(s.Save(f));
    std::rewind(f);
    EXPECT_EQ(String::Load(f), s);
    std::fclose(f);
}

TEST(String, LoadFromAStreamLongerThanOneBlock) {
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    std::string text(4096 * 2 + 100, 'z');
    // Assuming a 4096-byte read block, the 0xC3 0xA9 pair straddles the boundary and must still
    // decode to one unit, 0xE9. That is why the length is one less than the byte count.
    text[4095] = '\xC3';  // a two-byte form across the block boundary
    text[4096] = '\xA9';
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    String s = String::Load(f);
    EXPECT_EQ(s.Length(), static_cast<int>(text.size()) - 1);
    EXPECT_EQ(s[4095], 0xE9);
    std::fclose(f);
    std::FILE* empty = std::tmpfile();
    EXPECT_EQ(String::Load(empty).Length(), 0);
    std::fclose(empty);
}

// Threads that end give their short-string blocks back: run whole with leak detection, this test
// leaks every block a thread kept in its cache.
TEST(String, ShortLivedThreadsMakeAndDropShortTexts) {
    std::atomic<int> right{0};
    for (int t = 0; t < 200; ++t) {
        // Each thread builds its texts, checks them, and ends; all 200 threads must report
        // success.
        std::thread([&right, t] {
            String n(t);
            String texts[] = {String("ab") + n, String("crate-") + n + String("-crawl"),
                              String("the dungeon of room ") + n, String("every crate in room ") + n + String(" opened")};
            if (texts[3].StartsWith(String("every crate")) && texts[1].EndsWith(String("-crawl")) &&
                texts[0].Slice(2) == n) {
                ++right;
            }
        }).join();
    }
    EXPECT_EQ(right.load(), 200);
}

TEST(String, AtChecksTheIndex) {
    String abc("abc");
    EXPECT_EQ(abc.At(2), 'c');
    for (int bad : {-1, 3}) {
        // The bad index ends the process with code 255, so it runs in a child. rfind at position 0
        // checks that the error message starts the output.
        ChildResult r = RunChild([&] { abc.At(bad); });
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Character index out of range\n", 0), 0u) << r.out;
    }
}

}  // namespace
