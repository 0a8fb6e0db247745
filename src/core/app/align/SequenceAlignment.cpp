/*
 * Computes the highest-scoring order-keeping alignment of two token sequences by Hirschberg's
 * method. TTokenMaker gives each key an identity and a 128-bit fingerprint of hashed
 * neighbouring-character pairs; pairScore compares two tokens by identity, then by their shared
 * fingerprint bits through the precomputed kNearScores table. THirschberg halves the first
 * sequence and runs a forward score row over the top half and a backward row over the bottom half.
 * It picks the split of the second sequence where the two rows sum highest, recurses on both
 * pieces, and ends in SolveSmall's full-table traceback. AlignmentScore rescores a finished
 * alignment with the same scores.
 */
#include "core/app/align/SequenceAlignment.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace seqalign;

namespace {

// Pieces of at most this many table cells are solved with a full table (a byte per cell).
constexpr qsizetype kSmallCells = 1 << 16;
// A fingerprint has this many bits, so one token's PairCount is at most 128 and two tokens' sum at
// most 256, the bounds of kNearScores.
constexpr int kMaxPairBits = 128;

constexpr int bitCount(std::uint64_t v) {
    // Counted without the processor's instruction, which the portable build may not assume.
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((v * 0x0101010101010101ULL) >> 56);
}

// The score of two different keys by the pairs they have in common and the pairs of both:
// 20 * Dice - 10 rounded, between kMismatch and kNearMatch.
constexpr auto kNearScores = [] {
    std::array<std::array<std::int8_t, 2 * kMaxPairBits + 1>, kMaxPairBits + 1> table{};
    for (int common = 0; common <= kMaxPairBits; ++common) {
        for (int total = 0; total <= 2 * kMaxPairBits; ++total) {
            int score = kMismatch;
            // Combinations where common exceeds half the total cannot occur and, like total 0,
            // stay kMismatch. Rounding is half away from zero: common 3 and total 10 give twice 40
            // and (40 + 10) / 20 = 2 (Dice 0.6); common 1 and total 10 give twice -120 and -(130 /
            // 20) = -6 (Dice 0.2). Identical fingerprints reach 10 and are clamped to kNearMatch.
            if (total > 0 && 2 * common <= total) {
                const int twice = 2 * (40 * common - 10 * total); // 2 * total * (20 Dice - 10)
                score = twice >= 0 ? (twice + total) / (2 * total) : -((total - twice) / (2 * total));
            }
            table[common][total] = std::int8_t(std::clamp(score, kMismatch, kNearMatch));
        }
    }
    return table;
}();

inline int pairScore(const TAlignToken& a, const TAlignToken& b) {
    // Only equal keys reach kMatch, by identity; different keys with no fingerprint bit in common
    // score kMismatch without a table lookup.
    if (a.Id == b.Id)
        return kMatch;
    const std::uint64_t low = a.Pairs[0] & b.Pairs[0];
    const std::uint64_t high = a.Pairs[1] & b.Pairs[1];
    if ((low | high) == 0)
        return kMismatch;
    return kNearScores[bitCount(low) + bitCount(high)][a.PairCount + b.PairCount];
}

std::uint32_t pairBit(char32_t first, char32_t second) {
    // Every pair of code points lands on a bit in [0, kMaxPairBits); different pairs can share a
    // bit, which raises their similarity.
    std::uint32_t h = first * 2654435761u + second;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h % kMaxPairBits;
}

class THirschberg {
public:
    THirschberg(std::span<const TAlignToken> a, std::span<const TAlignToken> b)
        : FA(a), FB(b), FPairs(a.size(), -1), FForward(b.size() + 1), FBackward(b.size() + 1) {}

    std::vector<qsizetype> Solve() {
        Solve(0, FA.size(), 0, FB.size());
        return std::move(FPairs);
    }

private:
    void Solve(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        if (n == 0 || m == 0)
            return; // everything left is a gap
        // With n == 1 the table has only 2 * (m + 1) cells, so one token is solved directly
        // however long the piece of b is; this also ends the recursion, since aMid halves a each
        // time.
        if (n == 1 || (n + 1) * (m + 1) <= kSmallCells) {
            SolveSmall(aLo, aHi, bLo, bHi);
            return;
        }
        const qsizetype aMid = aLo + n / 2;
        ForwardRow(aLo, aMid, bLo, bHi);
        BackwardRow(aMid, aHi, bLo, bHi);
        // FForward[k] scores the top half against the first k tokens of the piece of b, and
        // FBackward[m - k] scores the bottom half against the rest; on a tie the first k wins. The
        // split is fixed before recursing because the recursive calls overwrite both rows.
        qsizetype split = 0;
        qint64 best = std::numeric_limits<qint64>::min();
        for (qsizetype k = 0; k <= m; ++k) {
            const qint64 total = qint64(FForward[k]) + FBackward[m - k];
            if (total > best) {
                best = total;
                split = k;
            }
        }
        Solve(aLo, aMid, bLo, bLo + split);
        Solve(aMid, aHi, bLo + split, bHi);
    }

    // FForward[j]: the best score of a[aLo, aHi) against b[bLo, bLo + j).
    void ForwardRow(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        const qsizetype m = bHi - bLo;
        int* row = FForward.data();
        for (qsizetype j = 0; j <= m; ++j)
            row[j] = int(j) * kGap;
        const TAlignToken* b = FB.data() + bLo - 1; // b[j] for j in 1..m
        for (qsizetype i = aLo; i < aHi; ++i) {
            const TAlignToken& token = FA[i];
            // diagonal carries the previous row's value at j - 1; row[0] falls by kGap per token
            // of a, the cost of leaving all of them unpaired.
            int diagonal = row[0];
            row[0] += kGap;
            for (qsizetype j = 1; j <= m; ++j) {
                const int up = row[j];
                const int best = std::max({diagonal + pairScore(token, b[j]), up + kGap,
                                           row[j - 1] + kGap});
                diagonal = up;
                row[j] = best;
            }
        }
    }

    // FBackward[j]: the best score of a[aLo, aHi) against b[bHi - j, bHi).
    void BackwardRow(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        const qsizetype m = bHi - bLo;
        int* row = FBackward.data();
        for (qsizetype j = 0; j <= m; ++j)
            row[j] = int(j) * kGap;
        // b[-j] is FB[bHi - j], so j counts tokens from the end of the piece while a is walked
        // backwards.
        const TAlignToken* b = FB.data() + bHi; // b[-j] for j in 1..m
        for (qsizetype i = aHi - 1; i >= aLo; --i) {
            const TAlignToken& token = FA[i];
            int diagonal = row[0];
            row[0] += kGap;
            for (qsizetype j = 1; j <= m; ++j) {
                const int up = row[j];
                const int best = std::max({diagonal + pairScore(token, b[-j]), up + kGap,
                                           row[j - 1] + kGap});
                diagonal = up;
                row[j] = best;
            }
        }
    }

    // A full table of moves for a piece small enough (or one token of a against any length of b,
    // which is linear too), walked back from its end.
    void SolveSmall(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        enum : std::uint8_t { Diagonal, SkipA, SkipB };
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        std::vector<std::uint8_t> moves(size_t((n + 1) * (m + 1)));
        std::vector<int> row(size_t(m + 1));
        for (qsizetype j = 0; j <= m; ++j) {
            row[j] = int(j) * kGap;
            moves[j] = SkipB;
        }
        for (qsizetype i = 1; i <= n; ++i) {
            const TAlignToken& token = FA[aLo + i - 1];
            std::uint8_t* rowMoves = moves.data() + i * (m + 1);
            int diagonal = row[0];
            row[0] += kGap;
            rowMoves[0] = SkipA;
            for (qsizetype j = 1; j <= m; ++j) {
                const int up = row[j];
                const int pair = diagonal + pairScore(token, FB[bLo + j - 1]);
                const int skipA = up + kGap;
                const int skipB = row[j - 1] + kGap;
                // Ties prefer a pair, then skipping a token of a, then skipping a token of b.
                int best = pair;
                std::uint8_t move = Diagonal;
                if (skipA > best) {
                    best = skipA;
                    move = SkipA;
                }
                if (skipB > best) {
                    best = skipB;
                    move = SkipB;
                }
                diagonal = up;
                row[j] = best;
                rowMoves[j] = move;
            }
        }
        // Row 0 holds only SkipB and column 0 only SkipA, so once either index reaches 0 the walk
        // follows that edge to (0, 0).
        for (qsizetype i = n, j = m; i > 0 || j > 0;) {
            const std::uint8_t move = moves[i * (m + 1) + j];
            if (move == Diagonal) {
                FPairs[aLo + i - 1] = bLo + j - 1;
                --i;
                --j;
            } else if (move == SkipA) {
                --i;
            } else {
                --j;
            }
        }
    }

    std::span<const TAlignToken> FA;
    std::span<const TAlignToken> FB;
    std::vector<qsizetype> FPairs;
    std::vector<int> FForward;
    std::vector<int> FBackward;
};

} // namespace

TAlignToken TTokenMaker::Token(const QString& key) {
    TAlignToken token;
    auto known = FIds.constFind(key);
    if (known == FIds.constEnd())
        known = FIds.insert(key, std::uint32_t(FIds.size()));
    token.Id = *known;
    const QList<uint> points = key.toUcs4();
    // The ends count as characters, so "a" and "an" share the pair that starts them.
    constexpr char32_t kStart = 0x110000;
    constexpr char32_t kEnd = 0x110001;
    char32_t previous = kStart;
    for (const uint c : points) {
        const std::uint32_t bit = pairBit(previous, c);
        token.Pairs[bit / 64] |= std::uint64_t(1) << (bit % 64);
        previous = c;
    }
    const std::uint32_t bit = pairBit(previous, kEnd);
    token.Pairs[bit / 64] |= std::uint64_t(1) << (bit % 64);
    // Bits are counted, not pairs, so a repeated or colliding pair counts once.
    token.PairCount = std::uint32_t(bitCount(token.Pairs[0]) + bitCount(token.Pairs[1]));
    return token;
}

int PairScore(const TAlignToken& a, const TAlignToken& b) {
    return pairScore(a, b);
}

std::vector<qsizetype> AlignSequences(std::span<const TAlignToken> a,
                                      std::span<const TAlignToken> b) {
    return THirschberg(a, b).Solve();
}

qint64 AlignmentScore(std::span<const TAlignToken> a, std::span<const TAlignToken> b,
                      const std::vector<qsizetype>& pairs) {
    qint64 score = 0;
    qsizetype paired = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (pairs[i] < 0)
            continue;
        score += pairScore(a[i], b[size_t(pairs[i])]);
        ++paired;
    }
    // Every unpaired token of either sequence costs one gap: 3 tokens in a, 4 in b and 2 pairs
    // give 3 + 4 - 4 = 3 gaps. pairs must hold one entry per token of a.
    const qint64 gaps = qint64(a.size()) + qint64(b.size()) - 2 * paired;
    return score + gaps * kGap;
}
