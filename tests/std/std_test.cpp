// The standard modules: the red-black map's invariants, stack growth, the exact random sequence and the
// maths helpers' edge cases.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "std/map.h"
#include "std/math.h"
#include "std/random.h"
#include "std/stack.h"
#include "tests/support/child.h"

using namespace lumen::map;
using namespace lumen::math;
using namespace lumen::random;
using namespace lumen::stack;

namespace {

// A minimal Object subclass holding one int, used as the value type of the map and stack so a test
// can tell which object sits where after collections.
class Mode : public Object {
public:
    explicit Mode(int w) : w(w) {}
    int w;
};

using ModeMap = IntMap<Ref<Mode>>;
using Node = ModeMap::Node;

// Checks the red-black rules below `n` and returns its black height.
int BlackHeight(Node* n, Node* parent) {
    // A null child counts as one black leaf, so a lone black node has height 1 + 1 = 2.
    if (!n) return 1;
    // Parent links are checked as well, so a rotation that leaves one stale fails here.
    EXPECT_EQ(n->parent.get(), parent);
    if (n->color == ModeMap::kRed) {
        EXPECT_FALSE(n->left && n->left->color == ModeMap::kRed) << "red node " << n->key << " has a red child";
        EXPECT_FALSE(n->right && n->right->color == ModeMap::kRed) << "red node " << n->key << " has a red child";
    }
    EXPECT_TRUE(!n->left || n->left->key < n->key);
    EXPECT_TRUE(!n->right || n->right->key > n->key);
    // Recursing checks key order and colours in both subtrees; the equal-height check below is the
    // balance rule at this node.
    int left = BlackHeight(n->left, n), right = BlackHeight(n->right, n);
    EXPECT_EQ(left, right) << "at key " << n->key;
    return left + (n->color == ModeMap::kBlack ? 1 : 0);
}

TEST(Map, SettingAKeyAgainReplacesItsValue) {
    static Global<Ref<ModeMap>> map;
    map = new ModeMap;
    EXPECT_TRUE(map->Set(5, new Mode(1)));
    // Set returned true because 5 was new; Insert on the existing key returns false yet, as the
    // next line checks, still replaces the value.
    EXPECT_FALSE(map->Insert(5, new Mode(2)));
    EXPECT_EQ(map->FindNode(5)->value->w, 2);
    // Replacing must not add a node, so the root stays the only one.
    EXPECT_EQ(map->root->left.get(), nullptr);
    EXPECT_EQ(map->root->right.get(), nullptr);
    EXPECT_FALSE(map->Contains(6));
    EXPECT_EQ(map->FindNode(6), nullptr);
}

TEST(Map, AscendingKeysKeepTheTreeBalanced) {
    static Global<Ref<ModeMap>> map;
    map = new ModeMap;
    // Ascending keys are the worst case for an unbalanced tree, which would turn into a chain of
    // seven.
    for (int k = 1; k <= 7; ++k) map->Set(k, new Mode(k));
    EXPECT_EQ(map->root->color, ModeMap::kBlack);
    // Traced through the usual insertion fixups, keys 1 to 7 leave 2 at the root with 4 red
    // beneath it, not the middle key 4 on top.
    EXPECT_EQ(map->root->key, 2);
    BlackHeight(map->root, nullptr);
}

TEST(Map, ManyRandomKeysSurviveCollectionsInOrder) {
    static Global<Ref<ModeMap>> map;
    map = new ModeMap;
    std::mt19937 rng(7);
    std::vector<int> keys;
    for (int i = 0; i < 2000; ++i) {
        // Keys fall in -50000..49999; Set returns false for a repeat, so `keys` holds each
        // distinct key once.
        int key = static_cast<int>(rng() % 100000) - 50000;
        if (map->Set(key, new Mode(key))) keys.push_back(key);
        if (i % 100 == 0) gc_collect();  // a safe point now and then, as between events
    }
    // Two full collections and a flush before the lookups, so anything the collector wrongly
    // dropped is gone by then.
    gc_collect_all();
    gc_collect_all();
    gc_flush_free(gc_free_bytes);
    int height = BlackHeight(map->root, nullptr);
    // With null leaves counted as 1, a tree of black height h holds at least 2^(h-1)-1 nodes, so
    // 2000 keys allow at most 11; the check allows up to 23.
    EXPECT_LE(height, 2 * 11 + 1);
    for (int key : keys) {
        Node* n = map->FindNode(key);
        ASSERT_NE(n, nullptr) << key;
        EXPECT_EQ(n->value->w, key);
    }
}

TEST(Stack, GrowsByTwiceItsLengthPlusTen) {
    static Global<Ref<StringStack>> stack;
    stack = new StringStack;
    EXPECT_EQ(stack->ToArray().Representation(), Array<String>().Representation());
    stack->Push(String("a"));
    // The first push grows empty storage to 0 * 2 + 10 = 10 slots.
    EXPECT_EQ(stack->data.Length(), 10);
    for (int i = 1; i < 10; ++i) stack->Push(String(i));
    EXPECT_EQ(stack->data.Length(), 10);
    stack->Push(String("k"));
    // The eleventh push finds all 10 slots full and grows to 10 * 2 + 10 = 30.
    EXPECT_EQ(stack->data.Length(), 30);
    EXPECT_EQ(stack->Length(), 11);
    EXPECT_EQ(stack->Join(String("")).ToUtf8(), "a123456789k");
    EXPECT_EQ(stack->Get(20).Length(), 0) << "inside the capacity, past the length";
    stack->Length(2);
    EXPECT_EQ(stack->Join(String(",")).ToUtf8(), "a,1");
    EXPECT_EQ(stack->data[5].Length(), 0) << "vacated slots are reset";
    // Setting a length past the capacity resizes the storage to exactly that length, 40, not by
    // the push rule.
    stack->Length(40);
    EXPECT_EQ(stack->data.Length(), 40);
    stack->Clear();
    EXPECT_EQ(stack->Length(), 0);
    // Clear keeps the capacity of 40 and only empties the slots.
    EXPECT_EQ(stack->data.Length(), 40);
    EXPECT_EQ(stack->data[0].Length(), 0);
    // An out-of-range index ends the process, so each case runs in a forked child; index 40 equals
    // the capacity and a negative length is refused alike.
    for (auto out : {+[] { stack->Get(40); }, +[] { stack->Length(-1); }}) {
        ChildResult r = RunChild(out);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Array index out of range\n", 0), 0u) << r.out;
    }
}

TEST(Stack, ObjectStacksKeepTheirItemsAlive) {
    static Global<Ref<Stack<Ref<Mode>>>> stack;
    stack = new Stack<Ref<Mode>>(Array<Ref<Mode>>{new Mode(1)});
    for (int i = 2; i <= 50; ++i) {
        stack->Push(new Mode(i));
        // A collection after each push, while the storage keeps growing, must not free any item
        // the stack holds.
        gc_collect();
    }
    Array<Ref<Mode>> more{new Mode(51), new Mode(52), new Mode(53)};
    // Pushing `more` from offset 1 adds only 52 and 53, which is why 52 items remain and 51 is
    // absent.
    stack->Push(more, 1);
    gc_collect_all();
    gc_collect_all();
    gc_flush_free(gc_free_bytes);
    Array<Ref<Mode>> all = stack->ToArray();
    ASSERT_EQ(all.Length(), 52);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(all[i]->w, i + 1);
    EXPECT_EQ(all[50]->w, 52);
    EXPECT_EQ(all[51]->w, 53);
}

TEST(Random, TheSequenceIsExactAndRepeatsFromTheSameSeed) {
    Seed = 1234;
    EXPECT_EQ(Rnd(), 11984094.0f / 16777216.0f);
    // One call advances the seed once: 1234 * 1664525 + 1013904223 = 3067928073, within 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(Seed), 3067928073u);
    std::vector<float> first;
    for (int i = 0; i < 100; ++i) first.push_back(Rnd(5, 10));
    for (float v : first) {
        EXPECT_GE(v, 5.0f);
        EXPECT_LT(v, 10.0f);
    }
    // Restoring the seed left after the first call replays the same 100 values.
    Seed = 3067928073u;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Rnd(5, 10), first[i]);
    EXPECT_EQ(Rnd(0), 0.0f);
    Seed = 1696892389;  // the next sum rounds up to the high end: 5 + 5 * (1 - 2^-24)
    // Even though that float sum rounds to 10, the result must stay below the upper bound.
    EXPECT_LT(Rnd(5, 10), 10.0f);
    EXPECT_EQ(static_cast<uint32_t>(Seed), 1696892389u * 1664525u + 1013904223u)
        << "one step, as any other call";
    for (int i = 0; i < 10000; ++i) {
        float v = Rnd();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        ASSERT_EQ(v * 16777216.0f, std::floor(v * 16777216.0f)) << "a multiple of 2^-24";
    }
}

TEST(Math, ConstantsAndEdgeCases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(D2R), 0x3C8EFA35u);
    EXPECT_EQ(std::bit_cast<uint32_t>(R2D), 0x42652EE1u);
    // INT_MIN has no positive int counterpart, so Abs is expected to return it unchanged.
    EXPECT_EQ(Abs(INT_MIN), INT_MIN);
    EXPECT_EQ(Abs(-3), 3);
    EXPECT_TRUE(std::signbit(Abs(-0.0f))) << "-0.0 is not below zero";
    EXPECT_EQ(Abs(-2.5f), 2.5f);
    EXPECT_TRUE(std::signbit(Max(0.0f, -0.0f))) << "equal floats: the second";
    EXPECT_EQ(Max(3, 7), 7);
    EXPECT_EQ(Max(7.5f, 3.0f), 7.5f);
    // The trigonometry takes and returns degrees, and ATan2 takes y first: ATan2(-1, -1) is -135.
    EXPECT_FLOAT_EQ(Sin(90), 1.0f);
    EXPECT_FLOAT_EQ(Cos(180), -1.0f);
    EXPECT_FLOAT_EQ(ATan2(1, 0), 90.0f);
    EXPECT_FLOAT_EQ(ATan2(-1, -1), -135.0f);
    // FMod keeps the sign of the dividend: -7 mod 3 gives -1, not 2.
    EXPECT_EQ(FMod(-7, 3), -1.0f);
    EXPECT_EQ(Floor(-1.5f), -2.0f);
    EXPECT_EQ(Sqrt(16), 4.0f);
}

}  // namespace
