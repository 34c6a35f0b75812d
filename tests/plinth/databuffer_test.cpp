// Data buffers: byte access, clipping at every edge, overlapping copies both ways, and both encodings
// with the fallback for bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/headless.h"
#include "plinth/databuffer.h"
#include "plinth/thread.h"
#include "tests/support/child.h"

namespace {

using plinth::DataBuffer;

// Sizes the buffer to the list and pokes each value in order.
DataBuffer* Buffer(std::initializer_list<int> bytes) {
    auto* b = new DataBuffer(static_cast<int>(bytes.size()));
    int i = 0;
    for (int v : bytes) b->PokeByte(i++, v);
    return b;
}

// PeekByte returns signed bytes, so masking with 0xFF gives values 0 to 255.
std::vector<int> Bytes(DataBuffer* b) {
    std::vector<int> out;
    for (int i = 0; i < b->Length(); ++i) out.push_back(b->PeekByte(i) & 0xFF);
    return out;
}

std::vector<int> Units(const String& s) {
    std::vector<int> out;
    for (int i = 0; i < s.Length(); ++i) out.push_back(s[i]);
    return out;
}

TEST(DataBuffer, BytesAreSignedWhenPeekedAndTruncatedWhenPoked) {
    DataBuffer* b = Buffer({0, 0});
    // Only the low 8 bits of 0x1FF are kept, 0xFF, which peeks back as -1.
    b->PokeByte(0, 0x1FF);
    b->PokeByte(1, 0x7F);
    EXPECT_EQ(b->PeekByte(0), -1);
    EXPECT_EQ(b->PeekByte(1), 127);
    Array<int> got = b->PeekBytes(0, 2);
    EXPECT_EQ(got[0], -1);
    EXPECT_EQ(b->Length(), 2);
    b->Discard();
    EXPECT_EQ(b->Length(), 0);
    // Discard leaves the buffer empty, so _New may allocate again; once it holds data, _New
    // refuses.
    EXPECT_TRUE(b->_New(4));
    EXPECT_FALSE(b->_New(8)) << "a buffer with data refuses";
    EXPECT_EQ((new DataBuffer)->Length(), 0);
}

TEST(DataBuffer, BulkOperationsClipAtEveryEdge) {
    auto* b = new DataBuffer(100);
    for (int i = 0; i < 100; ++i) b->PokeByte(i, i);
    EXPECT_EQ(b->PeekBytes(98, 10).Length(), 2);
    EXPECT_EQ(b->PeekBytes(100, 5).Length(), 0);
    EXPECT_EQ(b->PeekBytes(-3, 5).Length(), 0) << "before the first byte: nothing";
    Array<int> into(4);
    // Writing starts at index 2 and is clipped to the two elements left: into[2] and into[3] get
    // 10 and 11, into[1] stays 0.
    b->PeekBytes(10, into, 2, 10);  // the array has room for two
    EXPECT_EQ(into[1], 0);
    EXPECT_EQ(into[2], 10);
    EXPECT_EQ(into[3], 11);
    // Only 1, 2 and 3 fit at 97 to 99.
    b->PokeBytes(97, Array<int>{1, 2, 3, 4, 5}, 0, 5);
    EXPECT_EQ(b->PeekByte(99), 3);
    // Starting at element 1 leaves two elements, 8 and 9, whatever the count.
    b->PokeBytes(0, Array<int>{7, 8, 9}, 1, 10);
    EXPECT_EQ(b->PeekByte(0), 8);
    EXPECT_EQ(b->PeekByte(1), 9);
    EXPECT_EQ(b->PeekByte(2), 2) << "untouched";
    // PokeString returns the encoded length, 10, though only five bytes fit at 95; the peek then
    // reads to the end of the buffer.
    EXPECT_EQ(b->PokeString(95, String("0123456789"), String("ascii")), 10);
    EXPECT_EQ(b->PeekString(95, String("ascii")).ToUtf8(), "01234");
}

// Counts and addresses so large that address + count does not fit in an int still clip to the buffer.
TEST(DataBuffer, HugeCountsClipWithoutWrappingAround) {
    struct Case {
        const char* what;
        int address, count;
        int expected;  // bytes that land, from `address`
    };
    const Case cases[] = {
        {"poke near the end", 90, INT_MAX, 10},
        {"poke past the end", 150, INT_MAX, 0},
        {"poke before the start", INT_MIN, INT_MAX, 0},
        {"poke of a negative count", 10, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        auto* b = new DataBuffer(100);
        for (int i = 0; i < 100; ++i) b->PokeByte(i, 0);
        Array<int> ones(200);
        for (int& v : ones) v = 1;
        b->PokeBytes(c.address, ones, 0, c.count);
        int landed = 0;
        // Every landed byte is 1, so the sum counts the bytes written.
        for (int v : Bytes(b)) landed += v;
        EXPECT_EQ(landed, c.expected) << c.what;
    }

    auto* b = new DataBuffer(100);
    for (int i = 0; i < 100; ++i) b->PokeByte(i, 'a' + i % 26);
    // The count is clipped to the 90 bytes from 10 to the end.
    EXPECT_EQ(b->PeekString(10, INT_MAX - 5, String("ascii")).Length(), 90);
    EXPECT_EQ(b->PeekBytes(98, INT_MAX).Length(), 2);
    EXPECT_EQ(b->PeekBytes(INT_MAX, INT_MAX).Length(), 0);
    Array<int> into(4);
    // Index 3 leaves room for one element, the byte 'a' at address 0.
    b->PeekBytes(0, into, 3, INT_MAX);  // room for one element
    EXPECT_EQ(into[3], 'a');
    EXPECT_EQ(into[2], 0);

    DataBuffer* small = Buffer({0, 0, 0});
    // CopyBytes takes the source address, the target buffer, the target address and a count; from
    // target index 1 only two bytes fit.
    b->CopyBytes(0, small, 1, INT_MAX);
    EXPECT_EQ(Bytes(small), (std::vector<int>{0, 'a', 'b'}));
    // Bytes 95 to 97 hold 95 % 26 = 17 onward: 'r', 's', 't'.
    b->CopyBytes(95, small, 0, INT_MAX - 50);
    EXPECT_EQ(Bytes(small), (std::vector<int>{'r', 's', 't'}));
    // Only one byte fits at 99, small's 's'; byte 98 keeps 98 % 26 = 20, 'u'.
    small->CopyBytes(1, b, 99, INT_MAX);
    EXPECT_EQ(b->PeekByte(99), 's');
    EXPECT_EQ(b->PeekByte(98), 'u') << "untouched";
}

TEST(DataBuffer, OverlappingCopiesInOneBufferWorkBothWays) {
    DataBuffer* up = Buffer({1, 2, 3, 4, 5});
    // Copying forward within one buffer moves 1, 2, 3, 4 intact rather than repeating the first
    // byte.
    up->CopyBytes(0, up, 1, 4);
    EXPECT_EQ(Bytes(up), (std::vector<int>{1, 1, 2, 3, 4}));
    DataBuffer* down = Buffer({1, 2, 3, 4, 5});
    down->CopyBytes(1, down, 0, 4);
    EXPECT_EQ(Bytes(down), (std::vector<int>{2, 3, 4, 5, 5}));
    DataBuffer* small = Buffer({0, 0});
    // Target index 1 of a two-byte buffer leaves room for one byte, up's 2.
    up->CopyBytes(2, small, 1, 10);
    EXPECT_EQ(Bytes(small), (std::vector<int>{0, 2}));
}

TEST(DataBuffer, TextEncodesAndDecodes) {
    struct Case {
        std::u16string text;
        const char* encoding;
        std::vector<int> bytes;
    };
    const std::vector<Case> cases = {
        {u"\u00e9", "utf8", {0xC3, 0xA9}},
        {u"\u20ac", "utf8", {0xE2, 0x82, 0xAC}},
        {u"A\u00e9", "ascii", {0x41, 0xE9}},
        {u"\xD83D\xDE00", "utf8", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},  // each surrogate on its own
    };
    for (const Case& c : cases) {
        auto* b = new DataBuffer(static_cast<int>(c.bytes.size()));
        String text(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(b->PokeString(0, text, String(c.encoding)), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Bytes(b), c.bytes);
        EXPECT_EQ(b->PeekString(0, String(c.encoding)), text);
    }
}

TEST(DataBuffer, BytesThatAreNotUtf8ComeBackOnePerCharacter) {
    struct Case {
        std::vector<int> bytes;
        std::vector<int> units;
    };
    // A byte that does not begin or continue a valid UTF-8 sequence comes back as 0xFF00 plus that
    // byte; the two bytes C0 80 decode to 0.
    for (const Case& c : {Case{{0xC3, 0x41}, {0xFFC3, 0x41}}, Case{{0xE9}, {0xFFE9}}, Case{{0x80}, {0xFF80}},
                          Case{{0xF0, 0x9F, 0x98, 0x80}, {0xFFF0, 0xFF9F, 0xFF98, 0xFF80}},
                          Case{{0x41, 0xE2, 0x82}, {0x41, 0xFFE2, 0xFF82}}, Case{{0xC0, 0x80}, {0}}}) {
        auto* b = new DataBuffer(static_cast<int>(c.bytes.size()));
        for (size_t i = 0; i < c.bytes.size(); ++i) b->PokeByte(static_cast<int>(i), c.bytes[i]);
        EXPECT_EQ(Units(b->PeekString(0, String("utf8"))), c.units);
    }
    DataBuffer* e9 = Buffer({0xE9});
    // Under ascii the same byte comes back as 0xE9, without the 0xFF00 part.
    EXPECT_EQ(Units(e9->PeekString(0, 1, String("ascii"))), std::vector<int>{0xE9});
}

TEST(DataBuffer, AnUnknownEncodingIsARuntimeError) {
    // Runs in a child process since the runtime error ends the process with 255; the encoding name
    // is matched exactly, so "UTF-8" is refused.
    ChildResult r = RunChild([] { (new DataBuffer(4))->PokeString(0, String("x"), String("UTF-8")); });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out.rfind("Vesper Runtime Error : Invalid string encoding:UTF-8\n", 0), 0u) << r.out;
    // A negative size fails allocation with its own message.
    ChildResult big = RunChild([] { new DataBuffer(-1); });
    EXPECT_EQ(big.out.rfind("Vesper Runtime Error : Allocate DataBuffer failed\n", 0), 0u) << big.out;
}

TEST(DataBuffer, LoadsAWholeFileThroughTheHost) {
    NxHeadlessGame host;
    std::string path = testing::TempDir() + "buffer.bin";
    std::ofstream(path, std::ios::binary) << std::string(5000, 'x') << "end";
    auto* b = new DataBuffer;
    ASSERT_TRUE(b->_Load(String(path.c_str())));
    EXPECT_EQ(b->Length(), 5003);
    EXPECT_EQ(b->PeekString(5000, String("utf8")).ToUtf8(), "end");
    // _Load refuses a buffer that already holds data, as _New does.
    EXPECT_FALSE(b->_Load(String(path.c_str()))) << "already full";
    EXPECT_FALSE((new DataBuffer)->_Load(String("/nonexistent/file")));
}

// A thread that loads its buffer asynchronously and is passed as the load's owner.
class Loader : public plinth::Thread {
public:
    Loader(DataBuffer* buffer, const String& path) : buffer(buffer), path(path) {}
    // Marks the buffer along with the thread's own references so the collector keeps it while the
    // load runs.
    void mark() override {
        Thread::mark();
        gc_mark_q(buffer);
    }
    void Run__UNSAFE__() override { buffer->_LoadAsync(path, this); }
    Ref<DataBuffer> buffer;
    String path;
};

TEST(DataBuffer, LoadsOnAWorkerAndHandsItselfBackAsTheResult) {
    NxHeadlessGame host;
    std::string path = testing::TempDir() + "async.bin";
    std::ofstream(path, std::ios::binary) << "loaded elsewhere";
    // A Global keeps the loader reachable for the collector while the worker runs.
    static Global<Ref<Loader>> loader;
    loader = new Loader(new DataBuffer, String(path.c_str()));
    loader->Start();
    // Waits at most about a second, 500 sleeps of 2 ms, for the worker to finish.
    for (int i = 0; i < 500 && loader->IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(loader->IsRunning());
    // When the load finishes, the thread's result is the buffer itself.
    EXPECT_EQ(loader->Result(), loader->buffer.get());
    EXPECT_EQ(loader->buffer->PeekString(0, String("ascii")).ToUtf8(), "loaded elsewhere");
}

}  // namespace
