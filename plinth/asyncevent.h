// Event sources: objects whose finished background work is handed back on the main thread when the
// game calls UpdateAsyncEvents (once per update). A source stays registered until it removes itself
// (a closed socket with nothing left to complete does).
#pragma once

#include "runtime/vesper.h"

namespace plinth {

class IAsyncEventSource : public gc_interface {
public:
    virtual void UpdateAsyncEvents() = 0;
};

void AddAsyncEventSource(IAsyncEventSource* source);
void RemoveAsyncEventSource(IAsyncEventSource* source);
int AsyncEventSourceCount();
// Polls every source in turn; a call made from inside a completion returns at once.
void UpdateAsyncEvents();

}  // namespace plinth
