// Array<T>: a handle to a fixed-length block of elements on the collector's heap, shared by reference.
// Each element type has one static empty representation that is never collected; assigning a handle
// that is not a local marks its representation at once (the write barrier for arrays). Object elements
// are Ref<U>; elements that are arrays are marked with their array.
#pragma once

#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/site.h"

template <class T>
struct gc_is_ref : std::false_type {};
template <class U>
struct gc_is_ref<Ref<U>> : std::true_type {};

template <class T>
class Array;
template <class T>
struct gc_is_array : std::false_type {};
template <class U>
struct gc_is_array<Array<U>> : std::true_type {};

template <class T>
class ArrayRep final : public gc_object {
    static_assert(!std::is_pointer_v<T>, "object elements are Ref<T>: the collector cannot follow a raw pointer");

public:
    int length;

    T* Data() { return reinterpret_cast<T*>(this + 1); }

    static ArrayRep* Empty() { return &empty; }

    // A new representation of n > 0 default elements (0, 0.0, false, the empty string or no object).
    static ArrayRep* New(int n) {
        auto* r = new (sizeof(T) * static_cast<std::size_t>(n)) ArrayRep(n);
        if constexpr (std::is_trivially_default_constructible_v<T>) {
            std::memset(static_cast<void*>(r->Data()), 0, sizeof(T) * static_cast<std::size_t>(n));
        } else {
            for (int i = 0; i < n; ++i) new (r->Data() + i) T();
        }
        return r;
    }

    void mark() override {
        if constexpr (gc_is_ref<T>::value) {
            for (int i = 0; i < length; ++i) gc_mark(Data()[i].get());
        } else if constexpr (gc_is_array<T>::value) {
            for (int i = 0; i < length; ++i) gc_mark(Data()[i].Representation());
        }
    }

    ~ArrayRep() override {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = 0; i < length; ++i) Data()[i].~T();
        }
    }

private:
    explicit ArrayRep(int n) : length(n) {}
    constexpr explicit ArrayRep(NeverCollected tag) : gc_object(tag), length(0) {}
    static ArrayRep empty;
};

template <class T>
constinit ArrayRep<T> ArrayRep<T>::empty{gc_object::NeverCollected{}};

template <class T>
class Array {
public:
    using Rep = ArrayRep<T>;
    static_assert(sizeof(Rep) % alignof(T) == 0);

    Array() : rep(Rep::Empty()) {}
    explicit Array(int n) : rep(n > 0 ? Rep::New(CheckedLength(n)) : Rep::Empty()) {}
    Array(const T* values, int n) : Array(n) {
        for (int i = 0; i < n; ++i) rep->Data()[i] = values[i];
    }
    Array(std::initializer_list<T> values) : Array(values.begin(), static_cast<int>(values.size())) {}
    Array(const Array&) = default;

    // The write barrier, for handles in fields, elements and globals; locals are not roots.
    Array& operator=(const Array& other) {
        if (!gc_on_stack(this)) gc_mark(other.rep);
        rep = other.rep;
        return *this;
    }

    int Length() const { return rep->length; }

    // Every element access of program code goes through At.
    T& At(int i, dbg_site where = dbg_site::here()) const {
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(rep->length)) {
            dbg_error_at("Array index out of range", where);
        }
        return rep->Data()[i];
    }
    T& operator[](int i) const { return rep->Data()[i]; }  // unchecked, for the runtime's own use

    T* begin() const { return rep->Data(); }
    T* end() const { return rep->Data() + rep->length; }

    Array Slice(int from) const { return Slice(from, Length()); }
    // A copy of the clamped range (negative bounds count from the end); a whole-range slice is a copy too.
    Array Slice(int from, int to) const {
        int len = Length();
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
        if (to <= from) return Array();
        return Array(rep->Data() + from, to - from);
    }

    // A new array of n elements: the first min(n, Length()) copied, the rest default.
    Array Resize(int n) const {
        if (n <= 0) return Array();
        Array out(n);
        int keep = n < Length() ? n : Length();
        for (int i = 0; i < keep; ++i) out.rep->Data()[i] = rep->Data()[i];
        return out;
    }

    bool operator==(const Array& other) const { return rep == other.rep; }
    Rep* Representation() const { return rep; }

private:
    static int CheckedLength(int n) {
        if (static_cast<std::size_t>(n) > (std::size_t{1} << 30) / sizeof(T)) dbg_error("Out of memory");
        return n;
    }

    Rep* rep;
};

template <class T>
void gc_mark_q(const Array<T>& a) {
    gc_mark_q(a.Representation());
}
