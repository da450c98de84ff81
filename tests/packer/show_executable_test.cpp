// The show's executable packing: the mesh filters find every chunk's geometry, the ELF reader
// finds the code or says why not, and the report marks a part over its budget.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/files.h"
#include "tools/packer/show_executable.h"

namespace {

const std::string items = std::string(BINARY_DIR) + "/data/items/";

TEST(ShowExecutable, MeshFiltersCoverEveryChunksGeometry) {
    std::vector<uint8_t> module(100, 0x11);
    std::vector<uint32_t> starts;
    for (const char* name :
         {"08-scene1-mesh.chunk", "10-scene2-mesh.chunk", "12-scene3-mesh.chunk"}) {
        const std::vector<uint8_t> chunk = tools::readFile(items + name);
        starts.push_back(static_cast<uint32_t>(module.size()));
        module.insert(module.end(), chunk.begin(), chunk.end());
        module.insert(module.end(), 7, 0x22);  // a gap, as between aligned items
    }
    const std::vector<packer::Filter> filters = packer::meshFilters(module);
    ASSERT_EQ(filters.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t objects = module[starts[i] + 36] | module[starts[i] + 37] << 8;
        EXPECT_EQ(filters[i].type, packer::filterDelta16);
        EXPECT_EQ(filters[i].stride, 16);
        EXPECT_EQ(filters[i].start, starts[i] + 40 + 256 * objects);
        // The arrays end where the chunk does.
        const uint32_t end =
            i + 1 < 3 ? starts[i + 1] - 7 : static_cast<uint32_t>(module.size()) - 7;
        EXPECT_EQ(filters[i].start + filters[i].length, end) << i;
    }
    // A keyframer chunk is not a mesh chunk.
    EXPECT_TRUE(packer::meshFilters(tools::readFile(items + "09-scene1-keyframer.chunk")).empty());
}

TEST(ShowExecutable, ElfSectionsOrWhyNot) {
    EXPECT_THROW(packer::elfSection({'M', 'Z'}, ".text"), std::invalid_argument);
    std::vector<uint8_t> elf(64, 0);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F', 1, 1};
    std::copy(std::begin(magic), std::end(magic), elf.begin());
    elf[32] = 0xF0;  // a section table far past the end
    elf[46] = 40;
    elf[48] = 1;
    try {
        packer::elfSection(elf, ".text");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the ELF section table runs past the file");
    }
}

TEST(ShowExecutable, TheReportMarksAPartOverItsBudget) {
    packer::ShowPacking packing;
    packing.lines = {{"code", 1000, 600, 500},
                     {"02-module.bin", 900, 400, 450},
                     {"executable", 2000, 1200, 65536}};
    const std::string report = packer::sizeReport(packing);
    EXPECT_NE(report.find("| code | 1000 | 600 | 500 (over) |"), std::string::npos) << report;
    EXPECT_NE(report.find("| 02-module.bin | 900 | 400 | 450 |"), std::string::npos) << report;
}

}  // namespace
