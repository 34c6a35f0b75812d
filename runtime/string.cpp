// String construction, conversion, searching and slicing, and the UTF-8 / UTF-16 codecs.
// Results are sized first and each unit copied once; a result equal to an input shares it.
#include "runtime/string.h"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>

#include "runtime/array.h"
#include "runtime/error.h"

// The shared empty representation: Alloc returns it for every length of zero or less, so empty
// strings never allocate and Free can skip them by their length.
String::Rep String::nullRep{1, 0};

namespace {

// Short texts are most texts: their blocks (up to 64 bytes, in steps of 16) are recycled through
// per-thread free lists instead of the system allocator. A thread's lists are given back when it ends.
constexpr int kCachedClasses = 4;
// A block on a free list reuses its own first bytes as the link, so a cached block costs no extra
// storage.
struct FreeBlock {
    FreeBlock* next;
};
// Indexed by size class 1 to 4; slot 0 stays empty because SizeClass gives at least 1 for any
// positive length.
thread_local FreeBlock* freeBlocks[kCachedClasses + 1];

// Unused until the first block is cached, Held while the lists are live, Released once the
// thread's destructor has emptied them.
enum class CacheState { Unused, Held, Released };
thread_local CacheState cacheState = CacheState::Unused;

struct CacheRelease {
    // Runs at thread exit because MayCache created its thread_local instance; it deletes every
    // block still cached in this thread.
    ~CacheRelease() {
        for (FreeBlock*& list : freeBlocks) {
            while (FreeBlock* block = list) {
                list = block->next;
                ::operator delete(block);
            }
        }
        cacheState = CacheState::Released;  // strings dropped later in the thread's exit skip the cache
    }
};

// Whether this thread may cache a block; the first block arms the release at the thread's end.
bool MayCache() {
    // The local thread_local is constructed the first time this branch runs, which registers its
    // destructor for this thread's exit.
    if (cacheState == CacheState::Unused) {
        thread_local CacheRelease release;
        cacheState = CacheState::Held;
    }
    return cacheState == CacheState::Held;
}

// A header of two ints plus two bytes per unit, rounded up to 16: length 1 gives (8+2+15)/16 = 1
// (16 bytes), length 28 gives 79/16 = 4 (64 bytes), and length 29 gives 5, which is not cached.
int SizeClass(int length) { return (static_cast<int>(sizeof(int) * 2) + 2 * length + 15) / 16; }

}  // namespace

String::Rep* String::Alloc(int length) {
    if (length <= 0) return &nullRep;
    // Keeps every length at most 2^29, so byte counts and sums of two lengths stay within int.
    if (length > (1 << 29)) dbg_error("Out of memory");
    int sizeClass = SizeClass(length);
    Rep* r;
    if (sizeClass <= kCachedClasses && freeBlocks[sizeClass]) {
        FreeBlock* block = freeBlocks[sizeClass];
        freeBlocks[sizeClass] = block->next;
        r = reinterpret_cast<Rep*>(block);
    } else {
        // Cached classes allocate the whole class size, so a block freed by one length can serve
        // any other length of the same class.
        size_t bytes = sizeClass <= kCachedClasses ? static_cast<size_t>(sizeClass) * 16
                                                   : sizeof(Rep) + sizeof(Char) * static_cast<size_t>(length);
        r = static_cast<Rep*>(::operator new(bytes));
    }
    r->refs = 1;
    r->length = length;
    return r;
}

void String::Free(Rep* r) {
    // The class comes from the stored length, so a representation's length must not change between
    // Alloc and Free.
    int sizeClass = SizeClass(r->length);
    // After the thread's release, or for blocks above 64 bytes, storage goes straight back to the
    // allocator.
    if (sizeClass > kCachedClasses || !MayCache()) {
        ::operator delete(r);
        return;
    }
    auto* block = reinterpret_cast<FreeBlock*>(r);
    block->next = freeBlocks[sizeClass];
    freeBlocks[sizeClass] = block;
}

String::String(const char* text) : rep(&nullRep) {
    int n = static_cast<int>(std::strlen(text));
    rep = Alloc(n);
    for (int i = 0; i < n; ++i) rep->Data()[i] = static_cast<unsigned char>(text[i]);
}

String::String(const unsigned char* bytes, int n) : rep(Alloc(n)) {
    for (int i = 0; i < n; ++i) rep->Data()[i] = bytes[i];
}

String::String(const char16_t* text) : String(text, static_cast<int>(std::char_traits<char16_t>::length(text))) {}

String::String(const char16_t* units, int n) : rep(Alloc(n)) {
    if (n > 0) std::memcpy(rep->Data(), units, sizeof(Char) * static_cast<size_t>(n));
}

String::String(const wchar_t* text) : String(text, static_cast<int>(std::wcslen(text))) {}

String::String(const wchar_t* text, int n) : rep(&nullRep) {
    int units = 0;
    // Code points above 0xFFFF take two UTF-16 units, so they are counted first and the result is
    // allocated once.
    for (int i = 0; i < n; ++i) units += static_cast<uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
    rep = Alloc(units);
    Char* out = rep->Data();
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<uint32_t>(text[i]);
        if (c > 0xFFFF) {
            // Example: U+1F600 leaves 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
            // 0xDE00.
            c -= 0x10000;
            *out++ = static_cast<Char>(0xD800 + ((c >> 10) & 0x3FF));
            *out++ = static_cast<Char>(0xDC00 + (c & 0x3FF));
        } else {
            *out++ = static_cast<Char>(c);
        }
    }
}

String::String(wchar_t ch, int n) : rep(Alloc(n)) {
    for (int i = 0; i < n; ++i) rep->Data()[i] = static_cast<Char>(ch);
}

String::String(int value) : rep(&nullRep) {
    // 16 bytes hold the longest int text, "-2147483648", with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%i", value);
    *this = String(buf);
}

String::String(float value) : rep(&nullRep) {
    char buf[48];
    // Seventeen significant digits print the float exactly, e.g. 0.1f gives "0.10000000149011612"
    // and 3.0f gives "3", which then becomes "3.0".
    std::snprintf(buf, sizeof buf, "%.17lg", static_cast<double>(value));
    // Integral values keep a decimal point so they read back as floats; inf and nan stay as spelled.
    if (!std::strpbrk(buf, ".eni")) std::strcat(buf, ".0");
    *this = String(buf);
}

String String::FromChars(const Array<int>& chars) {
    Rep* r = Alloc(chars.Length());
    for (int i = 0; i < chars.Length(); ++i) r->Data()[i] = static_cast<Char>(chars[i]);
    return String(r);
}

Array<int> String::ToChars() const {
    Array<int> chars(Length());
    for (int i = 0; i < Length(); ++i) chars[i] = (*this)[i];
    return chars;
}

int String::ToInt() const {
    char buf[64];
    ToCString(buf, sizeof buf);
    // Text stops at the first non-digit and gives 0 if none is read; a value beyond int, such as
    // "3000000000", is clamped to 2147483647.
    long value = std::strtol(buf, nullptr, 10);  // atoi's syntax; out-of-range text saturates
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

std::string String::ToCString() const {
    std::string s(static_cast<size_t>(Length()), '\0');
    // Each unit keeps only its low 8 bits, so only Latin-1 text survives unchanged.
    for (int i = 0; i < Length(); ++i) s[i] = static_cast<char>((*this)[i]);
    return s;
}

std::wstring String::ToWString() const {
    std::wstring s(static_cast<size_t>(Length()), L'\0');
    for (int i = 0; i < Length(); ++i) s[i] = static_cast<wchar_t>((*this)[i]);
    return s;
}

void String::ToCString(char* buffer, int size) const {
    if (size <= 0) return;
    // At most size-1 units are copied so the terminator always fits; longer strings are cut.
    int n = Length() < size - 1 ? Length() : size - 1;
    for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>((*this)[i]);
    buffer[n] = '\0';
}

String String::Copy() const { return String(Data(), Length()); }

String::Char String::At(int i, dbg_site where) const {
    if (i < 0 || i >= Length()) dbg_error_at("Character index out of range", where);
    return (*this)[i];
}

bool String::operator==(const String& s) const {
    // Strings sharing a representation are equal without comparing units.
    return rep == s.rep ||
           (Length() == s.Length() && std::memcmp(Data(), s.Data(), sizeof(Char) * Length()) == 0);
}

String String::operator+(const String& s) const {
    // An empty operand returns the other string itself, sharing its representation.
    if (s.Length() == 0) return *this;
    if (Length() == 0) return s;
    Rep* r = Alloc(Length() + s.Length());
    std::memcpy(r->Data(), Data(), sizeof(Char) * Length());
    std::memcpy(r->Data() + Length(), s.Data(), sizeof(Char) * s.Length());
    return String(r);
}

String operator+(const char* a, const String& b) { return String(a) + b; }

bool String::StartsWith(const String& s) const {
    return s.Length() <= Length() && std::memcmp(Data(), s.Data(), sizeof(Char) * s.Length()) == 0;
}

bool String::EndsWith(const String& s) const {
    return s.Length() <= Length() &&
           std::memcmp(Data() + Length() - s.Length(), s.Data(), sizeof(Char) * s.Length()) == 0;
}

int String::Find(const String& s, int start) const {
    if (start < 0) start = 0;
    int n = s.Length();
    // An empty pattern matches at the start position itself, provided that lies within the string.
    if (n == 0) return start <= Length() ? start : -1;
    const Char* text = Data();
    const Char* pat = s.Data();
    const Char first = pat[0];
    // When the pattern is longer than the remaining text, last is below start and the loops find
    // nothing.
    const int last = Length() - n;
    if (n == 1) {
        for (int p = start; p <= last; ++p) {
            if (text[p] == first) return p;
        }
        return -1;
    }
    for (int p = start; p <= last; ++p) {
        if (text[p] == first && std::memcmp(text + p + 1, pat + 1, sizeof(Char) * (n - 1)) == 0) return p;
    }
    return -1;
}

int String::FindLast(const String& s) const {
    int n = s.Length();
    // The scan starts at the last place a match could begin; an empty pattern therefore gives
    // Length().
    for (int p = Length() - n; p >= 0; --p) {
        if (std::memcmp(Data() + p, s.Data(), sizeof(Char) * n) == 0) return p;
    }
    return -1;
}

String String::Slice(int from, int to) const {
    int len = Length();
    // Negative bounds count from the end and both are clamped: for "hello", Slice(-3, 5) gives
    // from 2, to 5, "llo"; Slice(1, -1) gives "ell".
    if (from < 0) {
        from += len;
        if (from < 0) from = 0;
    } else if (from > len) {
        from = len;
    }
    if (to < 0) {
        to += len;
    } else if (to > len) {
        to = len;
    }
    if (to <= from) return String();
    // The whole string is returned shared instead of copied.
    if (from == 0 && to == len) return *this;
    return String(Data() + from, to - from);
}

Array<String> String::Split(const String& sep) const {
    // An empty separator splits into single UTF-16 units.
    if (sep.Length() == 0) {
        Array<String> units(Length());
        for (int i = 0; i < Length(); ++i) units[i] = String(Data() + i, 1);
        return units;
    }
    // One search pass; the match positions of typical texts fit on the stack.
    constexpr int kInline = 256;
    int inlineMatches[kInline];
    std::vector<int> moreMatches;
    int count = 0;
    auto addMatch = [&](int p) {
        if (count < kInline) {
            inlineMatches[count] = p;
        } else {
            moreMatches.push_back(p);
        }
        ++count;
    };
    if (sep.Length() == 1) {  // the common case, scanned directly
        const Char* text = Data();
        const Char unit = sep[0];
        for (int p = 0, n = Length(); p < n; ++p) {
            if (text[p] == unit) addMatch(p);
        }
    } else {
        // Each search resumes after the previous match, so matches never overlap.
        for (int p = Find(sep); p != -1; p = Find(sep, p + sep.Length())) addMatch(p);
    }
    // count matches give count+1 parts: "a,,b" split on "," matches at 1 and 2 and gives "a", "",
    // "b".
    Array<String> parts(count + 1);
    if (count == 0) {
        parts[0] = *this;
        return parts;
    }
    int begin = 0;
    for (int k = 0; k < count; ++k) {
        int p = k < kInline ? inlineMatches[k] : moreMatches[k - kInline];
        parts[k] = String(Data() + begin, p - begin);
        begin = p + sep.Length();
    }
    parts[count] = String(Data() + begin, Length() - begin);
    return parts;
}

String String::Join(const Array<String>& parts) const {
    int n = parts.Length();
    if (n == 0) return String();
    if (n == 1) return parts[0];
    // 64-bit so a large join is caught by the limit below instead of overflowing; e.g. parts "a"
    // and "bc" with "-" give 1+1+2 = 4 units, "a-bc".
    int64_t total = int64_t{Length()} * (n - 1);
    for (int i = 0; i < n; ++i) total += parts[i].Length();
    if (total > (1 << 29)) dbg_error("Out of memory");
    Rep* r = Alloc(static_cast<int>(total));
    Char* out = r->Data();
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            std::memcpy(out, Data(), sizeof(Char) * Length());
            out += Length();
        }
        std::memcpy(out, parts[i].Data(), sizeof(Char) * parts[i].Length());
        out += parts[i].Length();
    }
    return String(r);
}

String String::Replace(const String& find, const String& repl) const {
    if (find.Length() == 0) return *this;  // an empty search text matches nowhere
    int count = 0;
    // The first pass only counts matches so the result is sized once; the second pass finds them
    // again from each previous end.
    for (int p = Find(find); p != -1; p = Find(find, p + find.Length())) ++count;
    if (count == 0) return *this;
    // Example: "aaa" replacing "aa" with "b" has one match (the next search starts at 2), so the
    // total is 3 + 1*(1-2) = 2 and the result is "ba".
    int64_t total = Length() + int64_t{count} * (repl.Length() - find.Length());
    if (total > (1 << 29)) dbg_error("Out of memory");
    Rep* r = Alloc(static_cast<int>(total));
    Char* out = r->Data();
    int begin = 0;
    for (int k = 0; k < count; ++k) {
        int p = Find(find, begin);
        std::memcpy(out, Data() + begin, sizeof(Char) * (p - begin));
        out += p - begin;
        std::memcpy(out, repl.Data(), sizeof(Char) * repl.Length());
        out += repl.Length();
        begin = p + find.Length();
    }
    std::memcpy(out, Data() + begin, sizeof(Char) * (Length() - begin));
    return String(r);
}

String String::Trim() const {
    // Every unit at or below 32, control characters included, counts as blank.
    int i = 0, j = Length();
    while (i < j && (*this)[i] <= 32) ++i;
    while (j > i && (*this)[j - 1] <= 32) --j;
    return Slice(i, j);
}

namespace {

template <class Map>
String MapUnits(const String& s, Map map) {
    int n = s.Length();
    int i = 0;
    while (i < n && map(s[i]) == s[i]) ++i;
    if (i == n) return s;
    std::u16string out(s.Data(), static_cast<size_t>(n));
    for (; i < n; ++i) out[i] = map(s[i]);
    return String(out.data(), n);
}

// The case tables: a UTF-8 locale whatever the environment says (a program started without one would
// otherwise map ASCII only), then the environment's own, then plain C.
locale_t CaseLocale() {
    // Chosen once on first use and kept for the process.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (!l) l = newlocale(LC_CTYPE_MASK, "", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);  // C is always there
    }();
    return locale;
}

}  // namespace

String String::ToLower() const {
    locale_t l = CaseLocale();
    // Each UTF-16 unit is mapped alone, so a character stored as a surrogate pair is not mapped as
    // a whole.
    return MapUnits(*this, [l](Char c) { return static_cast<Char>(towlower_l(c, l)); });
}

String String::ToUpper() const {
    locale_t l = CaseLocale();
    return MapUnits(*this, [l](Char c) { return static_cast<Char>(towupper_l(c, l)); });
}

// ---- text codecs ---------------------------------------------------------------------------------

String String::Load(const unsigned char* bytes, int length) {
    // A UTF-16 byte-order mark: FE FF reads big-endian pairs, FF FE little-endian; an odd trailing
    // byte is dropped.
    if (length >= 2 && (bytes[0] == 0xFE || bytes[0] == 0xFF) && bytes[1] == (bytes[0] ^ 1)) {
        bool bigEndian = bytes[0] == 0xFE;
        int n = (length - 2) / 2;
        Rep* r = Alloc(n);
        for (int i = 0; i < n; ++i) {
            unsigned a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
            r->Data()[i] = static_cast<Char>(bigEndian ? (a << 8 | b) : (b << 8 | a));
        }
        return String(r);
    }
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        length -= 3;
    }
    // First pass validates and counts, so the result is allocated once at its final size.
    int units = 0;
    for (int i = 0; i < length; ++units) {
        unsigned c = bytes[i];
        // Only one- to three-byte UTF-8 forms are accepted; a four-byte lead, a truncated sequence
        // or a bad continuation byte makes the whole input load as one unit per byte.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
        if (extra < 0 || i + extra >= length) return String(bytes, length);
        for (int k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return String(bytes, length);
        }
        i += 1 + extra;
    }
    Rep* r = Alloc(units);
    Char* out = r->Data();
    for (int i = 0; i < length;) {
        unsigned c = bytes[i];
        if (c < 0x80) {
            *out++ = static_cast<Char>(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            *out++ = static_cast<Char>((c & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
            i += 2;
        } else {
            *out++ = static_cast<Char>((c & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F));
            i += 3;
        }
    }
    return String(r);
}

String String::Load(std::FILE* file) {
    std::vector<unsigned char> data;
    unsigned char block[4096];
    for (;;) {
        size_t n = std::fread(block, 1, sizeof block, file);
        data.insert(data.end(), block, block + n);
        // A short read ends the loop, whether from end of file or an error.
        if (n < sizeof block) break;
    }
    // The limit keeps the size within int for the cast below.
    if (data.size() > (size_t{1} << 30)) dbg_error("Out of memory");
    return Load(data.data(), static_cast<int>(data.size()));
}

void String::Save(std::vector<unsigned char>& out) const {
    for (int i = 0; i < Length(); ++i) {
        // Each unit is written alone as one to three bytes, e.g. 0xE9 as C3 A9; bytes are appended
        // to whatever out already holds.
        unsigned c = (*this)[i];
        if (c < 0x80) {
            out.push_back(static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<unsigned char>(0xC0 | c >> 6));
            out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<unsigned char>(0xE0 | c >> 12));
            out.push_back(static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
}

bool String::Save(std::FILE* file) const {
    std::vector<unsigned char> bytes;
    Save(bytes);
    // An empty string succeeds without writing; otherwise success means every byte was written.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::string String::ToUtf8() const {
    std::vector<unsigned char> bytes;
    Save(bytes);
    return std::string(bytes.begin(), bytes.end());
}
