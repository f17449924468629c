/*
 * Exercises the growing arrays that hold values, those that hold pointers, and the sorted pointer
 * array. The small element types make hidden effects visible: one counts its live instances, one
 * inverts its ordering, and one fails to construct on demand. The counter and the failure switch
 * are static and so outlive a test, which is why the tests that use them set them explicitly. The
 * checks follow capacity, count and ownership through adding, indexing, resizing, flushing and
 * sorting.
 */
#include "core/arrays.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/cstring.h"

namespace {

// Counts live instances, to see what the owning arrays delete.
struct Tracked {
  static int alive;
  int id;
  explicit Tracked(int i) : id(i) { ++alive; }
  ~Tracked() { --alive; }
  // Find relies on this: a probe with the same id matches although it is another object.
  bool operator==(const Tracked& o) const { return id == o.id; }
  bool operator<(const Tracked& o) const { return id < o.id; }
};
int Tracked::alive = 0;

// Orders by descending first field, as a haplotype-frequency record does.
struct Freq {
  double f;
  int tag;
  // The tag takes no part, so records of equal frequency are ties and their order shows how the
  // array places them.
  bool operator<(const Freq& o) const { return f > o.f; }
};

TEST(ValueArray, GrowthByStep) {
  MY_TArrayAsVector<int> a;  // (10, 10)
  EXPECT_EQ(a.capacity(), 11);
  for (int i = 0; i < 11; ++i) a.Add(i);
  EXPECT_EQ(a.capacity(), 11);
  // Add returns the new count. The twelfth element does not fit in 11 slots, so the capacity grows
  // by the step of 10 to 21.
  EXPECT_EQ(a.Add(11), 12);
  EXPECT_EQ(a.capacity(), 21);
  EXPECT_EQ(a.initialCapacity(), 11);
  EXPECT_EQ(a[11], 11);

  MY_TArrayAsVector<int> zero_step(0, 0);
  for (int i = 0; i < 5; ++i) zero_step.Add(i);
  EXPECT_EQ(zero_step.count(), 5) << "a zero step still grows";
  EXPECT_EQ(zero_step[4], 4);
}

TEST(ValueArray, ResizeReallocateAssign) {
  MY_TArrayAsVector<double> a(3, 2);
  a.Add(1.0);
  a.Add(2.0);
  a.Add(3.0);
  // Resize takes the exact capacity asked for and keeps the elements that fit, whereas Reallocate
  // below drops them all.
  EXPECT_EQ(a.Resize(10), 10);
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a[2], 3.0);
  EXPECT_EQ(a.Resize(2), 2);
  EXPECT_EQ(a.count(), 2) << "shrinking never leaves elements counted past the capacity";

  MY_TArrayAsVector<double> b;
  b = a;
  EXPECT_EQ(b.count(), 2);
  EXPECT_EQ(b.capacity(), 2);
  EXPECT_EQ(b.initialCapacity(), 11) << "the initial capacity stays";
  const auto& same = b;  // self-assignment through an alias
  // An assignment that freed its buffer before copying would lose the 2.0 here.
  b = same;
  EXPECT_EQ(b[1], 2.0);

  a.Reallocate(5);
  EXPECT_EQ(a.capacity(), 5);
  EXPECT_EQ(a.count(), 0);

  MY_TArrayAsVector<my_string> s(1, 1);
  s.Add(my_string("x"));
  s.Add(my_string("y"));
  s.Add(my_string("z"));
  EXPECT_EQ(s[2], "z");

  MY_TArrayAsVector<bool> flags(2, 10);
  flags[1] = true;
  EXPECT_TRUE(flags[1]);
  EXPECT_FALSE(flags[0]);
}

TEST(ValueArray, Sorting) {
  // The inputs cover duplicates, a single element and a pair. The last has 12 values, one more
  // than the initial capacity of 11, so a grown array is sorted too.
  const std::vector<std::vector<double>> inputs = {
      {3.0, 1.0, 2.0, 1.0}, {5.0}, {2.0, 1.0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, 4}};
  for (const auto& in : inputs) {
    MY_TArrayAsVector<double> a;
    for (double v : in) a.Add(v);
    a.quickSortArray();
    std::vector<double> expect = in;
    std::sort(expect.begin(), expect.end());
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(a[static_cast<long>(i)], expect[i]);
  }
  // heapsort works on a[1..n] and never touches a[0].
  double raw[] = {99.0, 3.0, 1.0, 2.0};
  MY_TArrayAsVector<double>::heapsort(3, raw);
  EXPECT_EQ(raw[0], 99.0);
  EXPECT_EQ(raw[1], 1.0);
  EXPECT_EQ(raw[3], 3.0);
}

// An element whose construction fails on demand, standing in for an exhausted heap.
struct Fragile {
  static bool fail;
  Fragile() {
    if (fail) throw std::bad_alloc();
  }
};
bool Fragile::fail = false;

TEST(ValueArray, AllocationFailureRaisesOutOfMemory) {
  MY_TArrayAsVector<Fragile> a(1, 1);
  MY_TArrayAsVector<Fragile> b(0, 1);
  // Built before the switch is set, because its own constructor would throw as well.
  Fragile x;
  Fragile::fail = true;
  EXPECT_THROW(a.Reallocate(4), ExceptionType);
  // The first Add fits in the slot already there and constructs no new buffer; the second has to
  // grow and so meets the failure.
  b.Add(x);
  EXPECT_THROW(b.Add(x), ExceptionType) << "no element is dropped silently";
  EXPECT_EQ(b.Resize(10), 0) << "Resize answers 0 and keeps the array";
  EXPECT_EQ(b.count(), 1);
  Fragile::fail = false;
}

TEST(PointerArray, IndexingAndSpare) {
  MY_TIArrayAsVector<Tracked> a(10, 10);
  a.Add(new Tracked(1));
  a.Add(new Tracked(2));
  EXPECT_EQ(a[a.capacity() + 5], nullptr);
  EXPECT_EQ(a.count(), 2);
  Tracked outside(99);
  a[a.capacity() + 5] = &outside;  // lands in the spare slot
  Tracked* stray = a[a.capacity() + 1];
  EXPECT_EQ(stray, nullptr) << "the spare slot is reset on every out-of-range access";

  // The index is 2 + 2 = 4, so the count becomes 5 although nothing was added. The expression
  // stands here for that side effect alone.
  a[a.count() + 2];
  EXPECT_EQ(a.count(), 5) << "indexing inside the capacity extends the count";
  EXPECT_EQ(a[-1], nullptr);
}

TEST(PointerArray, OwnershipFlushAndFind) {
  Tracked::alive = 0;
  {
    MY_TIArrayAsVector<Tracked> owning;
    owning.Add(new Tracked(1));
    owning.Add(new Tracked(2));
    Tracked probe(2);
    EXPECT_EQ(owning.Find(&probe), 1);
    Tracked absent(7);
    // INT_MAX, not -1, is the answer for an element that is absent.
    EXPECT_EQ(owning.Find(&absent), INT_MAX);
    owning.Flush();
    EXPECT_EQ(owning.count(), 0);
    EXPECT_EQ(Tracked::alive, 2) << "the two probes only";
    owning.Add(new Tracked(3));
  }
  EXPECT_EQ(Tracked::alive, 0) << "destruction deletes owned elements";

  Tracked kept(5);
  {
    MY_TIArrayAsVector<Tracked> view;
    view.ownsElements = false;
    view.Add(&kept);
    view.Flush();
    EXPECT_EQ(view.count(), 0);
    // Added again so that the destructor, and not only Flush, meets an element it must leave
    // alone.
    view.Add(&kept);
  }
  EXPECT_EQ(Tracked::alive, 1) << "a non-owning array deletes nothing";

  MY_TIArrayAsVector<Tracked> r;
  r.Reallocate(5);
  // One more than asked for, unlike the value array, whose Reallocate(5) gives exactly 5.
  EXPECT_EQ(r.capacity(), 6);
  EXPECT_EQ(r.count(), 0);
}

TEST(PointerArray, HeapsortByElementOrder) {
  MY_TIArrayAsVector<Tracked> a;
  for (int id : {4, 9, 1, 7, 3}) a.Add(new Tracked(id));
  // callers move the smallest to slot 0 first, then sort the rest
  std::swap(a[0], a[2]);
  // With five elements the count passed is 4: slots 1 to 4 are sorted and slot 0 keeps the
  // smallest.
  MY_TIArrayAsVector<Tracked>::heapsort(static_cast<int>(a.count() - 1), a.data());
  std::vector<int> ids;
  for (long i = 0; i < a.count(); ++i) ids.push_back(a[i]->id);
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 4, 7, 9}));
}

TEST(SortedArray, DescendingFrequencyKeepsInsertionOrder) {
  MY_TISArrayAsVector<Freq> a(10, 10);
  // Add returns the position taken. The first 0.5 goes in front of 0.2, the second goes behind its
  // equal at 1, and 0.1 ends up last at 3.
  EXPECT_EQ(a.Add(new Freq{0.2, 0}), 0);
  EXPECT_EQ(a.Add(new Freq{0.5, 1}), 0);
  EXPECT_EQ(a.Add(new Freq{0.5, 2}), 1);
  EXPECT_EQ(a.Add(new Freq{0.1, 3}), 3);
  EXPECT_EQ(a[0]->tag, 1);
  EXPECT_EQ(a[1]->tag, 2);
  EXPECT_EQ(a[2]->f, 0.2);
  EXPECT_EQ(a[3]->f, 0.1);
  a.Flush();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.capacity(), 11);
}

}  // namespace
