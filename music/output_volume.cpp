// The device volume of a channel: its volume through the global and master volumes.
#include "music/output_volume.h"

#include "music/music_state.h"

void updateOutputVolume(ChannelState& channel) {
    const uint16_t product = static_cast<uint16_t>(channel.volume * sequencer.globalVolume);
    uint32_t index = static_cast<uint16_t>((product * uint32_t{sequencer.masterVolume}) >> 14);
    // Volumes beyond 64 (global volume commands above 64) stay on the loudest entry.
    if (index > 63) {
        index = 63;
    }
    channel.outputVolume = volumeTable[index];
}

void setMasterVolume(uint16_t volume) {
    sequencer.masterVolume = volume;
    for (ChannelState& channel : channelStates) {
        if (channel.volume != notPlayedVolume) {
            updateOutputVolume(channel);
        }
    }
}
