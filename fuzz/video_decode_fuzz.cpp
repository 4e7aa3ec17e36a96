// Videos come from the content and from downloads: bytes taken as a video
// resource are demuxed and decoded through the playback path of a texture
// (a looping player on the game's clock) and read packet by packet, and must
// stay inside the bytes, refuse what they cannot read and end.
#include "media/video/DSVideoPlayer.h"
#include "media/video/DShowVideoResource.h"
#include "media/video/MediaInput.h"

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavcodec/packet.h>
}

namespace VideoDecodeFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 18))
        return 0;
    Ro3::Ptr<Ro3::DShowVideoResource> resource(new Ro3::DShowVideoResource(data, static_cast<int64_t>(size)));
    {
        Ro3::DSVideoPlayer player(resource.Get());
        if (player.IsGraphReady()) {
            player.Play(true);
            player.Update(1.0, 0.0);
            for (int step = 0; step < 12; ++step)
                player.Update(1.0 + step * 0.1, 0.1);
            player.Rewind();
            player.Update(3.0, 0.5);
            player.Stop();
        }
    }
    Ro3::MediaInput input;
    if (input.OpenMemory(resource->GetBytes(), resource->GetLength())) {
        AVPacket* packet = av_packet_alloc();
        for (int i = 0; i < 2000 && input.ReadPacket(packet) == Ro3::MediaInput::Result::Done; ++i)
            av_packet_unref(packet);
        av_packet_free(&packet);
    }
    return 0;
}

} // namespace VideoDecodeFuzzLocal
