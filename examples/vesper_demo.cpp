// A tour of the runtime: strings, collected objects and arrays, a collection, and (with --fail) a
// runtime error report with its stack trace.
#include <clocale>
#include <cstring>

#include "runtime/vesper.h"

namespace {

class Crate : public Object {
public:
    int value = 0;
    Ref<Crate> next;
    void mark() override {
        Object::mark();
        gc_mark_q(next);
    }
};

Global<Ref<Crate>> chain;

int Open(Array<int> loot, int index) {
    DBG_FRAME("Open", loot, index);
    return loot.At(index);
}

int Plunder(int count) {
    DBG_FRAME("Plunder", count);
    Array<int> loot{10, 20, 30};
    return Open(loot, count);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    dbg_install_signal_handlers();
    gc_init1();
    gc_init2();
    DBG_FRAME("Main");

    String words = String("crate,crawl,,dungeon");
    Print(String("split: [") + String("|").Join(words.Split(String(","))) + String("]"));
    Print(String("upper: ") + String(u"caf\u00e9").ToUpper());
    Print(String("float: ") + String(0.1f) + String(", int: ") + String(-12));

    for (int i = 0; i < 100000; ++i) {
        auto* c = new Crate;
        c->value = i;
        if (i % 1000 == 0) {  // keep every thousandth crate on the chain
            c->next = chain;
            chain = c;
        }
    }
    gc_collect_all();
    int kept = 0;
    for (Crate* c = chain; c; c = c->next) ++kept;
    Print(String("crates kept after a collection: ") + String(kept) + String(", live bytes: ") +
          String(static_cast<int>(gc_alloced_bytes)));

    if (argc > 1 && std::strcmp(argv[1], "--fail") == 0) Plunder(3);
    return 0;
}
