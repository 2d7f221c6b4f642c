/*
 * Sorts index arrays in place by a caller's comparison through a heap sort; SortUnique then drops
 * repeats.
 */
#include "sort/index_sort.h"

// Keeps the subtree at root a max-heap under order, swapping the root with its larger child until
// neither child is greater.
static void SiftDown(size_t* items, size_t root, size_t count, IndexOrder order,
                     const void* context) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && order(context, items[child], items[child + 1]) < 0) ++child;
    if (order(context, items[root], items[child]) >= 0) return;
    size_t held = items[root];
    items[root] = items[child];
    items[child] = held;
    root = child;
  }
}

void SortIndex(size_t* items, size_t count, IndexOrder order, const void* context) {
  // The unsigned counter visits count/2 - 1 down to 0 without wrapping: for count 7, roots 2, 1,
  // 0.
  for (size_t root = count / 2; root-- > 0;) SiftDown(items, root, count, order, context);
  for (size_t end = count; end > 1; --end) {
    size_t held = items[0];
    items[0] = items[end - 1];
    items[end - 1] = held;
    SiftDown(items, 0, end - 1, order, context);
  }
}

size_t SortUnique(size_t* items, size_t count, IndexOrder order, const void* context) {
  SortIndex(items, count, order, context);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (kept == 0 || order(context, items[kept - 1], items[i]) != 0) items[kept++] = items[i];
  }
  return kept;
}
