// The steps that take a key out of a B-tree of minimum degree t, one page of the descent at a time,
// and the choice between them. The descent never enters a child holding t-1 keys: it first gives
// the child a key from a sibling or merges it with one, so the key always leaves a leaf that can
// spare it.
#pragma once

namespace btree {

enum class RemovalStep {
  kNone,  // nothing to remove here (key absent from a leaf), or pages too small for any step
  kFromLeaf,
  // The key is a slot of a branch page, between the children `before` and `after`.
  kReplaceByPredecessor,  // before holds >= t keys
  kReplaceBySuccessor,    // after holds >= t keys, before t-1
  kMergeAroundKey,        // both hold t-1
  // The key is below child `next` of a branch page.
  kDescend,          // next holds more than t-1 keys
  kBorrowFromLeft,   // next holds t-1, its left sibling >= t
  kBorrowFromRight,  // next and its left sibling (if any) t-1 or no left, right sibling >= t
  kMergeWithLeft,    // next and its left sibling hold t-1
  kMergeWithRight,   // next and its right sibling hold t-1, no left sibling
};
constexpr int kRemovalStepCount = static_cast<int>(RemovalStep::kMergeWithRight) + 1;

// Key counts of the children around a key found in a branch page of minimum degree t.
RemovalStep stepForKeyInBranch(int t, int beforeCount, int afterCount);
// Key counts of the child on the key's path and of its siblings (-1 where there is none).
RemovalStep stepForKeyBelow(int t, int nextCount, int leftCount, int rightCount);

}  // namespace btree
