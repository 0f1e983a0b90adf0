// A binary search tree of unique items ordered by a virtual comparison, with
// its in-order iterator.
#pragma once

#include "qcommon/qc_assert.h"
#include "qcommon/qc_treewalk.h"

#include <cstddef>
#include <new>

template <class T>
class QC_ITreeNode
{
public:
    QC_ITreeNode(const T& aData)
        : myData(aData)
        , myLeftChild(NULL)
        , myRightChild(NULL)
    {
    }

    T myData;
    QC_ITreeNode* myLeftChild;
    QC_ITreeNode* myRightChild;
};

template <class T>
class QC_ITree
{
public:
    typedef QC_ITreeNode<T> Node;

    // Answers of Compare.
    enum
    {
        LESS = 0,
        GREATER = 1,
        EQUAL = 2
    };

    QC_ITree()
        : myRoot(NULL)
        , myCount(0)
    {
    }

    // Frees every node with its item (pointed-to items stay).
    virtual ~QC_ITree() { RemoveAll(); }

    QC_ITree(const QC_ITree&) = delete;
    QC_ITree& operator=(const QC_ITree&) = delete;

    // False when an equal item is present, or out of memory.
    virtual bool Add(const T& anItem)
    {
        return QC_TreeAdd(
            myRoot, myCount, [&](Node* aNode) { return Compare(anItem, aNode->myData); },
            [&] { return new (std::nothrow) Node(anItem); });
    }

    // LESS when aFirst sorts before aSecond, GREATER after, EQUAL otherwise.
    virtual unsigned char Compare(const T& aFirst, const T& aSecond)
    {
        if (aFirst < aSecond)
            return LESS;
        if (aSecond < aFirst)
            return GREATER;
        return EQUAL;
    }

    bool Find(const T& anInstance)
    {
        Node* current = myRoot;
        while (current)
        {
            unsigned char locOrder = Compare(anInstance, current->myData);
            if (locOrder == EQUAL)
            {
                QC_ASSERT(anInstance == current->myData);
                return true;
            }
            current = locOrder == LESS ? current->myLeftChild : current->myRightChild;
        }
        return false;
    }

    // Frees a subtree in post-order with its items. The caller resets the link
    // that led to aNode, and the count.
    void FreeNode(Node* aNode)
    {
        QC_TreeFree(aNode, [](Node*) {});
    }

    void RemoveAll()
    {
        FreeNode(myRoot);
        myRoot = NULL;
        myCount = 0;
    }

    Node* myRoot;
    int myCount;
};

// Walks a QC_ITree in ascending order.
template <class T>
class QC_ITreeInorderIterator : public QC_TreeInorderIterator<T, QC_ITreeNode<T>>
{
public:
    QC_ITreeInorderIterator(QC_ITree<T>* aTree)
        : QC_TreeInorderIterator<T, QC_ITreeNode<T>>(&aTree->myRoot)
    {
    }

    QC_ITreeInorderIterator(const QC_ITree<T>& aTree)
        : QC_TreeInorderIterator<T, QC_ITreeNode<T>>(&aTree.myRoot)
    {
    }

    T GetCurrent() override { return this->myStack.Top()->myData; }
};
