#pragma once
// The global, order-keeping alignment of two token sequences (a text's words and the recognized
// words), in memory linear in their lengths.
//
// Every token of one sequence either stands opposite one token of the other (a pair) or opposite
// none (a gap); pairs never cross. The alignment with the highest total score is found: a pair of
// equal keys scores kMatch, a pair of different keys scores by how much of their spelling they
// share (the share of character pairs in common, Dice's measure on hashed pairs), from kMismatch
// for nothing in common up to kNearMatch; every gap costs kGap. Pairs of unrelated words cost more
// than two gaps, so a word the recognizer missed and one it invented stay unpaired.
//
// Hirschberg's divide and conquer finds it: the score rows of the two halves of the first sequence
// meet at the best split of the second, each half is solved again, and small pieces are solved with
// a full table of bounded size. Time grows with the product of the lengths, memory with their sum.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace seqalign {

inline constexpr int kMatch = 10;
inline constexpr int kNearMatch = 8;
inline constexpr int kMismatch = -10;
inline constexpr int kGap = -4;

} // namespace seqalign

// One token: an identity that equal keys share, and a fingerprint of its spelling.
struct TAlignToken {
    std::uint64_t Pairs[2] = {0, 0}; // hashed pairs of neighbouring characters, ends included
    std::uint32_t Id = 0;
    std::uint32_t PairCount = 0;     // bits set in Pairs
};

// Makes the tokens of keys; equal keys, in either sequence, get the same identity.
class TTokenMaker {
public:
    TAlignToken Token(const QString& key);

private:
    QHash<QString, std::uint32_t> FIds;
};

// What standing a opposite b scores (see above).
int PairScore(const TAlignToken& a, const TAlignToken& b);

// The best alignment: for every token of a, the index of the token of b opposite it, or -1.
std::vector<qsizetype> AlignSequences(std::span<const TAlignToken> a,
                                      std::span<const TAlignToken> b);

// The total score of an alignment given as AlignSequences gives it.
qint64 AlignmentScore(std::span<const TAlignToken> a, std::span<const TAlignToken> b,
                      const std::vector<qsizetype>& pairs);
