// Array<T>: default elements, slicing and resizing, the never-collected empty representations and the
// checked index.
#include <gtest/gtest.h>

#include "runtime/vesper.h"
#include "tests/support/child.h"

namespace {

// An Object subclass with nothing in it, so that an array of references can be shown to start out
// null.
class Thing : public Object {};

TEST(Array, NewElementsStartAtTheirDefaults) {
    Array<int> ints(3);
    Array<float> floats(2);
    Array<bool> bools(2);
    Array<String> strings(2);
    Array<Ref<Thing>> things(2);
    EXPECT_EQ(ints.Length(), 3);
    EXPECT_EQ(ints[2], 0);
    EXPECT_EQ(floats[1], 0.0f);
    EXPECT_FALSE(bools[1]);
    EXPECT_TRUE(strings[1].Shares(String()));
    EXPECT_EQ(things[1].get(), nullptr);
    // A negative length gives an empty array rather than an error.
    EXPECT_EQ(Array<int>(-4).Length(), 0);
}

TEST(Array, SliceAndResizeCopy) {
    Array<int> a{1, 2, 3};
    // A single argument slices from that index to the end, and a negative index counts back from
    // the length, so -1 on three elements keeps only the last one.
    EXPECT_EQ(a.Slice(-1).Length(), 1);
    EXPECT_EQ(a.Slice(-1)[0], 3);
    // A start past the end gives an empty slice rather than an error.
    EXPECT_EQ(a.Slice(2, 1).Length(), 0);
    Array<int> whole = a.Slice(0);
    EXPECT_FALSE(whole == a);  // a whole-range slice is a copy, unlike strings
    whole[0] = 9;
    EXPECT_EQ(a[0], 1);
    // A negative end also counts back from the length: on three elements, 1 to -1 leaves one
    // element.
    EXPECT_EQ(a.Slice(1, -1).Length(), 1);
    // Bounds outside the array are clamped to it, so -9 to 99 takes all three elements.
    EXPECT_EQ(a.Slice(-9, 99).Length(), 3);

    // Resize builds a new array and leaves the source untouched; slots past the old length get the
    // element default.
    Array<int> grown = a.Resize(5);
    ASSERT_EQ(grown.Length(), 5);
    EXPECT_EQ(grown[2], 3);
    EXPECT_EQ(grown[3], 0);
    EXPECT_EQ(grown[4], 0);
    EXPECT_EQ(a.Length(), 3);
    EXPECT_EQ(a.Resize(2)[1], 2);

    Array<String> names{String("a"), String("b")};
    Array<String> more = names.Resize(3);
    // Resized string elements share the source's text instead of copying it, and the added slot is
    // the empty string.
    EXPECT_TRUE(more[1].Shares(names[1]));
    EXPECT_EQ(more[2].Length(), 0);
}

TEST(Array, EmptyResultsUseTheSharedNeverCollectedRepresentation) {
    Array<int> a{1, 2, 3};
    // Every way of ending up with an empty Array<int> yields this one representation, including
    // Resize with a negative size and a null source pointer.
    auto* empty = Array<int>().Representation();
    for (const Array<int>& e : {Array<int>(0), a.Slice(2, 1), a.Resize(0), a.Resize(-1), Array<int>(nullptr, 0)}) {
        EXPECT_EQ(e.Representation(), empty);
    }
    EXPECT_EQ(empty->sizeMark, 3);
    // Each element type has its own shared empty representation.
    EXPECT_NE(static_cast<void*>(Array<float>().Representation()), static_cast<void*>(empty));
}

TEST(Array, AtChecksTheIndex) {
    Array<int> a(3);
    a.At(2) = 7;
    EXPECT_EQ(a[2], 7);
    for (int bad : {-1, 3}) {
        // At on a bad index ends the process, so each case runs in a child whose exit code and
        // output are checked.
        ChildResult r = RunChild([&] { a.At(bad); });
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Array index out of range\n", 0), 0u) << r.out;
    }
}

}  // namespace
