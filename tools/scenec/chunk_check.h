// The checks a scene's two chunks from files must pass before the scene engine, which trusts
// its embedded data, is given them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenec {

// Throws tools::ToolError "PATH: byte N: WHAT" unless the mesh chunk's records and geometry lie
// within it and fit the mesh region once converted, every face names vertices of its mesh, and
// the keyframer chunk's tracks lie within it, each with a key, and fit the keyframer region
// once expanded. What the engine itself reports (unknown objects, bad hierarchies, a missing
// camera) is left to it.
void checkSceneChunks(const std::vector<uint8_t>& mesh, const std::string& meshPath,
                      const std::vector<uint8_t>& keyframer, const std::string& keyframerPath);

}  // namespace scenec
