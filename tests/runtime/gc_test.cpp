// The collector: deferred reclamation, the write barrier on fields, array elements, arrays and globals,
// byte accounting, outside memory, the size caches, pacing, and a randomised heap that must never lose
// a reachable object. Each test calls gc_collect() where the host would: between events.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "runtime/vesper.h"

namespace {

std::set<int>& Destroyed() {
    static std::set<int> ids;
    return ids;
}

int NextId() {
    static int id = 0;
    return ++id;
}

class Probe : public Object {
public:
    explicit Probe(int id = NextId()) : id(id) {}
    ~Probe() override { Destroyed().insert(id); }
    void mark() override {
        Object::mark();
        gc_mark_q(next);
    }
    int id;
    Ref<Probe> next;
};

class Holder : public Object {
public:
    void mark() override {
        Object::mark();
        gc_mark_q(field);
        gc_mark_q(raw);
        gc_mark_q(items);
    }
    Ref<Probe> field;
    Probe* raw = nullptr;  // stored without the barrier, to show what the barrier prevents
    Array<Ref<Probe>> items;
};

bool IsDestroyed(int id) { return Destroyed().count(id) > 0; }

// Sweep, then run every pending destructor.
void Sweep() {
    gc_collect_all();
    gc_flush_free(gc_free_bytes);
}

// Ends the current cycle and starts a fresh one with nothing new and nothing outside counted.
void FreshCycle() {
    gc_ext_malloced(gc_threshold + 1);
    gc_collect();
    gc_flush_free(gc_free_bytes);
}

bool InList(gc_link* list, const void* p) {
    for (gc_link* l = list->next; l != list; l = l->next) {
        if (static_cast<const void*>(static_cast<gc_object*>(l)) == p) return true;
    }
    return false;
}

int64_t BlockOf(std::size_t size) { return (static_cast<int64_t>(size) + 7) & ~7; }

TEST(Collector, ObjectsHeldOnlyByLocalsLiveUntilTheNextSweep) {
    auto* local = new Probe;
    for (int i = 0; i < 10000; ++i) new Probe;  // allocation alone never reclaims what is not yet swept
    EXPECT_FALSE(IsDestroyed(local->id));
    gc_collect_all();
    EXPECT_FALSE(IsDestroyed(local->id)) << "destruction waits for later allocations";
    int id = local->id;
    gc_flush_free(gc_free_bytes);
    EXPECT_TRUE(IsDestroyed(id));
}

TEST(Collector, StoresIntoAScannedObjectKeepTheirTargetsThroughTheBarrier) {
    static Global<Ref<Holder>> holder;
    static Global<Ref<Probe>> global;
    static Global<Array<Ref<Probe>>> slots(Array<Ref<Probe>>(4));
    holder = new Holder;
    Sweep();
    gc_mark_queued(INT64_MAX);  // the holder, the global array and everything else reachable are now black
    ASSERT_FALSE(gc_is_white(holder.get()));
    ASSERT_TRUE(InList(&gc_marked_list, holder.get()));
    ASSERT_TRUE(InList(&gc_marked_list, slots.Representation()));

    auto* viaField = new Probe;
    auto* viaRaw = new Probe;
    auto* viaElement = new Probe;
    auto* viaGlobal = new Probe;
    auto* viaGlobalArray = new Probe;
    holder->field = viaField;
    holder->raw = viaRaw;
    holder->items = Array<Ref<Probe>>(2);  // a new, white array stored into a black object
    holder->items.At(1) = viaElement;
    global = viaGlobal;
    slots.At(3) = viaGlobalArray;
    int ids[] = {viaField->id, viaRaw->id, viaElement->id, viaGlobal->id, viaGlobalArray->id};

    Sweep();
    EXPECT_FALSE(IsDestroyed(ids[0])) << "field store";
    EXPECT_TRUE(IsDestroyed(ids[1])) << "a store that bypasses the barrier loses its target";
    holder->raw = nullptr;
    EXPECT_FALSE(IsDestroyed(ids[2])) << "element store into a new array";
    EXPECT_FALSE(IsDestroyed(ids[3])) << "global store";
    EXPECT_FALSE(IsDestroyed(ids[4])) << "element store into a scanned array";
    EXPECT_EQ(holder->items[1]->id, ids[2]);

    // Still reachable after a second cycle, through ordinary marking.
    Sweep();
    for (int k : {0, 2, 3, 4}) EXPECT_FALSE(IsDestroyed(ids[k]));
    holder = nullptr;
    global = nullptr;
    slots = Array<Ref<Probe>>();
    Sweep();
    Sweep();
    for (int k : {0, 2, 3, 4}) EXPECT_TRUE(IsDestroyed(ids[k]));
}

class Pair : public Object {
public:
    Pair(Probe* a, Probe* b) : a(a), b(b) {}
    void mark() override {
        Object::mark();
        gc_mark_q(a);
        gc_mark_q(b);
    }
    Ref<Probe> a, b;
};

class Listener : public gc_interface {};
class Speaker : public Listener, public Object {};  // the collected part is not first

TEST(Collector, ObjectsWhoseArgumentsAllocateAreCollectedNormally) {
    static Global<Ref<Pair>> pair;
    pair = new Pair(new Probe, new Probe);  // allocated before its arguments are made
    ASSERT_TRUE(InList(&gc_unmarked_list, pair.get()) || InList(&gc_queued_list, pair.get()));
    EXPECT_NE(pair->sizeMark & 3, 3);
    int a = pair->a->id, b = pair->b->id;
    Sweep();
    Sweep();
    EXPECT_FALSE(IsDestroyed(a));
    EXPECT_FALSE(IsDestroyed(b));
    pair = nullptr;
    Sweep();
    Sweep();
    EXPECT_TRUE(IsDestroyed(a));

    auto* speaker = new Speaker;
    EXPECT_TRUE(InList(&gc_unmarked_list, static_cast<gc_object*>(speaker)));
    Object automatic;  // not made by new: outside every list
    EXPECT_EQ(automatic.sizeMark, 3);
}

// Collected classes that implement an interface listed before Object: the collector's part of the
// object is not the start of its block.
class Talker : public gc_interface {
public:
    virtual int Talk() = 0;
};

template <int Payload>
class Chatter : public Talker, public Object {
public:
    explicit Chatter(int word) { std::memset(bytes, word, sizeof bytes); }
    int Talk() override { return bytes[0] == bytes[Payload - 1] ? bytes[0] : -1; }
    char bytes[Payload];
};

template <int Payload>
void RecyclesInterfaceFirstObjects() {
    using C = Chatter<Payload>;
    static Global<Ref<C>> kept;
    kept = new C(7);
    auto* garbage = new C(9);
    void* block = dynamic_cast<void*>(garbage);
    ASSERT_NE(block, static_cast<void*>(static_cast<gc_object*>(garbage)));
    Sweep();  // destroys the garbage and releases its block
    for (int i = 0; i < 64; ++i) new C(i);  // reuse the released storage, writing every byte of it
    if (BlockOf(sizeof(C)) <= gc_small_max) {
        auto* reused = new C(1);
        Sweep();
        auto* again = new C(3);
        EXPECT_EQ(dynamic_cast<void*>(again), dynamic_cast<void*>(reused)) << "the cache holds block starts";
    }
    EXPECT_EQ(kept->Talk(), 7) << "a live neighbour was overwritten";
    kept = nullptr;
    Sweep();
    Sweep();
}

TEST(Collector, ObjectsWhoseInterfaceComesFirstReleaseTheStartOfTheirBlock) {
    RecyclesInterfaceFirstObjects<8>();   // a block the size cache recycles
    RecyclesInterfaceFirstObjects<80>();  // a block the system allocator takes back
}

TEST(Collector, AfterAFullCollectionTheAllocatedBytesAreTheReachableBytes) {
    static Global<Ref<Probe>> chain;
    Sweep();
    Sweep();
    int64_t base = gc_alloced_bytes;
    for (int i = 0; i < 10; ++i) {
        auto* p = new Probe;
        p->next = chain;
        chain = p;
        new Probe;  // garbage
    }
    gc_collect_all();
    EXPECT_EQ(gc_alloced_bytes, base + 10 * BlockOf(sizeof(Probe)));
    EXPECT_EQ(gc_marked_bytes, 0);
    chain = nullptr;
    Sweep();
    Sweep();
    EXPECT_EQ(gc_alloced_bytes, base);
    EXPECT_EQ(gc_free_bytes, 0);
}

TEST(Collector, AnArrayAssignedOnlyToALocalIsReclaimedAtTheNextSweep) {
    Sweep();
    Sweep();
    int64_t base = gc_alloced_bytes;
    Array<int> local;
    local = Array<int>(100);  // a local takes no barrier: it is not a root
    local.At(99) = 1;
    gc_collect_all();
    EXPECT_EQ(gc_alloced_bytes, base);
}

TEST(Collector, ArraysOfArraysKeepTheirInnerArrays) {
    static Global<Array<Array<Ref<Probe>>>> rows(Array<Array<Ref<Probe>>>(2));
    static Global<Array<Array<int>>> grid(Array<Array<int>>(3));
    grid.At(2) = Array<int>{4, 5, 6};
    Sweep();
    gc_mark_queued(INT64_MAX);  // both outer arrays are black now
    rows.At(1) = Array<Ref<Probe>>(3);  // a new, white inner array stored into a black one
    auto* probe = new Probe;
    rows.At(1).At(2) = probe;
    int id = probe->id;
    for (int round = 0; round < 3; ++round) {
        Sweep();
        EXPECT_FALSE(IsDestroyed(id)) << round;
        for (ArrayRep<int>* inner : {grid.At(2).Representation()}) {
            EXPECT_TRUE(InList(&gc_unmarked_list, inner) || InList(&gc_queued_list, inner)) << round;
        }
        EXPECT_TRUE(InList(&gc_unmarked_list, rows.At(1).Representation())) << round;
    }
    EXPECT_EQ(grid.At(2).At(1), 5);
    EXPECT_EQ(rows.At(1).At(2)->id, id);
    rows = Array<Array<Ref<Probe>>>();
    grid = Array<Array<int>>();
    Sweep();
    Sweep();
    EXPECT_TRUE(IsDestroyed(id));
}

TEST(Collector, OutsideMemoryForcesAFullCollectionAtTheNextStep) {
    FreshCycle();
    for (int i = 0; i < 100; ++i) new Probe;
    int bit = gc_markbit;
    gc_collect();
    if (!gc_stress) {
        EXPECT_EQ(gc_markbit, bit) << "few new bytes: only incremental marking";
    }
    bit = gc_markbit;
    gc_ext_malloced(10 << 20);  // ten megabytes of pixels, say
    gc_collect();
    EXPECT_NE(gc_markbit, bit);
    EXPECT_EQ(gc_ext_new_bytes.load(), 0);
    EXPECT_EQ(gc_new_bytes, 0);
}

TEST(Collector, SizesRoundToEightAndSmallBlocksAreRecycled) {
    struct Case {
        int elements;
        int64_t block;
    };
    for (const Case& c : {Case{1, 40}, Case{3, 40}, Case{8, 40}, Case{9, 48}, Case{24, 56}, Case{25, 64}}) {
        int64_t before = gc_alloced_bytes;
        Array<bool> a(c.elements);
        EXPECT_EQ(gc_alloced_bytes - before, c.block) << c.elements;
        EXPECT_EQ(a.Representation()->sizeMark & ~7, c.block);
    }
    Array<bool> garbage(3);
    void* block = garbage.Representation();
    garbage = Array<bool>();
    Sweep();
    bool cached = false;
    for (gc_link* l = gc_cache[40 / 8]; l; l = l->next) cached |= l == block;
    EXPECT_TRUE(cached);
    gc_link* top = gc_cache[40 / 8];
    Array<bool> reuse(3);
    EXPECT_EQ(static_cast<void*>(reuse.Representation()), static_cast<void*>(top));
}

TEST(Collector, EmptyArrayRepresentationsStayOutOfEveryList) {
    static Global<Array<int>> empty;
    static Global<Array<Ref<Probe>>> emptyRefs;
    empty = Array<int>(0);
    emptyRefs = Array<Ref<Probe>>().Slice(1);
    for (int round = 0; round < 3; ++round) {
        Sweep();
        gc_mark_queued(INT64_MAX);
        for (gc_link* list : {&gc_unmarked_list, &gc_queued_list, &gc_marked_list, &gc_free_list}) {
            EXPECT_FALSE(InList(list, empty.Representation()));
            EXPECT_FALSE(InList(list, emptyRefs.Representation()));
        }
        EXPECT_EQ(empty.Representation()->sizeMark, 3);
        EXPECT_EQ(emptyRefs.Representation()->sizeMark, 3);
    }
}

TEST(Collector, IncrementalMarkingFollowsThePacingFormula) {
    if (gc_stress) GTEST_SKIP() << "every step is a full collection in stress mode";
    static Global<Ref<Probe>> chain;
    for (int i = 0; i < 80000; ++i) {  // about 3.5 MB that stays reachable
        auto* p = new Probe;
        p->next = chain;
        chain = p;
    }
    FreshCycle();  // the chain is white again and its head queued as a root
    while (gc_new_bytes < (1 << 20)) new Probe;
    int64_t limit = gc_new_bytes + gc_new_bytes * (gc_alloced_bytes - gc_new_bytes) / gc_threshold;
    ASSERT_GT(gc_new_bytes * (gc_alloced_bytes - gc_new_bytes), int64_t{INT32_MAX}) << "the product needs 64 bits";
    gc_collect();
    EXPECT_GE(gc_marked_bytes, limit);
    EXPECT_LT(gc_marked_bytes, limit + BlockOf(sizeof(Probe)));
    chain = nullptr;
    Sweep();
}

// A randomised heap: nodes of two sizes point at nodes through fields and arrays, events mutate it, and
// the collector steps after each event. No reachable node may ever be destroyed, and everything is reclaimed at the end.
class Node : public Object {
public:
    Node() : id(NextId()) {}
    ~Node() override { Destroyed().insert(id); }
    void mark() override {
        Object::mark();
        gc_mark_q(left);
        gc_mark_q(right);
        gc_mark_q(kids);
    }
    int id;
    Ref<Node> left, right;
    Array<Ref<Node>> kids;
};

// Nodes too large for the size cache go back to the system allocator, where an early release shows
// under AddressSanitizer.
class WideNode : public Node {
public:
    char payload[40] = {};
};
static_assert(sizeof(WideNode) > gc_small_max && sizeof(Node) <= gc_small_max);

void Reachable(Node* root, std::set<Node*>& seen) {
    std::vector<Node*> todo{root};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (!n || !seen.insert(n).second) continue;
        todo.push_back(n->left);
        todo.push_back(n->right);
        for (Node* k : n->kids) todo.push_back(k);
    }
}

TEST(Collector, ARandomisedHeapNeverLosesAReachableObject) {
    static Global<Array<Ref<Node>>> roots(Array<Ref<Node>>(16));
    std::mt19937 rng(1234);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<int> created;
    for (int event = 0; event < 3000; ++event) {
        std::set<Node*> live;
        for (Node* r : roots) Reachable(r, live);
        std::vector<Node*> nodes(live.begin(), live.end());
        for (int op = 0; op < 20; ++op) {
            Node* target = nodes.empty() ? nullptr : nodes[pick(static_cast<int>(nodes.size()))];
            Node* other = nodes.empty() ? nullptr : nodes[pick(static_cast<int>(nodes.size()))];
            Node* fresh = pick(2) ? new Node : new WideNode;
            created.push_back(fresh->id);
            switch (pick(6)) {
                case 0: roots.At(pick(16)) = fresh; break;
                case 1: if (target) target->left = fresh; break;
                case 2: if (target) target->right = other; break;
                case 3: if (target) target->kids = Array<Ref<Node>>{fresh, other}; break;
                case 4: if (target && target->kids.Length() > 0) target->kids.At(0) = fresh; break;
                case 5: roots.At(pick(16)) = nullptr; break;
            }
            if (fresh->left == nullptr && pick(2)) fresh->left = other;
        }
        if (event % 500 == 499) gc_ext_malloced(gc_threshold);  // a sweep now and then
        gc_collect();
        std::set<Node*> after;
        for (Node* r : roots) Reachable(r, after);
        for (Node* n : after) ASSERT_FALSE(IsDestroyed(n->id)) << "reachable node " << n->id << " was destroyed";
    }
    roots = Array<Ref<Node>>(16);
    Sweep();
    Sweep();
    for (int id : created) ASSERT_TRUE(IsDestroyed(id)) << "node " << id << " was never reclaimed";
}

}  // namespace
