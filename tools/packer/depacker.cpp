// Reference depacker: the token loop of packed_format.h with every bound checked.
#include "tools/packer/depacker.h"

#include <utility>

#include "tools/packer/filters.h"
#include "tools/packer/range_coder.h"
#include "tools/packer/token_model.h"

namespace packer {

namespace {

// Unpacks a stream held in memory and reports bad input as an error string. The stream is a
// header, the filter table, the image's first byte stored plainly, and then the range-coded
// tokens. The header is checked first, then the token loop grows the output to exactly the image
// size, and last the filters are undone over the whole output. The decoder and the model advance
// together, so every token has to be read in the order in which it was coded.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Decodes the tokens after the first byte into out (imageSize bytes); returns an error or "".
std::string decodeTokens(RangeDecoder& decoder, ModelState& model, std::vector<uint8_t>& out,
                         size_t imageSize) {
    // Needs at least one byte in out, since a literal is decoded with the byte before it as
    // context; depack supplies that byte whenever the image is not empty.
    while (out.size() < imageSize) {
        const uint32_t position = static_cast<uint32_t>(out.size());
        if (decoder.bit(model.isMatch(), 0) == 0) {
            // Directly after a match, the byte that would have continued it is passed to the
            // literal's model as well. rep0 is a checked, nonzero distance by then.
            const bool matched = model.lastKind() != kindLiteral;
            const uint8_t matchByte = matched ? out[position - model.rep0] : 0;
            out.push_back(codeLiteral(decoder, model, out[position - 1], matched, matchByte, 0));
            model.advance(kindLiteral);
        } else {
            uint32_t length;
            if (decoder.bit(model.isRep(), 0) == 1) {
                if (decoder.bit(model.isRep1(), 0) == 1) {
                    std::swap(model.rep0, model.rep1);
                }
                length = codeNumber(decoder, model, layout::repLength, 0);
                // Zero marks a distance not set yet, which the swap can also bring in after a
                // single match. No comparison with position is needed: a stored distance was
                // checked when it was set, and the output only grows.
                if (model.rep0 == 0) {
                    return "a repeated match before there are two matches";
                }
                model.advance(kindRep);
            } else {
                // A new match codes its length less one, so a decoded 3 copies 4 bytes. The length
                // must come before the distance, whose model depends on it.
                length = codeNumber(decoder, model, layout::matchLength, 0) + 1;
                const uint32_t distance =
                    codeNumber(decoder, model, layout::distanceClass(length), 0);
                if (distance == 0 || distance > position) {
                    return "a match distance before the start of the output";
                }
                // The old distance moves down before rep0 is overwritten.
                model.rep1 = model.rep0;
                model.rep0 = distance;
                model.advance(kindMatch);
            }
            // The loop condition keeps the subtraction above zero, and this bound stops the output
            // at exactly imageSize.
            if (length == 0 || length > imageSize - out.size()) {
                return "a match longer than the rest of the output";
            }
            for (uint32_t i = 0; i < length; ++i) {
                // Copied byte by byte because source and target may overlap: distance 1 and length
                // 4 repeat the last byte four times.
                out.push_back(out[out.size() - model.rep0]);
            }
        }
        if (decoder.failed()) {
            return "the stream ends early or is corrupt";
        }
    }
    return "";
}

}  // namespace

DepackResult depack(const uint8_t* data, size_t size, size_t maxImageSize, uint16_t segment) {
    DepackResult result;
    if (size < headerSize) {
        result.error = "shorter than the header";
        return result;
    }
    const uint32_t imageSize = readU32(data);
    const uint8_t shift = data[4];
    const ModelParameters parameters{static_cast<uint8_t>(8 - shift)};
    // The shift is tested as well as the result, because the narrowing above wraps: a shift of 9
    // would give 255.
    if (shift > 8 || !parametersValid(parameters)) {
        result.error = "model parameters out of range";
        return result;
    }
    // Comes before the reserve, so that a stream's claimed size cannot cause a larger allocation
    // than the caller allows.
    if (imageSize > maxImageSize) {
        result.error = "sizes out of range";
        return result;
    }
    const size_t tableBytes = static_cast<size_t>(data[5] | data[6] << 8);
    // The extra byte is the image's plain first byte, which sits between the table and the coder's
    // bytes.
    if (size - headerSize < tableBytes + 1) {
        result.error = "shorter than the header";
        return result;
    }
    const uint8_t* table = data + headerSize;
    const uint8_t* coded = table + tableBytes + 1;
    ModelState model(parameters);
    RangeDecoder decoder(coded, data + size);
    std::vector<uint8_t> out;
    out.reserve(imageSize);
    if (imageSize > 0) {
        out.push_back(coded[-1]);
    }
    result.error = decodeTokens(decoder, model, out, imageSize);
    // Covers images of zero or one byte, for which the token loop never runs and so never asks the
    // decoder.
    if (result.error.empty() && decoder.failed()) {
        result.error = "the stream ends early or is corrupt";
    }
    if (!result.error.empty()) {
        return result;
    }
    size_t tableUsed = 0;
    // The table has to be used up exactly; bytes left over are an error too.
    result.error = undoFilters(out, table, tableBytes, segment, tableUsed);
    if (result.error.empty() && tableUsed != tableBytes) {
        result.error = "bytes after the filter table's end";
    }
    // Also filled in after a filter error, while earlier errors leave the image empty, so callers
    // must go by ok().
    result.consumed = static_cast<size_t>(coded - data) + decoder.consumed(coded);
    result.image = std::move(out);
    return result;
}

}  // namespace packer
