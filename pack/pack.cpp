// The compressor: a match finder (every offset up to 256 tried directly, hash chains beyond),
// then a forward pass that gives every position the cheapest token sequence found to reach it,
// in the format's bytes, with the two repeat offsets carried along.
#include "pack/pack.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <stdexcept>

namespace pack {
namespace {

constexpr std::uint32_t near_offsets = 256;
constexpr std::uint32_t middle_offsets = 512;
constexpr std::uint32_t chain_depth = 128;
// A match at least this long is taken as found: the positions it covers get its rest as their
// match instead of a search of their own (runs and long repeats would otherwise make the search
// quadratic).
constexpr std::uint32_t long_match = 512;
// Lengths tried for each match below its longest: every one up to this, then the longest and
// the last one that a single extension byte holds.
constexpr std::uint32_t short_lengths = 18;
constexpr std::uint32_t hash_bits = 16;
// How far a repeat offset's own match is followed.
constexpr std::uint32_t repeat_search = 64;

// Costs weigh a parse's bytes and the 386 decoder's time (pack/unpack_386.s): a byte is `unit`,
// and each instruction the decoder runs for a token (a REP iteration counted as one) adds
// 4/64 of a byte, so a sequence that unpacks faster wins where it is hardly longer. For the two
// streams of the shipped DOS program's start-up (bench/pack_steps.sh, bench/program_sizes.sh):
// at 3/64 153,600 instructions, the program 1.324 times xz -9e of its uncompressed form; at
// 3.5/64 150,300 and 1.336; at 4/64 148,000 and 1.344; at 5/64 141,200 and 1.376.
// Costs stay below 2^32 for any input of max_length bytes.
constexpr std::uint32_t unit = 64;
constexpr std::uint32_t cycles(std::uint32_t n) {
    return n * 4;
}
// The decoder's instructions for a token's fetch and dispatch and for its literals: one or two
// by a move, more through a count byte (their bytes' moves not counted).
constexpr std::uint32_t fetch_cycles = 2;
constexpr std::uint32_t literal_cycles(std::uint32_t count) {
    return count == 0 ? 0 : count <= 2 ? 2 : count < 258 ? 21 : 24;
}
constexpr std::uint32_t length_cost(std::uint32_t length) {
    return unit * (length <= 16 ? 0 : length <= 271 ? 1 : 4);
}
// The instructions of a match's checks and copy by its length and offset.
constexpr std::uint32_t match_cycles(std::uint32_t length, std::uint32_t offset) {
    const std::uint32_t extension = length <= 16 ? 0 : length <= 271 ? 10 : 14;
    if (offset >= 4) {
        if (length <= 16) return 11 + length / 4 + (length % 4 == 3 ? 2 : length % 4 ? 1 : 0);
        return 30 + (extension - 10) + length / 4;
    }
    if (offset == 3) return 21 + extension + length;
    return 30 + extension + length / 4;
}
// The bytes of a match's offset and the instructions that read it, where its token has
// literals or not; a far one also those that check it against the output's start (the others
// go unchecked once the output holds 512 bytes).
constexpr std::uint32_t offset_cost(std::uint32_t offset, bool literals, std::uint32_t repeat,
                                    std::uint32_t repeat2) {
    if (offset == repeat2) return cycles(1);
    if (literals && offset == repeat) return 0;
    if (offset <= near_offsets) return unit + cycles(offset < 4 ? 4 : 6);
    if (!literals && offset <= middle_offsets) return unit + cycles(5);
    return 2 * unit + cycles(7);
}

struct Match {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
};

struct Found {
    Match near;  // offset 1..256
    Match far;   // offset 257..max_offset
};

class Finder {
  public:
    explicit Finder(std::span<const std::uint8_t> data)
        : d_(data), head_(std::size_t(1) << hash_bits, -1), prev_(data.size(), -1) {}

    // The longest matches at p, near and far; call for every p in order (insert() covers the
    // positions that are not searched).
    Found search(std::uint32_t p) {
        Found f;
        const std::uint32_t limit = std::uint32_t(std::min<std::size_t>(d_.size() - p, max_length));
        if (limit < min_match) {
            insert(p);
            return f;
        }
        const std::uint32_t near_end = std::min(p, near_offsets);
        for (std::uint32_t off = 1; off <= near_end; ++off) {
            const std::uint32_t q = p - off;
            if (f.near.length >= min_match &&
                (f.near.length == limit || d_[q + f.near.length] != d_[p + f.near.length]))
                continue;
            const std::uint32_t l = extend(p, q, limit);
            if (l > f.near.length && l >= min_match) f.near = {l, off};
            if (f.near.length == limit) break;
        }
        if (limit >= 3) {
            std::int32_t q = head_[hash(p)];
            for (std::uint32_t depth = 0; q >= 0 && depth < chain_depth; ++depth) {
                const std::uint32_t off = p - std::uint32_t(q);
                if (off > max_offset) break;
                if (off > near_offsets &&
                    (f.far.length == 0 ||
                     (f.far.length < limit && d_[q + f.far.length] == d_[p + f.far.length]))) {
                    const std::uint32_t l = extend(p, std::uint32_t(q), limit);
                    if (l > f.far.length && l >= 3) f.far = {l, off};
                    if (f.far.length == limit) break;
                }
                q = prev_[q];
            }
        }
        insert(p);
        return f;
    }

    void insert(std::uint32_t p) {
        if (d_.size() - p < 3) return;
        const std::uint32_t h = hash(p);
        prev_[p] = head_[h];
        head_[h] = std::int32_t(p);
    }

  private:
    std::uint32_t hash(std::uint32_t p) const {
        const std::uint32_t v = d_[p] | d_[p + 1] << 8 | d_[p + 2] << 16;
        return (v * 2654435761u) >> (32 - hash_bits);
    }
    std::uint32_t extend(std::uint32_t p, std::uint32_t q, std::uint32_t limit) const {
        std::uint32_t l = 0;
        while (l < limit && d_[p + l] == d_[q + l]) ++l;
        return l;
    }

    std::span<const std::uint8_t> d_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
};

// The cheapest way found to have a token's match end at a position.
struct Arrival {
    std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();  // unreached
    std::uint32_t match = 0;                                         // the match's offset
    std::uint32_t offset = 4;         // the first repeat offset from here on
    std::uint32_t previous = 4;       // the second repeat offset from here on
    std::uint32_t match_start = 0;    // where the match starts
    std::uint32_t literal_start = 0;  // where the token's literals start
};

constexpr std::uint32_t unreached = std::numeric_limits<std::uint32_t>::max();

// The cheapest start of the open token's literals for each position in turn. A count costs one
// extension byte from 3 and four from 258, so the best start is the cheapest of the last three
// positions, of those 3..257 back (a sliding minimum) and of all before.
class OpenToken {
  public:
    explicit OpenToken(const std::vector<Arrival>& at) : at_(at) {}

    struct Start {
        std::uint32_t position;
        std::uint32_t cost;  // the arrival's, the token byte's and the literals' up to k
    };

    // For k = 0, 1, 2, ... in order, once every match ending at k is known.
    Start best(std::uint32_t k) {
        if (k >= 258 && reached(k - 258) && (!far_ || value(k - 258) <= value(far_start_))) {
            far_ = true;
            far_start_ = k - 258;
        }
        if (k >= 3 && reached(k - 3)) {
            while (!window_.empty() && value(window_.back()) >= value(k - 3)) window_.pop_back();
            window_.push_back(k - 3);
        }
        while (!window_.empty() && window_.front() + 257 < k) window_.pop_front();
        Start s{k, unreached};
        const std::int64_t token = unit + cycles(fetch_cycles);
        auto consider = [&](std::uint32_t j, std::int64_t cost) {
            if (cost < std::int64_t(s.cost)) s = {j, std::uint32_t(cost)};
        };
        for (std::uint32_t c = 0; c < 3 && c <= k; ++c)
            if (reached(k - c))
                consider(k - c, std::int64_t(at_[k - c].cost) + token + unit * c +
                                    cycles(literal_cycles(c)));
        if (!window_.empty())
            consider(window_.front(),
                     value(window_.front()) + token + unit * (k + 1) + cycles(literal_cycles(3)));
        if (far_)
            consider(far_start_,
                     value(far_start_) + token + unit * (k + 4) + cycles(literal_cycles(258)));
        return s;
    }

  private:
    bool reached(std::uint32_t j) const { return at_[j].cost != unreached; }
    std::int64_t value(std::uint32_t j) const { return std::int64_t(at_[j].cost) - unit * j; }

    const std::vector<Arrival>& at_;
    std::deque<std::uint32_t> window_;  // starts 3..257 back, by rising value
    bool far_ = false;
    std::uint32_t far_start_ = 0;  // the cheapest start 258 or more back
};

void put24(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v >> 16));
}

void put_extension(std::vector<std::uint8_t>& out, std::uint32_t value, std::uint32_t first) {
    if (value - first < 255) {
        out.push_back(std::uint8_t(value - first));
    } else {
        out.push_back(255);
        put24(out, value);
    }
}

struct Sequence {
    std::uint32_t literal_start;
    std::uint32_t match_start;  // also the end of the literals
    std::uint32_t length;       // 0 for the end mark
    std::uint32_t offset;
};

void emit(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, const Sequence& s,
          std::uint32_t repeat[2]) {
    const std::uint32_t count = s.match_start - s.literal_start;
    std::uint32_t kind = 1;
    if (s.length) {
        const bool literals = count > 0;
        kind = literals && s.offset == repeat[0]         ? 2
               : s.offset == repeat[1]                   ? 3
               : s.offset <= near_offsets                ? 0
               : !literals && s.offset <= middle_offsets ? 2
                                                         : 1;
    }
    const std::uint32_t mfield = s.length == 0 || s.length > 16 ? 0 : s.length - 1;
    // The end mark's literals are always counted by an extension, short ones by its 24-bit form.
    const std::uint32_t field = s.length == 0 ? 3 : std::min<std::uint32_t>(count, 3);
    out.push_back(std::uint8_t(field << 6 | kind << 4 | mfield));
    if (field == 3 && count < 3) {
        out.push_back(255);
        put24(out, count);
    } else if (field == 3) {
        put_extension(out, count, 3);
    }
    out.insert(out.end(), data.begin() + s.literal_start, data.begin() + s.match_start);
    if (s.length == 0) {
        out.push_back(0);
        out.push_back(0);
        return;
    }
    if (kind == 0) out.push_back(std::uint8_t(s.offset - 1));
    if (kind == 2 && count == 0) out.push_back(std::uint8_t(s.offset - near_offsets - 1));
    if (kind == 1) {
        out.push_back(std::uint8_t(s.offset - near_offsets));
        out.push_back(std::uint8_t((s.offset - near_offsets) >> 8));
    }
    if (s.length >= 17) put_extension(out, s.length, 17);
    if ((kind != 2 || count == 0) && s.offset >= 4) {
        repeat[1] = repeat[0];
        repeat[0] = s.offset;
    }
}

}  // namespace

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data) {
    if (data.size() > max_length) throw std::length_error("pack::compress: input over 16 MiB");
    const auto n = std::uint32_t(data.size());
    std::vector<Arrival> at(n + 1);
    at[0].cost = 0;
    Finder finder(data);
    Found carried;                  // the rest of a long match, for the positions it covers
    std::uint32_t carried_end = 0;  // the first position searched again
    auto relax_from = [&](std::uint32_t k, std::uint32_t literal_start, std::uint32_t open,
                          const Found& f) {
        const std::uint32_t repeat = at[literal_start].offset;
        const std::uint32_t repeat2 = at[literal_start].previous;
        const bool literals = literal_start != k;
        // A match by the last offset keeps both repeat offsets; any other pushes its own.
        const auto offset_bytes = [&](std::uint32_t offset) {
            return offset_cost(offset, literals, repeat, repeat2);
        };
        auto relax = [&](const Match& m) {
            const std::uint32_t base = open + offset_bytes(m.offset);
            // A match of 1..3 bytes back leaves the repeat offsets.
            const std::uint32_t first = m.offset < 4 ? repeat : m.offset;
            const std::uint32_t previous = m.offset < 4                     ? repeat2
                                           : literals && m.offset == repeat ? repeat2
                                                                            : repeat;
            auto try_length = [&](std::uint32_t l) {
                const std::uint32_t cost =
                    base + length_cost(l) + cycles(match_cycles(l, m.offset));
                Arrival& a = at[k + l];
                if (cost < a.cost) a = {cost, m.offset, first, previous, k, literal_start};
            };
            const std::uint32_t top = std::min(m.length, short_lengths);
            for (std::uint32_t l = min_match; l <= top; ++l) try_length(l);
            if (m.length > 271) try_length(271);
            if (m.length > top) try_length(m.length);
        };
        bool repeat_seen[2] = {false, false};
        for (const Match& m : {f.near, f.far}) {
            if (m.length < min_match) continue;
            repeat_seen[0] |= m.offset == repeat;
            repeat_seen[1] |= m.offset == repeat2;
            relax(m);
        }
        for (int i = 0; i < 2; ++i) {
            // A repeat offset's own match, where the search found a longer one elsewhere.
            Match m{0, i ? repeat2 : repeat};
            if (repeat_seen[i] || m.offset > k) continue;
            while (m.length < repeat_search && k + m.length < n &&
                   data[k + m.length] == data[k + m.length - m.offset])
                ++m.length;
            if (m.length >= min_match) relax(m);
        }
    };
    OpenToken token(at);
    std::uint32_t literal_start = 0;
    for (std::uint32_t k = 0;; ++k) {
        // The open token: literals from literal_start, costing its byte and the literals so far.
        const OpenToken::Start start = token.best(k);
        literal_start = start.position;
        const std::uint32_t open = start.cost;
        if (k == n) break;
        Found f;
        if (k < carried_end) {
            finder.insert(k);
            f = carried;
            const std::uint32_t step =
                k - (carried_end - std::max(carried.near.length, carried.far.length));
            f.near.length = f.near.length > step ? f.near.length - step : 0;
            f.far.length = f.far.length > step ? f.far.length - step : 0;
        } else {
            f = finder.search(k);
            const std::uint32_t longest = std::max(f.near.length, f.far.length);
            if (longest >= long_match) {
                carried = f;
                carried_end = k + longest;
            }
        }
        // The matches at k from the cheapest open token, and from the match that ends at k
        // where that is not the same start: a token without literals has other offsets
        // cheaper, and the match's repeat offsets may be the ones to keep.
        relax_from(k, literal_start, open, f);
        if (literal_start != k && at[k].cost != unreached)
            relax_from(k, k, at[k].cost + unit + cycles(fetch_cycles), f);
    }

    std::vector<Sequence> sequences;
    sequences.push_back({literal_start, n, 0, 0});
    for (std::uint32_t p = literal_start; p > 0;) {
        const Arrival& a = at[p];
        sequences.push_back({a.literal_start, a.match_start, p - a.match_start, a.match});
        p = a.literal_start;
    }
    std::vector<std::uint8_t> out;
    out.reserve(n / 4 + 16);
    std::uint32_t repeat[2] = {4, 4};
    for (auto s = sequences.rbegin(); s != sequences.rend(); ++s) emit(out, data, *s, repeat);
    return out;
}

std::optional<std::uint32_t> in_place_margin(std::span<const std::uint8_t> packed,
                                             std::uint32_t unpacked_size) {
    const auto packed_size = std::uint32_t(packed.size());
    std::vector<std::uint8_t> buffer;
    auto fits = [&](std::uint32_t margin) {
        buffer.assign(std::size_t(unpacked_size) + margin, 0);
        std::uint8_t* top = buffer.data() + buffer.size() - packed_size;
        std::copy(packed.begin(), packed.end(), top);
        const Unpacked u = unpack(top, packed_size, buffer.data(), std::uint32_t(buffer.size()));
        return u.status == Status::ok && u.size == unpacked_size;
    };
    // With the packed bytes wholly above the output, and the room that every match needs
    // between the two, nothing can overlap; the margin only shrinks from there.
    const std::uint32_t above = packed_size + 18;
    if (!fits(above)) return std::nullopt;
    std::uint32_t lo = packed_size > unpacked_size ? packed_size - unpacked_size : 0;
    std::uint32_t hi = above;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace pack
