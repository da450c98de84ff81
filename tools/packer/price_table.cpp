// The bit price table of the parse.
#include <cmath>

#include "tools/packer/range_coder.h"

namespace packer {

PriceTable::PriceTable() {
    priceOf[0] = 0xFFFF / 2;
    for (int p = 1; p < probabilityOne; ++p) {
        const double bits = -std::log2(static_cast<double>(p) / probabilityOne);
        priceOf[p] = static_cast<uint16_t>(std::lround(bits * unitsPerBit));
    }
}

const PriceTable& priceTable() {
    static const PriceTable table;
    return table;
}

}  // namespace packer
