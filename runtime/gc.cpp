// The collector's lists, allocation with deferred destruction, marking and the paced collection step.
// Single-threaded by design: only gc_ext_new_bytes may be touched from another thread.
#include "runtime/gc.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/error.h"

int gc_markbit = 1;
gc_link gc_unmarked_list{&gc_unmarked_list, &gc_unmarked_list};
gc_link gc_queued_list{&gc_queued_list, &gc_queued_list};
gc_link gc_marked_list{&gc_marked_list, &gc_marked_list};
gc_link gc_free_list{&gc_free_list, &gc_free_list};
int64_t gc_alloced_bytes, gc_max_alloced_bytes, gc_marked_bytes, gc_free_bytes, gc_new_bytes;
std::atomic<int64_t> gc_ext_new_bytes;
gc_link* gc_cache[8];
bool gc_stress = std::getenv("VESPER_GC_STRESS") != nullptr;

namespace {

// Blocks handed out by operator new whose gc_object constructor has not run yet. A new-expression
// allocates before it evaluates its arguments, which may make objects of their own, so these nest.
struct PendingBlock {
    const char* block;
    int size;
};
constexpr int kMaxPending = 1024;
PendingBlock pending[kMaxPending];
int pendingCount;

gc_root rootList{&rootList, &rootList, nullptr, nullptr};

void Unlink(gc_link* p) {
    p->prev->next = p->next;
    p->next->prev = p->prev;
}

void AppendTo(gc_link* list, gc_link* p) {
    p->next = list;
    p->prev = list->prev;
    list->prev->next = p;
    list->prev = p;
}

bool IsEmpty(const gc_link* list) { return list->next == list; }

// Moves every node of `from` to the tail of `to`.
void SpliceAll(gc_link* from, gc_link* to) {
    if (IsEmpty(from)) return;
    gc_link* first = from->next;
    gc_link* last = from->prev;
    first->prev = to->prev;
    to->prev->next = first;
    last->next = to;
    to->prev = last;
    from->next = from->prev = from;
}

gc_object* AsObject(gc_link* p) { return static_cast<gc_object*>(p); }

int BlockSize(const gc_object* p) { return p->sizeMark & ~7; }

}  // namespace

gc_object::gc_object() noexcept : gc_link{nullptr, nullptr} {
    // The innermost pending block holds this object unless it was not made by new: a static or
    // automatic object is never collected.
    auto* self = reinterpret_cast<const char*>(this);
    if (pendingCount == 0 || self < pending[pendingCount - 1].block ||
        self >= pending[pendingCount - 1].block + pending[pendingCount - 1].size) {
        sizeMark = 3;
        return;
    }
    sizeMark = pending[--pendingCount].size | gc_markbit;
    AppendTo(&gc_unmarked_list, this);
}

void* gc_object::operator new(std::size_t size) { return gc_object_alloc(static_cast<int64_t>(size)); }

void* gc_object::operator new(std::size_t size, std::size_t extra) {
    return gc_object_alloc(static_cast<int64_t>(size + extra));
}

void* gc_object_alloc(int64_t size) {
    size = (size + 7) & ~int64_t{7};
    if (size > (int64_t{1} << 30)) dbg_error("Out of memory");
    gc_new_bytes += size;
    gc_flush_free(size);

    void* block = nullptr;
    if (size <= gc_small_max && gc_cache[size / 8]) {
        gc_link* cached = gc_cache[size / 8];
        gc_cache[size / 8] = cached->next;
        block = cached;
    } else {
        block = std::malloc(static_cast<std::size_t>(size));
        if (!block) dbg_error("Out of memory");
    }
    if (pendingCount == kMaxPending) dbg_error("Stack overflow");
    pending[pendingCount++] = {static_cast<const char*>(block), static_cast<int>(size)};
    gc_alloced_bytes += size;
    if (gc_alloced_bytes > gc_max_alloced_bytes) gc_max_alloced_bytes = gc_alloced_bytes;
    return block;
}

void gc_object_free(void* block, int size) {
    gc_free_bytes -= size;
    if (size > gc_small_max) {
        std::free(block);
        return;
    }
    auto* link = static_cast<gc_link*>(block);
    link->next = gc_cache[size / 8];
    gc_cache[size / 8] = link;
}

void gc_flush_free(int64_t size) {
    int64_t target = gc_free_bytes - size;
    if (target < 0) target = 0;
    while (gc_free_bytes > target && !IsEmpty(&gc_free_list)) {
        gc_object* p = AsObject(gc_free_list.next);
        Unlink(p);
        int bytes = BlockSize(p);
        // A class that lists another base first (an interface) has its collector part inside the
        // block, not at its start.
        void* block = dynamic_cast<void*>(p);
        p->~gc_object();
        gc_object_free(block, bytes);
    }
}

void gc_ext_malloced(int64_t bytes) { gc_ext_new_bytes.fetch_add(bytes, std::memory_order_relaxed); }

void gc_mark_queue(gc_object* p) {
    p->sizeMark ^= 1;
    Unlink(p);
    AppendTo(&gc_queued_list, p);
}

void gc_mark_now(gc_object* p) {
    p->sizeMark ^= 1;
    Unlink(p);
    AppendTo(&gc_marked_list, p);
    gc_marked_bytes += BlockSize(p);
    p->mark();
}

void gc_mark_queued(int64_t limit) {
    while (gc_marked_bytes < limit && !IsEmpty(&gc_queued_list)) {
        gc_object* p = AsObject(gc_queued_list.next);
        Unlink(p);
        AppendTo(&gc_marked_list, p);
        gc_marked_bytes += BlockSize(p);
        p->mark();
    }
}

void gc_collect_all() {
    gc_mark_queued(INT64_MAX);
    if (gc_alloced_bytes != gc_marked_bytes) {
        SpliceAll(&gc_unmarked_list, &gc_free_list);
        gc_free_bytes += gc_alloced_bytes - gc_marked_bytes;
    }
    // The survivors become the white list of the next cycle.
    SpliceAll(&gc_marked_list, &gc_unmarked_list);
    gc_alloced_bytes = gc_marked_bytes;
    gc_marked_bytes = 0;
    gc_markbit ^= 1;
    gc_mark();
}

void gc_collect() {
    int64_t ext = gc_ext_new_bytes.load(std::memory_order_relaxed);
    if (gc_stress || gc_new_bytes + ext > gc_threshold) {
        gc_ext_new_bytes.fetch_sub(ext, std::memory_order_relaxed);
        gc_collect_all();
        gc_new_bytes = 0;
        return;
    }
    // The marking target grows from the new bytes toward all allocated bytes as a full collection nears.
    int64_t limit = gc_new_bytes + gc_new_bytes * (gc_alloced_bytes - gc_new_bytes) / gc_threshold;
    gc_mark_queued(limit);
}

namespace {

uintptr_t StackTop() {
    uintptr_t top = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) top = reinterpret_cast<uintptr_t>(base) + size;
        pthread_attr_destroy(&attr);
    }
    return top;
}

}  // namespace

// Out of line, so that this function's own frame lies below every local of its caller.
[[gnu::noinline]] bool gc_on_stack(const void* p) {
    thread_local uintptr_t top = StackTop();  // 0 when unknown: everything then takes the barrier
    auto at = reinterpret_cast<uintptr_t>(p);
    return at > reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) && at < top;
}

void gc_register_root(gc_root* root) {
    root->nextRoot = &rootList;
    root->prevRoot = rootList.prevRoot;
    rootList.prevRoot->nextRoot = root;
    rootList.prevRoot = root;
}

void gc_unregister_root(gc_root* root) {
    root->prevRoot->nextRoot = root->nextRoot;
    root->nextRoot->prevRoot = root->prevRoot;
    root->nextRoot = root->prevRoot = root;
}

void gc_mark() {
    for (gc_root* r = rootList.nextRoot; r != &rootList; r = r->nextRoot) r->markRoot(r->holder);
}

// The lists start out empty (linked to themselves) before any code runs; this only repairs a list that
// was never linked, so objects made by static initialisers are never cut loose.
void gc_init1() {
    for (gc_link* list : {&gc_unmarked_list, &gc_queued_list, &gc_marked_list, &gc_free_list}) {
        if (!list->next) list->next = list->prev = list;
    }
}

void gc_init2() { gc_mark(); }
