// Stack: a growable array of items (capacity grows to length x 2 + 10), with vacated slots reset to the
// element type's empty value; StringStack is the framework's string builder.
#pragma once

#include "runtime/vesper.h"

namespace lumen::stack {

template <class T>
class Stack : public Object {
public:
    Stack() = default;
    explicit Stack(const Array<T>& values) : data(values.Slice(0)), length(values.Length()) {}

    void mark() override {
        Object::mark();
        gc_mark_q(data);
    }

    void Push(const T& value) {
        if (length == data.Length()) data = data.Resize(length * 2 + 10);
        data[length++] = value;
    }
    void Push(const Array<T>& values, int offset, int count) {
        for (int i = 0; i < count; ++i) Push(values.At(offset + i));
    }
    void Push(const Array<T>& values, int offset) { Push(values, offset, values.Length() - offset); }

    Array<T> ToArray() const { return data.Slice(0, length); }

    int Length() const { return length; }
    void Length(int newLength) {
        if (newLength < length) {
            for (int i = newLength; i < length; ++i) data.At(i) = T();  // a negative length: the index error
        } else if (data.Length() < newLength) {
            data = data.Resize(length * 2 + 10 > newLength ? length * 2 + 10 : newLength);
        }
        length = newLength;
    }
    void Clear() {
        for (int i = 0; i < length; ++i) data[i] = T();
        length = 0;
    }
    // Within the capacity but past the length gives the empty value; beyond it, the index error.
    T Get(int index) const { return data.At(index); }

    Array<T> data;
    int length = 0;
};

class StringStack : public Stack<String> {
public:
    using Stack<String>::Stack;
    String Join(const String& separator) const { return separator.Join(ToArray()); }
};

}  // namespace lumen::stack
