// An unbalanced binary search tree from keys (int or QC_String) to values,
// with its in-order iterator. An equal key, when allowed, goes to the right,
// so equal keys come out of a walk in insertion order.
#pragma once

#include "qcommon/qc_assert.h"
#include "qcommon/qc_treewalk.h"

#include <cstddef>
#include <new>
#include <type_traits>

template <class T, class K>
class QC_KeyTreeNode
{
public:
    QC_KeyTreeNode(const T& aValue, const K& aKey)
        : myValue(aValue)
        , myKey(aKey)
        , myLeftChild(NULL)
        , myRightChild(NULL)
    {
    }

    T myValue;
    K myKey;
    QC_KeyTreeNode* myLeftChild;
    QC_KeyTreeNode* myRightChild;
};

template <class T, class K>
class QC_KeyTree
{
public:
    typedef QC_KeyTreeNode<T, K> Node;

    QC_KeyTree(bool anAllowDuplicatesFlag = false)
        : myRoot(NULL)
        , myCount(0)
        , myAllowDuplicatesFlag(anAllowDuplicatesFlag)
    {
    }

    // Frees the nodes; pointer values stay (DeleteAll deletes them).
    ~QC_KeyTree() { RemoveAll(); }

    QC_KeyTree(const QC_KeyTree&) = delete;
    QC_KeyTree& operator=(const QC_KeyTree&) = delete;

    // False on an equal key unless duplicates are allowed, or out of memory.
    bool Add(const T& aValue, const K& aKey)
    {
        auto locOrder = [&](Node* aNode)
        {
            if (aKey < aNode->myKey)
                return 0;
            return aNode->myKey < aKey || myAllowDuplicatesFlag ? 1 : 2;
        };
        return QC_TreeAdd(myRoot, myCount, locOrder, [&] { return new (std::nothrow) Node(aValue, aKey); });
    }

    // The node nearest the root with an equal key; either output may be null.
    bool Find(const K& aKey, T* aValue = NULL, Node** aNode = NULL) const
    {
        Node* current = myRoot;
        while (current)
        {
            if (aKey < current->myKey)
                current = current->myLeftChild;
            else if (current->myKey < aKey)
                current = current->myRightChild;
            else
            {
                QC_ASSERT(aKey == current->myKey);
                if (aValue)
                    *aValue = current->myValue;
                if (aNode)
                    *aNode = current;
                return true;
            }
        }
        return false;
    }

    // Removes the node nearest the root with an equal key and hands out its value.
    bool Remove(const K& aKey, T* aValue = NULL)
    {
        Node** locLink = &myRoot;
        while (*locLink)
        {
            Node* locNode = *locLink;
            if (aKey < locNode->myKey)
                locLink = &locNode->myLeftChild;
            else if (locNode->myKey < aKey)
                locLink = &locNode->myRightChild;
            else
            {
                if (aValue)
                    *aValue = locNode->myValue;
                *locLink = BuildReplacement(locNode);
                delete locNode;
                --myCount;
                return true;
            }
        }
        return false;
    }

    // Frees a subtree in post-order, deleting pointer values with their nodes.
    // The caller resets the link that led to aNode.
    void FreeNode(Node* aNode)
    {
        QC_TreeFree(aNode,
                    [](Node* aFreed)
                    {
                        if constexpr (std::is_pointer_v<T>)
                            delete aFreed->myValue;
                    });
    }

    // Deletes every pointer value and frees every node.
    void DeleteAll()
    {
        FreeNode(myRoot);
        myRoot = NULL;
        myCount = 0;
    }

    // Frees every node and leaves the values alone.
    void RemoveAll()
    {
        QC_TreeFree(myRoot, [](Node*) {});
        myRoot = NULL;
        myCount = 0;
    }

    Node* myRoot;
    int myCount;
    bool myAllowDuplicatesFlag;

private:
    static Node* BuildReplacement(Node* aNode)
    {
        if (!aNode->myLeftChild)
            return aNode->myRightChild;
        if (!aNode->myRightChild)
            return aNode->myLeftChild;
        Node* locRight = aNode->myRightChild;
        if (!locRight->myLeftChild)
        {
            locRight->myLeftChild = aNode->myLeftChild;
            return locRight;
        }
        Node* locParent = locRight;
        Node* locLeftmost = locRight->myLeftChild;
        while (locLeftmost->myLeftChild)
        {
            locParent = locLeftmost;
            locLeftmost = locLeftmost->myLeftChild;
        }
        locParent->myLeftChild = locLeftmost->myRightChild;
        locLeftmost->myLeftChild = aNode->myLeftChild;
        locLeftmost->myRightChild = aNode->myRightChild;
        return locLeftmost;
    }
};

// Walks a key tree in ascending key order.
template <class T, class K>
class QC_KeyTreeInorderIterator : public QC_TreeInorderIterator<T, QC_KeyTreeNode<T, K>>
{
public:
    typedef QC_KeyTreeNode<T, K> Node;

    QC_KeyTreeInorderIterator(QC_KeyTree<T, K>* aTree)
        : QC_TreeInorderIterator<T, Node>(&aTree->myRoot)
    {
    }

    QC_KeyTreeInorderIterator(const QC_KeyTree<T, K>& aTree)
        : QC_TreeInorderIterator<T, Node>(&aTree.myRoot)
    {
    }

    T GetCurrent() override { return this->myStack.Top()->myValue; }
    K GetCurrentKey() { return this->myStack.Top()->myKey; }
};
