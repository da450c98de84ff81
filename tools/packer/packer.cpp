// The packer: a hash-chain match finder, a block-wise optimal parse priced from the current
// state of the adaptive model, and the token encoder.
#include "tools/packer/packer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "tools/packer/depacker.h"
#include "tools/packer/range_coder.h"
#include "tools/packer/token_model.h"

namespace packer {

namespace {

// The 386 depacker copies a match behind a pointer that it renormalises before each token.
constexpr uint32_t maximumMatchLength = 0x0FFF;
constexpr uint32_t maximumDistance = 0xFFFFFFFF;  // (none)
// Also ends the chain walk in find() as soon as a match reaches it.
constexpr uint32_t niceLength = 273;    // a match this long is taken without weighing others
// The model changes only when tokens are emitted, so prices hold still during a block and are
// renewed for the next one.
constexpr uint32_t blockLength = 1024;  // positions parsed with one set of prices
constexpr int maximumHashBits = 17;
// Marks an empty table slot and the end of a chain; 0 cannot serve, being a real position.
constexpr uint32_t noPosition = std::numeric_limits<uint32_t>::max();

struct Match {
    uint32_t length;
    uint32_t distance;
};

// Finds, for each position in turn, the closest match of each length that improves on the
// shorter ones.
class MatchFinder {
  public:
    // Keeps a reference, so data must outlive the finder. hashBits_ has to stay declared before
    // head3_, whose size is computed from it.
    MatchFinder(const std::vector<uint8_t>& data, int depth)
        : data_(data),
          depth_(depth),
          hashBits_(data.size() < 4096 ? 12 : maximumHashBits),
          head3_(1u << hashBits_, noPosition),
          head2_(1u << 16, noPosition),
          chain_(data.size(), noPosition) {}

    // Matches at position (in increasing length), then the position enters the tables.
    void find(uint32_t position, std::vector<Match>& matches) {
        matches.clear();
        const uint32_t available =
            std::min<uint32_t>(static_cast<uint32_t>(data_.size()) - position, maximumMatchLength);
        if (available >= 2) {
            // Starting from 1 means that only matches of two bytes or more are reported.
            uint32_t best = 1;
            // This table remembers just the latest position of each byte pair, which is the
            // closest place a two-byte match can come from.
            const uint32_t candidate2 = head2_[key2(position)];
            if (candidate2 != noPosition && position - candidate2 <= maximumDistance) {
                best = extend(candidate2, position, available, best, matches);
            }
            if (available >= 3) {
                // The chain leads from the nearest earlier position to farther ones. As extend()
                // accepts only a longer match, distance grows along with length in the list.
                uint32_t candidate = head3_[key3(position)];
                for (int steps = 0; candidate != noPosition && steps < depth_ &&
                                    best < niceLength && position - candidate <= maximumDistance;
                     ++steps) {
                    best = extend(candidate, position, available, best, matches);
                    candidate = chain_[candidate];
                }
            }
        }
        // Done after the search, so that a position cannot find itself at distance 0.
        insert(position);
    }

    // Each position must be entered once, in ascending order. A second insert would make its chain
    // entry point to itself. The last byte starts no pair and the last two start no triple, so
    // they are left out of those tables.
    void insert(uint32_t position) {
        const uint32_t available = static_cast<uint32_t>(data_.size()) - position;
        if (available >= 2) {
            head2_[key2(position)] = position;
        }
        if (available >= 3) {
            const uint32_t key = key3(position);
            chain_[position] = head3_[key];
            head3_[key] = position;
        }
    }

  private:
    uint32_t key2(uint32_t p) const { return data_[p] | data_[p + 1] << 8; }
    // Different triples can share a key, so a candidate from head3_ is only a hint until extend()
    // has compared the bytes.
    uint32_t key3(uint32_t p) const {
        const uint32_t v = data_[p] | data_[p + 1] << 8 | data_[p + 2] << 16;
        return (v * 2654435761u) >> (32 - hashBits_);
    }
    uint32_t extend(uint32_t candidate, uint32_t position, uint32_t available, uint32_t best,
                    std::vector<Match>& matches) const {
        const uint8_t* a = data_.data() + candidate;
        const uint8_t* b = data_.data() + position;
        // To beat best, a candidate must also agree at index best, so this one comparison rejects
        // most hopeless candidates before the full count. The test against available comes first
        // to keep the index inside the data.
        if (best >= available || a[best] != b[best]) {
            return best;
        }
        uint32_t length = 0;
        while (length < available && a[length] == b[length]) {
            ++length;
        }
        if (length > best) {
            matches.push_back({length, position - candidate});
            return length;
        }
        return best;
    }

    const std::vector<uint8_t>& data_;
    int depth_;
    int hashBits_;
    std::vector<uint32_t> head3_;
    std::vector<uint32_t> head2_;
    std::vector<uint32_t> chain_;
};

// Both rep kinds count as kindRep in the model state; they differ in which remembered distance
// they use.
enum class TokenKind : uint8_t { literal, match, rep0, rep1 };

// A literal has length 1, so a path can be followed by adding up lengths.
struct Token {
    TokenKind kind;
    uint32_t length;
    uint32_t distance;  // match only
};

// Alternates between parsing a block with the model held still and coding the chosen tokens, which
// moves the model on. Prices are made by running a PriceCoder through the same coding functions
// that emit() uses with the range encoder, so a change to the token format must reach both the
// pricing and emit().
class Encoder {
  public:
    Encoder(const std::vector<uint8_t>& data, const ModelParameters& parameters, int depth)
        : data_(data), model_(parameters), finder_(data, depth) {}

    // The coded bytes after the first byte, as many as the decoder reads.
    std::vector<uint8_t> run() {
        uint32_t position = 1;
        // Byte 0 is stored uncoded by encodeStream, but later matches may copy from it, so the
        // finder has to know it.
        finder_.insert(0);
        while (position < data_.size()) {
            position = parseBlock(position);
        }
        return coder_.finish();
    }

  private:
    // The cheapest way found so far to reach an offset in the block: the token that arrives there,
    // the offset it came from, and the state and distances the model would have after it.
    struct Node {
        uint32_t cost;
        uint32_t from;
        Token token;
        int state;
        uint32_t rep0;
        uint32_t rep1;
    };

    uint32_t bitPrice(const uint16_t& probability, int bit) {
        PriceCoder pricer;
        pricer.bit(const_cast<uint16_t&>(probability), bit);
        return pricer.price;
    }
    uint32_t numberPrice(int numberClass, uint32_t value) {
        PriceCoder pricer;
        codeNumber(pricer, model_, numberClass, value);
        return pricer.price;
    }

    uint32_t literalPrice(uint32_t position, int state, uint32_t rep0) {
        // The low two bits of state are the kind of the last token. After a match or rep, the byte
        // at distance rep0 guides the literal's price, as it does in emit().
        const bool matched = state % 4 != kindLiteral;
        PriceCoder pricer;
        codeLiteral(pricer, model_, data_[position - 1], matched,
                    matched ? data_[position - rep0] : 0, data_[position]);
        return pricer.price;
    }

    uint32_t repLength(uint32_t position, uint32_t rep0, uint32_t limit) const {
        // Distance 0 would compare each byte with itself and always agree; a distance beyond
        // position would read before the data.
        if (rep0 == 0 || rep0 > position) {
            return 0;
        }
        uint32_t length = 0;
        while (length < limit && data_[position + length] == data_[position + length - rep0]) {
            ++length;
        }
        return length;
    }

    // Parses from start up to a block's end or a long match; codes the tokens; returns where
    // the next block starts.
    uint32_t parseBlock(uint32_t start) {
        const uint32_t size = static_cast<uint32_t>(data_.size());
        const uint32_t end = std::min(size, start + blockLength);
        const uint32_t span = end - start;
        // Starting at the largest cost lets the first token that arrives win. A literal leads from
        // each node to the next, so no node is left unreached.
        nodes_.assign(
            span + 1,
            Node{std::numeric_limits<uint32_t>::max(), 0, {TokenKind::literal, 1, 0}, 0, 0, 0});
        // The block continues from the state left by the tokens already emitted.
        nodes_[0] = Node{0, 0, {TokenKind::literal, 1, 0}, model_.state, model_.rep0, model_.rep1};
        priceLengths(span);

        for (uint32_t k = 0; k < span; ++k) {
            const uint32_t position = start + k;
            // Tokens lead only forwards, so the cost of node k is final by the time the loop gets
            // here.
            const Node here = nodes_[k];
            const uint16_t* isMatch = &model_.at(layout::isMatch(here.state));
            const uint16_t& isRep = model_.at(layout::isRep(here.state));

            finder_.find(position, matches_);
            const uint32_t longest = matches_.empty() ? 0 : matches_.back().length;
            // Measured to the end of the data and not of the block, so that a long match may run
            // over the block's end.
            const uint32_t available = std::min(size - position, maximumMatchLength);
            const uint32_t rep = repLength(position, here.rep0, available);
            // When both distances are equal, rep1 would copy the same bytes as rep0, so it is not
            // considered.
            const uint32_t rep1 =
                here.rep1 == here.rep0 ? 0 : repLength(position, here.rep1, available);
            if (std::max({longest, rep, rep1}) >= niceLength) {
                // Take it: code the path up to here, then the long match.
                emitPath(start, k);
                // On equal lengths rep0 wins, then rep1, as neither has to code a distance: 300,
                // 300 and 300 gives rep0.
                const Token token =
                    rep >= longest && rep >= rep1 ? Token{TokenKind::rep0, rep, 0}
                    : rep1 >= longest             ? Token{TokenKind::rep1, rep1, 0}
                                      : Token{TokenKind::match, longest, matches_.back().distance};
                // After emitPath the model holds the same rep0 and rep1 as node k, so a rep token
                // chosen from here refers to the right distance.
                emit(position, token);
                // find() has already entered position itself; the other bytes covered are entered
                // here, so that later searches can reach them.
                for (uint32_t p = position + 1; p < position + token.length; ++p) {
                    finder_.insert(p);
                }
                return position + token.length;
            }

            const uint32_t matchPrice = here.cost + bitPrice(*isMatch, 1);
            relax(k, k + 1,
                  here.cost + bitPrice(*isMatch, 0) + literalPrice(position, here.state, here.rep0),
                  Token{TokenKind::literal, 1, 0}, here);
            // Tokens weighed by price are cut off at the block's end, the last node there is.
            const uint32_t room = span - k;
            const uint16_t& isRep1 = model_.at(layout::isRep1(here.state));
            const uint32_t rep0Price = matchPrice + bitPrice(isRep, 1) + bitPrice(isRep1, 0);
            // A rep may be a single byte long, whereas a new match starts at two.
            for (uint32_t length = 1; length <= std::min(rep, room); ++length) {
                relax(k, k + length, rep0Price + lengthPrice(layout::repLength, length),
                      Token{TokenKind::rep0, length, 0}, here);
            }
            const uint32_t rep1Price = matchPrice + bitPrice(isRep, 1) + bitPrice(isRep1, 1);
            for (uint32_t length = 1; length <= std::min(rep1, room); ++length) {
                relax(k, k + length, rep1Price + lengthPrice(layout::repLength, length),
                      Token{TokenKind::rep1, length, 0}, here);
            }
            const uint32_t newPrice = matchPrice + bitPrice(isRep, 0);
            // Each length is priced with the closest match that reaches it. Matches of length 3 at
            // distance 10 and length 6 at distance 200 give lengths 2 and 3 to distance 10, and 4
            // to 6 to distance 200.
            uint32_t shorter = 1;
            for (const Match& match : matches_) {
                const uint32_t top = std::min(match.length, room);
                // The rep loops above have already weighed these lengths at this distance, without
                // the price of coding it.
                if (match.distance != here.rep0 && match.distance != here.rep1) {
                    uint32_t distancePrice[3] = {0, 0, 0};
                    // The price of a distance depends on the length class, so it is worked out
                    // once each for lengths 2, 3 and 4 or more; length 9 uses the last entry.
                    for (int c = 0; c < 3; ++c) {
                        distancePrice[c] =
                            numberPrice(layout::distanceClass(c + 2), match.distance);
                    }
                    for (uint32_t length = shorter + 1; length <= top; ++length) {
                        relax(k, k + length,
                              newPrice + lengthPrice(layout::matchLength, length) +
                                  distancePrice[layout::distanceClass(length) - 2],
                              Token{TokenKind::match, length, match.distance}, here);
                    }
                }
                shorter = std::max(shorter, top);
            }
        }
        emitPath(start, span);
        return end;
    }

    // Offers node to a token starting at node from; on equal cost the earlier offer stays. The
    // state and distances recorded must change just as emit() changes the model, or later prices
    // and rep tokens would rest on the wrong distances. A literal after a match gives state 1 x 4
    // + 0 = 4.
    void relax(uint32_t from, uint32_t to, uint32_t cost, Token token, const Node& here) {
        Node& node = nodes_[to];
        if (cost >= node.cost) {
            return;
        }
        const int kind = token.kind == TokenKind::literal ? kindLiteral
                         : token.kind == TokenKind::match ? kindMatch
                                                          : kindRep;
        node = Node{cost, from, token, (here.state % 4) * 4 + kind, here.rep0, here.rep1};
        if (token.kind == TokenKind::match) {
            node.rep1 = here.rep0;
            node.rep0 = token.distance;
        } else if (token.kind == TokenKind::rep1) {
            std::swap(node.rep0, node.rep1);
        }
    }

    // Prices of length - 1 for the two length classes, for the lengths a block can hold.
    void priceLengths(uint32_t longest) {
        for (int c = 0; c < 2; ++c) {
            const int numberClass = c == 0 ? layout::repLength : layout::matchLength;
            lengthPrices_[c].resize(longest + 1);
            for (uint32_t length = 1; length <= longest; ++length) {
                // A rep codes its length as it is, a new match codes one less, as in emit().
                lengthPrices_[c][length] = numberPrice(numberClass, c == 0 ? length : length - 1);
            }
        }
    }
    uint32_t lengthPrice(int numberClass, uint32_t length) const {
        return lengthPrices_[numberClass == layout::repLength ? 0 : 1][length];
    }

    // Codes the best path from the block's start to node k.
    void emitPath(uint32_t start, uint32_t k) {
        path_.clear();
        // The links lead backwards, so the tokens are gathered last first and emitted in reverse.
        // For k = 0 the path is empty and nothing is coded.
        for (uint32_t at = k; at != 0; at = nodes_[at].from) {
            path_.push_back(nodes_[at].token);
        }
        uint32_t position = start;
        for (auto token = path_.rbegin(); token != path_.rend(); ++token) {
            emit(position, *token);
            position += token->length;
        }
    }
    // Codes one token and brings the model to the state the decoder will have after it. Tokens
    // must come in stream order, since each bit is coded with the probabilities left by those
    // before.
    void emit(uint32_t position, const Token& token) {
        coder_.bit(model_.isMatch(), token.kind == TokenKind::literal ? 0 : 1);
        if (token.kind == TokenKind::literal) {
            const bool matched = model_.lastKind() != kindLiteral;
            codeLiteral(coder_, model_, data_[position - 1], matched,
                        matched ? data_[position - model_.rep0] : 0, data_[position]);
            model_.advance(kindLiteral);
        } else if (token.kind != TokenKind::match) {
            coder_.bit(model_.isRep(), 1);
            coder_.bit(model_.isRep1(), token.kind == TokenKind::rep1);
            if (token.kind == TokenKind::rep1) {
                // The distance just used becomes rep0, which the next matched literal looks back
                // by.
                std::swap(model_.rep0, model_.rep1);
            }
            codeNumber(coder_, model_, layout::repLength, token.length);
            model_.advance(kindRep);
        } else {
            coder_.bit(model_.isRep(), 0);
            // Length goes before distance because the decoder picks the distance class from the
            // length.
            codeNumber(coder_, model_, layout::matchLength, token.length - 1);
            codeNumber(coder_, model_, layout::distanceClass(token.length), token.distance);
            // rep1 must take the old rep0 before it is overwritten.
            model_.rep1 = model_.rep0;
            model_.rep0 = token.distance;
            model_.advance(kindMatch);
        }
    }

    const std::vector<uint8_t>& data_;
    ModelState model_;
    RangeEncoder coder_;
    MatchFinder finder_;
    std::vector<Node> nodes_;
    std::vector<Match> matches_;
    std::vector<Token> path_;
    std::vector<uint32_t> lengthPrices_[2];
};

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Codes, then checks the round trip.
std::vector<uint8_t> packChecked(const std::vector<uint8_t>& data,
                                 const std::vector<uint8_t>& image,
                                 const std::vector<Filter>& filters,
                                 const ModelParameters& parameters, int depth) {
    // The stream is coded from data, the filtered bytes, but the check compares with image, so it
    // covers the filter table and its undoing as well as the coder.
    std::vector<uint8_t> stream = encodeStream(data, filterTable(filters), parameters, depth);
    const DepackResult check = depack(stream.data(), stream.size(), data.size());
    // The depacker must also use up the stream exactly; leftover bytes count as a failure.
    if (!check.ok() || check.image != image || check.consumed != stream.size()) {
        throw std::logic_error("packer: the stream does not depack to its input: " + check.error);
    }
    return stream;
}

}  // namespace

// Takes bytes that are already filtered and a table that is already serialised, and does not check
// that they belong together. The parameters must be valid, as the shift written is 8 less the
// context bits: 2 bits give 6.
std::vector<uint8_t> encodeStream(const std::vector<uint8_t>& data,
                                  const std::vector<uint8_t>& table,
                                  const ModelParameters& parameters, int searchDepth) {
    std::vector<uint8_t> stream;
    appendU32(stream, static_cast<uint32_t>(data.size()));
    stream.push_back(static_cast<uint8_t>(8 - parameters.literalContextBits));
    stream.push_back(static_cast<uint8_t>(table.size()));
    stream.push_back(static_cast<uint8_t>(table.size() >> 8));
    stream.insert(stream.end(), table.begin(), table.end());
    stream.push_back(data.empty() ? 0 : data[0]);
    // The first byte went out uncoded, so an image of one byte or none has no range coder part.
    if (data.size() > 1) {
        const std::vector<uint8_t> coded = Encoder(data, parameters, searchDepth).run();
        stream.insert(stream.end(), coded.begin(), coded.end());
    }
    return stream;
}

// Checks the filters before applying any, because the transforms write through bare pointers
// without bounds checks of their own. With given parameters it codes once; otherwise it codes and
// verifies the image for each context size and returns the smallest stream.
PackResult pack(const std::vector<uint8_t>& image, const PackOptions& options) {
    for (const Filter& filter : options.filters) {
        // start is compared first, so that the subtraction cannot wrap. A relocation filter does
        // not use its range, so that is not tested.
        if (filter.type != filterRelocations &&
            (filter.start > image.size() || filter.length > image.size() - filter.start)) {
            throw std::invalid_argument("a filter range outside the image");
        }
        for (const Relocation& r : filter.relocations) {
            // The two added bytes are the word to be patched; the sum fits in 32 bits even for the
            // largest offset and segment.
            if (r.offset + 16u * r.segment + 2 > image.size()) {
                throw std::invalid_argument("a relocation outside the image");
            }
        }
        if (filter.type == filterDelta16 &&
            (filter.stride == 0 || filter.stride % 2 != 0 || filter.stride > maximumDeltaStride)) {
            throw std::invalid_argument("a delta stride that is not an even number from 2 to 16");
        }
    }
    const std::vector<uint8_t> data = applyFilters(image, options.filters);
    if (options.parameters) {
        if (!parametersValid(*options.parameters)) {
            throw std::invalid_argument("model parameters out of range");
        }
        return {packChecked(data, image, options.filters, *options.parameters, options.searchDepth),
                *options.parameters};
    }
    // The one parameter: the bits of context for literals.
    PackResult best;
    for (uint8_t bits = 0; bits <= maximumLiteralContextBits; ++bits) {
        const ModelParameters p{bits};
        std::vector<uint8_t> stream =
            packChecked(data, image, options.filters, p, options.searchDepth);
        // A finished stream has at least its header, so an empty one means that nothing has been
        // kept yet. On equal size the fewer context bits stay.
        if (best.stream.empty() || stream.size() < best.stream.size()) {
            best = {std::move(stream), p};
        }
    }
    return best;
}

}  // namespace packer
