// Map: an ordered map as a red-black tree of collected nodes; IntMap orders int keys. Every link store
// goes through Ref, the collector's write barrier.
#pragma once

#include "runtime/vesper.h"

namespace lumen::map {

// Node order comes from the subclass's Compare: a positive result sends a key right, a negative
// one left, and zero means the key is already there. IntMap supplies Compare for int keys.
template <class K, class V>
class Map : public Object {
public:
    static constexpr int kRed = -1, kBlack = 1;

    class Node : public Object {
    public:
        Node(K key, V value, int color, Node* parent) : key(key), value(value), color(color), parent(parent) {}
        // The value is marked only when V is a collected reference or array, and keys are never
        // marked. All three links are marked, so a reachable node keeps its parent and children
        // alive.
        void mark() override {
            Object::mark();
            if constexpr (gc_is_ref<V>::value || gc_is_array<V>::value) gc_mark_q(value);
            gc_mark_q(parent);
            gc_mark_q(left);
            gc_mark_q(right);
        }
        K key;
        V value;
        int color;
        Ref<Node> parent, left, right;
    };

    virtual int Compare(const K& lhs, const K& rhs) = 0;

    void mark() override {
        Object::mark();
        gc_mark_q(root);
    }

    // Inserts, or replaces the value of an equal key; true when a node was added.
    bool Set(const K& key, const V& value) {
        DBG_FRAME("Map.Set", this, key);
        Node* node = root;
        Node* parent = nullptr;
        int cmp = 0;
        while (node) {
            parent = node;
            cmp = Compare(key, node->key);
            if (cmp > 0) {
                node = node->right;
            } else if (cmp < 0) {
                node = node->left;
            } else {
                node->value = value;
                return false;
            }
        }
        node = new Node(key, value, kRed, parent);
        if (!parent) {
            root = node;  // red until the next insertion's repair
            return true;
        }
        // cmp holds the comparison with the last node visited. An equal key has already returned,
        // so this only picks the side.
        if (cmp <= 0) {
            parent->left = node;
        } else {
            parent->right = node;
        }
        // A red child under a red parent is the only rule a new red node can break. InsertFixup
        // restores it and leaves the root black.
        InsertFixup(node);
        return true;
    }
    bool Insert(const K& key, const V& value) { return Set(key, value); }
    bool Contains(const K& key) { return FindNode(key) != nullptr; }

    Node* FindNode(const K& key) {
        DBG_FRAME("Map.FindNode", this, key);
        for (Node* node = root; node;) {
            int cmp = Compare(key, node->key);
            if (cmp == 0) return node;
            node = cmp > 0 ? node->right.get() : node->left.get();
        }
        return nullptr;
    }

    Ref<Node> root;

private:
    static bool IsRed(Node* n) { return n && n->color == kRed; }

    void InsertFixup(Node* node) {
        // Stops at a black parent, or at a parent that is the root. A red root with a red child is
        // mended by the final blackening below.
        while (IsRed(node->parent) && node->parent->parent) {
            Node* parent = node->parent;
            Node* grand = parent->parent;
            bool parentIsLeft = parent == grand->left.get();
            Node* uncle = parentIsLeft ? grand->right.get() : grand->left.get();
            // With a red uncle the colours flip instead of rotating. The now-red grandparent may
            // clash with its own parent, so the loop climbs two levels.
            if (IsRed(uncle)) {
                parent->color = kBlack;
                uncle->color = kBlack;
                grand->color = kRed;
                node = grand;
                continue;
            }
            // An inner child is first rotated outward, so that the single rotation at the
            // grandparent lifts the middle key. After that rotation, node is the old parent and
            // parent is the old node.
            if (node == (parentIsLeft ? parent->right.get() : parent->left.get())) {  // the inner child
                node = parent;
                Rotate(node, parentIsLeft);
                parent = node->parent;
            }
            parent->color = kBlack;
            grand->color = kRed;
            Rotate(grand, !parentIsLeft);
        }
        // This also settles the root that the first insertion left red. Inserting 1 then 2 gives a
        // red root with a red right child; the loop stops for want of a grandparent, and this line
        // blackens 1.
        root->color = kBlack;
    }

    // Turns `node`'s right child (toLeft) or left child into its parent.
    void Rotate(Node* node, bool toLeft) {
        // For a left rotation of A with right child B: B's left subtree becomes A's right, B takes
        // A's place under A's parent (or as root), and A becomes B's left child. In-order key
        // order is unchanged.
        Node* child = toLeft ? node->right.get() : node->left.get();
        Node* inner = toLeft ? child->left.get() : child->right.get();
        if (toLeft) {
            node->right = inner;
        } else {
            node->left = inner;
        }
        if (inner) inner->parent = node;
        child->parent = node->parent;
        if (!node->parent) {
            root = child;
        } else if (node == node->parent->left.get()) {
            node->parent->left = child;
        } else {
            node->parent->right = child;
        }
        if (toLeft) {
            child->left = node;
        } else {
            child->right = node;
        }
        node->parent = child;
    }
};

template <class V>
class IntMap : public Map<int, V> {
public:
    // 32-bit subtraction, wrapping like the ints it compares.
    int Compare(const int& lhs, const int& rhs) override {
        return static_cast<int>(static_cast<unsigned>(lhs) - static_cast<unsigned>(rhs));
    }
};

}  // namespace lumen::map
