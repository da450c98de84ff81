// Channel records and sequencer as initMusic leaves them before any note: nothing has played.
#pragma once

#include <cstring>

#include "music/music_state.h"

namespace soundtest {

inline void resetChannels(uint32_t channelCount) {
    memset(channelStates, 0, sizeof channelStates);
    for (ChannelState& channel : channelStates) {
        channel.volume = notPlayedVolume;
        channel.triggerTick = noTriggerTick;
    }
    sequencer = SequencerState{};
    sequencer.channelCount = channelCount;
}

}  // namespace soundtest
