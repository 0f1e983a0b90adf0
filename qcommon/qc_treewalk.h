// What the two binary search trees (qc_itree.h, qc_keytree.h) share: adding a
// node at the end of its search path, freeing a subtree, the in-order walk.
#pragma once

#include "qcommon/qc_iterator.h"
#include "qcommon/qc_stacklist.h"

// Walks down from aRoot by anOrder(node): 0 goes left, 1 right, 2 refuses (an
// equal key); the node aMake() gives hangs where the walk ends. False when
// refused or when aMake gives null (out of memory).
template <class Node, class Order, class Make>
bool QC_TreeAdd(Node*& aRoot, int& aCount, Order anOrder, Make aMake)
{
    Node** locLink = &aRoot;
    while (*locLink)
    {
        const int locOrder = anOrder(*locLink);
        if (locOrder == 2)
            return false;
        locLink = locOrder == 0 ? &(*locLink)->myLeftChild : &(*locLink)->myRightChild;
    }
    *locLink = aMake();
    if (!*locLink)
        return false;
    ++aCount;
    return true;
}

// Frees a subtree in post-order, calling anEach(node) before each node goes.
// The caller resets the link that led to aNode.
template <class Node, class Each>
void QC_TreeFree(Node* aNode, Each anEach)
{
    if (!aNode)
        return;
    QC_TreeFree(aNode->myLeftChild, anEach);
    QC_TreeFree(aNode->myRightChild, anEach);
    anEach(aNode);
    delete aNode;
}

// Walks a tree in ascending order; the subclass says what a node yields. The
// tree must not change during the walk.
template <class T, class Node>
class QC_TreeInorderIterator : public QC_Iterator<T>
{
public:
    explicit QC_TreeInorderIterator(Node* const* aRoot)
        : myRoot(const_cast<Node**>(aRoot))
    {
    }

    bool First() override
    {
        myStack.Clear();
        PushLeftPath(*myRoot);
        return !myStack.IsEmpty();
    }

    bool IsDone() override { return myStack.IsEmpty(); }

    bool Next() override
    {
        if (!myStack.IsEmpty())
            PushLeftPath(myStack.Pop()->myRightChild);
        return !myStack.IsEmpty();
    }

    Node** myRoot;
    QC_StackList<Node*> myStack;

private:
    void PushLeftPath(Node* aNode)
    {
        for (; aNode; aNode = aNode->myLeftChild)
            myStack.Push(aNode);
    }
};
