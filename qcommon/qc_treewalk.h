// What the two binary search trees (qc_itree.h, qc_keytree.h) share: adding a
// node at the end of its search path, freeing a subtree, the in-order walk.
#pragma once

#include <vector>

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
class QC_TreeInorderIterator
{
public:
    explicit QC_TreeInorderIterator(Node* const* aRoot)
        : myRoot(const_cast<Node**>(aRoot))
    {
    }

    // True when there is a first item.
    bool First()
    {
        myStack.clear();
        PushLeftPath(*myRoot);
        return !myStack.empty();
    }

    // True when there is no current item.
    bool IsDone() { return myStack.empty(); }

    bool Next()
    {
        if (!myStack.empty())
        {
            Node* locDone = myStack.back();
            myStack.pop_back();
            PushLeftPath(locDone->myRightChild);
        }
        return !myStack.empty();
    }

    Node** myRoot;
    std::vector<Node*> myStack;   // the path still to visit, the current node last

private:
    void PushLeftPath(Node* aNode)
    {
        for (; aNode; aNode = aNode->myLeftChild)
            myStack.push_back(aNode);
    }
};
