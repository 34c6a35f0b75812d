// String: immutable text of 16-bit code units in one reference-counted block, shared on copy.
// Every empty string is the static nullRep, which is never counted or freed; operations whose
// result equals an input hand back that input's block. Counts are plain: strings stay on one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include "runtime/site.h"
#include <string>
#include <vector>

template <class T>
class Array;

class String {
public:
    using Char = char16_t;

    String() : rep(&nullRep) {}
    String(const String& s) : rep(s.rep) { Retain(rep); }
    String(String&& s) noexcept : rep(s.rep) { s.rep = &nullRep; }
    ~String() { Release(rep); }

    String(const char* text);                      // one unit per byte, no decoding
    String(const unsigned char* bytes, int n);     // one unit per byte
    String(const char16_t* text);                  // NUL-terminated units
    String(const char16_t* units, int n);
    String(const wchar_t* text);                   // code points, those above 0xFFFF as surrogate pairs
    String(const wchar_t* text, int n);
    String(wchar_t ch, int n);                     // ch repeated n times
    explicit String(int value);                    // "%i"
    explicit String(float value);                  // "%.17lg", with ".0" when it reads as an integer

    String& operator=(const String& s) {
        Rep* old = rep;
        Retain(s.rep);
        rep = s.rep;
        Release(old);
        return *this;
    }
    String& operator=(String&& s) noexcept {
        std::swap(rep, s.rep);
        return *this;
    }

    static String FromChars(const Array<int>& chars);
    Array<int> ToChars() const;
    int ToInt() const;
    std::string ToCString() const;          // low 8 bits of each unit, for the C library
    std::wstring ToWString() const;         // the units as they are
    void ToCString(char* buffer, int size) const;
    String Copy() const;

    int Length() const { return rep->length; }
    Char At(int i, dbg_site where = dbg_site::here()) const;
    Char operator[](int i) const { return rep->Data()[i]; }  // unchecked, for the runtime's own use
    const Char* Data() const { return rep->Data(); }
    bool Shares(const String& other) const { return rep == other.rep; }

    bool operator==(const String& s) const;
    bool operator!=(const String& s) const { return !(*this == s); }
    String operator+(const String& s) const;
    String& operator+=(const String& s) { return *this = *this + s; }

    bool StartsWith(const String& s) const;
    bool EndsWith(const String& s) const;
    int Find(const String& s, int start = 0) const;
    int FindLast(const String& s) const;
    bool Contains(const String& s) const { return Find(s) != -1; }
    String Slice(int from) const { return Slice(from, Length()); }
    String Slice(int from, int to) const;
    Array<String> Split(const String& sep) const;
    String Join(const Array<String>& parts) const;
    String Replace(const String& find, const String& repl) const;
    String Trim() const;
    String ToLower() const;
    String ToUpper() const;

    // UTF-16 with a byte-order mark, else UTF-8 (a leading byte-order mark skipped); input that is not
    // valid UTF-8 is taken one unit per byte. Nothing is ever reported.
    static String Load(const unsigned char* bytes, int length);
    static String Load(std::FILE* file);
    void Save(std::vector<unsigned char>& out) const;  // appends UTF-8, no byte-order mark
    bool Save(std::FILE* file) const;
    std::string ToUtf8() const;

private:
    struct Rep {
        int refs;
        int length;
        Char* Data() { return reinterpret_cast<Char*>(this + 1); }
        const Char* Data() const { return reinterpret_cast<const Char*>(this + 1); }
    };
    static Rep nullRep;

    explicit String(Rep* r) : rep(r) {}
    static Rep* Alloc(int length);  // count 1; length 0 gives nullRep
    static void Retain(Rep* r) {
        if (r != &nullRep) ++r->refs;
    }
    static void Release(Rep* r) {
        if (r != &nullRep && --r->refs == 0) Free(r);
    }
    static void Free(Rep* r);

    Rep* rep;
};

String operator+(const char* a, const String& b);
