#include "core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

struct Record : PooledRecord<Record> {
  double values[5] = {};
};

struct Larger : Record {
  double more[3] = {};
};

TEST(BlockPool, RecordsAreDistinctAlignedAndReused) {
  std::vector<std::unique_ptr<Record>> live;
  std::set<Record*> seen;
  // More than the first slab holds, so that the pool grows.
  for (int i = 0; i < 200; ++i) {
    live.push_back(std::make_unique<Record>());
    live.back()->values[0] = i;
    EXPECT_TRUE(seen.insert(live.back().get()).second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(live.back().get()) % alignof(std::max_align_t), 0u);
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(live[static_cast<std::size_t>(i)]->values[0], i);
  // A record given back is the next one handed out.
  Record* last = live.back().get();
  live.pop_back();
  live.push_back(std::make_unique<Record>());
  EXPECT_EQ(live.back().get(), last);
}

TEST(BlockPool, ADerivedClassOfAnotherSizeUsesTheGeneralAllocator) {
  // Deleted through its own type: the size tells the pool it is not its own.
  auto p = std::make_unique<Larger>();
  p->more[2] = 1.5;
  EXPECT_EQ(p->more[2], 1.5);
}

TEST(SmallBlockAllocator, VectorsKeepTheirValuesAcrossSizeClasses) {
  // 1, 2, 4, 8 doubles in the pools, then the general allocator.
  std::vector<double, SmallBlockAllocator<double>> v;
  for (int i = 0; i < 100; ++i) {
    v.push_back(i * 0.5);
    for (int k = 0; k <= i; ++k) ASSERT_EQ(v[static_cast<std::size_t>(k)], k * 0.5);
  }
  std::vector<double, SmallBlockAllocator<double>> copy = v;
  v.assign(3, 0.0);
  EXPECT_EQ(copy.size(), 100u);
  EXPECT_EQ(copy[99], 49.5);
  EXPECT_EQ(v, (std::vector<double, SmallBlockAllocator<double>>{0.0, 0.0, 0.0}));
}

}  // namespace
