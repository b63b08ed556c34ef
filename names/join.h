// Every prefix + suffix whose text hashes to one of a set of hashes, found
// without hashing every pair.
//
// The hash state after a text A + B is state(A) * 33^|B| + H0(B) (mod
// 2^32), H0(B) being B's hash begun from 0, and 33 is odd, so each step
// can be undone. For P prefixes, S suffixes of D distinct lengths and T
// target hashes there are three ways:
//   Direct:    hash every pair, look each up among the targets: P x S.
//   ByPrefix:  for each prefix, length and target, the one H0 a suffix of
//              that length would need, looked up among the suffixes of
//              that length: P x D x T.
//   BySuffix:  for each suffix and target, the one state a prefix would
//              need (the suffix's steps undone from the target), looked
//              up among the prefixes: S x T.
// cheapestPlan picks the smallest, counting also the sorting of the side
// searched. With few targets the cost grows with the sum of the two sides
// rather than their product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/vrk_format.h"

namespace names {

using vrk::NameHash;

struct JoinPrefix {
    std::uint32_t state = 0;  // hash state after the prefix text
    std::uint32_t id = 0;
};

struct JoinSuffix {
    std::uint32_t h0 = 0;      // the suffix text's hash begun from 0
    std::uint32_t length = 0;  // in units
    std::uint32_t id = 0;
};

struct JoinMatch {
    std::uint32_t prefix = 0;  // ids
    std::uint32_t suffix = 0;
    NameHash hash = 0;
};

enum class JoinPlan { Direct, ByPrefix, BySuffix };

JoinPlan cheapestPlan(std::size_t prefixes, std::size_t suffixes, std::size_t suffixLengths,
                      std::size_t targets);

// The work a plan takes, in hashes or lookups.
std::uint64_t planCost(JoinPlan plan, std::size_t prefixes, std::size_t suffixes,
                       std::size_t suffixLengths, std::size_t targets);

std::size_t distinctLengths(std::span<const JoinSuffix> suffixes);

// Told, now and then, how many of some number of steps a join has done.
using JoinProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Every (prefix, suffix) whose joined text has one of the targets as its
// stored hash (a state of 0 is stored as 1), by the plan given.
std::vector<JoinMatch> joinMatching(std::span<const JoinPrefix> prefixes,
                                    std::span<const JoinSuffix> suffixes,
                                    std::span<const NameHash> targets, JoinPlan plan,
                                    const JoinProgress& progress = {});

}  // namespace names
