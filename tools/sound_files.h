// Sound files of the content tools: 16-bit PCM WAV and Ogg Vorbis (encoded
// with Debian's libvorbisenc, with a fixed stream serial number so the same
// samples give the same file). Both answer false with one line on failure.
#pragma once
#include <string>
#include <vector>

#include "tools/synth.h"

namespace content {

bool write_wav(const std::string& path, const std::vector<float>& mono);
bool write_ogg(const std::string& path, const StereoLoop& loop, float quality);

}  // namespace content
