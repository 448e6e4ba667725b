#pragma once
// Hashing of packed integer keys for the recognition library's open-addressing maps.
//
// Threads: pure; any thread.

#include <cstddef>
#include <cstdint>

namespace ruvelo::recognition_detail {

// The maps keep a power-of-two bucket count and use the low bits of the hash, while the keys
// (first id << 32 | second id, parent x classes + class) carry their information in both halves:
// mix all 64 bits down (the finaliser of SplitMix64).
struct IntHash {
  size_t operator()(int64_t key) const noexcept {
    auto x = static_cast<uint64_t>(key);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<size_t>(x);
  }
};

}  // namespace ruvelo::recognition_detail
