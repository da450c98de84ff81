// The interface's own lines, as the emulated PC and the DOS harness print them (the DOS build's
// interface has its copies in dos/interface/messages.asm).
#pragma once

namespace pmi {

inline constexpr char bannerLine[] = "protected mode interface v2.274\r\n";
inline constexpr char farewellLine[] = "and remember: we can do better..\r\n";

}  // namespace pmi
