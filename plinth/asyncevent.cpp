// The registry of event sources and the polling of them all.
#include "plinth/asyncevent.h"

#include "std/stack.h"

namespace plinth {

namespace {

Global<Ref<lumen::stack::Stack<Ref<IAsyncEventSource>>>> _sources;
IAsyncEventSource* _current;  // the source being polled; also kept alive by _sources

}  // namespace

void AddAsyncEventSource(IAsyncEventSource* source) {
    DBG_FRAME("AddAsyncEventSource");
    if (!_sources) _sources = new lumen::stack::Stack<Ref<IAsyncEventSource>>;
    for (int i = 0; i < _sources->length; ++i) {
        if (_sources->data[i].get() == source) Error(String("Async event source is already active"));
    }
    _sources->Push(source);
}

void RemoveAsyncEventSource(IAsyncEventSource* source) {
    if (!_sources) return;
    lumen::stack::Stack<Ref<IAsyncEventSource>>* s = _sources;
    for (int i = 0; i < s->length; ++i) {
        if (s->data[i].get() != source) continue;
        for (int j = i + 1; j < s->length; ++j) s->data[j - 1] = s->data[j];
        s->Length(s->length - 1);
        if (_current == source) _current = nullptr;  // the loop polls the same index again
        return;
    }
}

int AsyncEventSourceCount() { return _sources ? _sources->length : 0; }

void UpdateAsyncEvents() {
    if (_current || !_sources) return;
    for (int i = 0; i < _sources->length;) {
        _current = _sources->data[i];
        _current->UpdateAsyncEvents();
        if (_current) ++i;
    }
    _current = nullptr;
}

}  // namespace plinth
