// The collector: a non-moving, incremental, tri-colour mark and sweep over four circular lists.
// It runs only at safe points between host events, on the main thread, so locals are never roots;
// every stored reference goes through Ref<T>, Array<T> or Global<T>, whose assignment is the write barrier.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct gc_link {
    gc_link* next;
    gc_link* prev;
};

// Base of every collected thing. Storage comes from gc_object_alloc through operator new; the
// constructor writes the header (size, colour) and links the object at the tail of the white list.
class gc_object : public gc_link {
public:
    int sizeMark;  // block size (a multiple of 8) | mark bit; 3 for objects that are never collected

    gc_object() noexcept;
    virtual ~gc_object() = default;
    virtual void mark() {}

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, std::size_t extra);  // variable-sized (array representations)
    static void operator delete(void*) noexcept {}  // storage is released by the collector, never by delete
    static void operator delete(void*, std::size_t) noexcept {}

protected:
    struct NeverCollected {};
    // Statically allocated objects (the empty array representations) are outside every list.
    constexpr explicit gc_object(NeverCollected) noexcept : gc_link{nullptr, nullptr}, sizeMark(3) {}

    gc_object(const gc_object&) = delete;
    gc_object& operator=(const gc_object&) = delete;
};

// Interfaces carry no state; a reference typed as an interface is marked through its object.
class gc_interface {
public:
    virtual ~gc_interface() = default;
};

// ---- collector state ------------------------------------------------------------------------------

constexpr int64_t gc_threshold = 8388608;  // new plus outside bytes that trigger a full collection
constexpr int gc_small_max = 56;            // blocks up to this size are recycled through gc_cache

extern int gc_markbit;
extern gc_link gc_unmarked_list, gc_queued_list, gc_marked_list, gc_free_list;
extern int64_t gc_alloced_bytes, gc_max_alloced_bytes, gc_marked_bytes, gc_free_bytes, gc_new_bytes;
extern std::atomic<int64_t> gc_ext_new_bytes;
extern gc_link* gc_cache[8];
extern bool gc_stress;  // full collection at every safe point (set by VESPER_GC_STRESS in the environment)

// ---- operations -----------------------------------------------------------------------------------

void* gc_object_alloc(int64_t size);
void gc_object_free(void* block, int size);  // storage of an object whose destructor has run
void gc_flush_free(int64_t size);           // destroy about `size` bytes of garbage, oldest first
void gc_ext_malloced(int64_t bytes);
void gc_collect();      // one collector step: the safe point after each host event
void gc_collect_all();  // finish marking, sweep, queue the roots again
void gc_mark_queued(int64_t limit);
void gc_mark();  // queue every registered root
void gc_init1();
void gc_init2();

inline bool gc_is_white(const gc_object* p) { return (p->sizeMark & 3) == gc_markbit; }

void gc_mark_now(gc_object* p);    // grey and scan at once (p white)
void gc_mark_queue(gc_object* p);  // grey for later scanning (p white)

template <class T>
gc_object* gc_object_of(T* p) {
    if constexpr (std::is_base_of_v<gc_object, T>) {
        return p;
    } else {
        return dynamic_cast<gc_object*>(p);
    }
}

template <class T>
void gc_mark(T* p) {
    if (p) {
        gc_object* o = gc_object_of(p);
        if (gc_is_white(o)) gc_mark_now(o);
    }
}

template <class T>
void gc_mark_q(T* p) {
    if (p) {
        gc_object* o = gc_object_of(p);
        if (gc_is_white(o)) gc_mark_queue(o);
    }
}

// The write barrier: a white object stored anywhere turns grey, so no black object can come to
// point at a white one while a cycle is in progress.
template <class F, class V>
void gc_assign(F*& field, V* value) {
    gc_mark_q(value);
    field = value;
}

// Whether `p` lies in the calling thread's stack, below the caller's frame: a local, which is never
// a root, so storing into it needs no barrier.
bool gc_on_stack(const void* p);

// ---- references ------------------------------------------------------------------------------------

// A reference field, array element or (inside Global) module global. Assignment is the write barrier;
// construction is not, because a new holder is white and a white holder cannot break the invariant.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* value) : ptr(value) {}
    Ref(const Ref&) = default;

    Ref& operator=(T* value) {
        gc_assign(ptr, value);
        return *this;
    }
    Ref& operator=(const Ref& other) { return *this = other.ptr; }
    Ref& operator=(std::nullptr_t) {
        ptr = nullptr;
        return *this;
    }

    operator T*() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    T* get() const { return ptr; }

private:
    T* ptr = nullptr;
};

template <class T>
void gc_mark_q(const Ref<T>& r) {
    gc_mark_q(r.get());
}

// ---- roots -----------------------------------------------------------------------------------------

// A registered root: Global<H> links itself into the process-wide root list when constructed, so a
// module global cannot be forgotten by gc_mark().
struct gc_root {
    gc_root* nextRoot = nullptr;
    gc_root* prevRoot = nullptr;
    const void* holder = nullptr;
    void (*markRoot)(const void* holder) = nullptr;
};
void gc_register_root(gc_root* root);
void gc_unregister_root(gc_root* root);

// A module global holding an object reference (Global<Ref<T>>) or an array (Global<Array<T>>).
template <class H>
class Global : public H {
public:
    Global() { Register(); }
    template <class V>
    Global(V&& value) : H(static_cast<V&&>(value)) {
        Register();
        gc_mark_q(static_cast<const H&>(*this));  // a root that appears mid-cycle keeps its value
    }
    Global(const Global&) = delete;
    ~Global() { gc_unregister_root(&root); }

    using H::operator=;
    Global& operator=(const Global& other) {
        H::operator=(other);
        return *this;
    }

private:
    void Register() {
        root.holder = static_cast<const H*>(this);
        root.markRoot = [](const void* holder) { gc_mark_q(*static_cast<const H*>(holder)); };
        gc_register_root(&root);
    }
    gc_root root;
};
