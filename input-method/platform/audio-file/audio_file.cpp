#include "audio_file.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace ruvelo::audio {
namespace {

namespace fs = std::filesystem;

// Frames taken from the file per step: big enough to amortise calls, small enough to stream.
constexpr std::size_t kBlockFrames = 4096;

bool isRawFloat(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".f32";
}

[[noreturn]] void fail(AudioFileError::Reason reason, const fs::path& file,
                       const std::string& why) {
  throw AudioFileError(reason, file.string() + ": " + why);
}

void checkIsReadableFile(const fs::path& file) {
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) fail(AudioFileError::Reason::unreadable, file, "no such file");
  if (fs::is_directory(status)) {
    fail(AudioFileError::Reason::unreadable, file, "is a folder, not an audio file");
  }
}

float fromLittleEndian(float value) {
  if constexpr (std::endian::native == std::endian::little) {
    return value;
  } else {
    auto bits = std::bit_cast<std::uint32_t>(value);
    bits =
        ((bits & 0xffu) << 24) | ((bits & 0xff00u) << 8) | ((bits >> 8) & 0xff00u) | (bits >> 24);
    return std::bit_cast<float>(bits);
  }
}

}  // namespace

struct AudioFileReader::State {
  fs::path file;
  // Raw float32 input.
  std::ifstream raw;
  // Decoded input.
  SNDFILE* sound = nullptr;
  SF_INFO info{};
  soxr_t resampler = nullptr;
  std::vector<float> interleaved;
  std::vector<float> mono;
  // Converted samples not yet handed out.
  std::vector<float> pending;
  std::size_t pendingPos = 0;
  bool inputDone = false;
  bool finished = false;

  ~State() {
    if (resampler != nullptr) soxr_delete(resampler);
    if (sound != nullptr) sf_close(sound);
  }

  void openRaw() {
    std::error_code error;
    std::uintmax_t size = fs::file_size(file, error);
    if (error) fail(AudioFileError::Reason::unreadable, file, error.message());
    if (size % sizeof(float) != 0) {
      fail(AudioFileError::Reason::malformed, file,
           "raw float32 audio must be a whole number of 4-byte samples, but the file has " +
               std::to_string(size) + " bytes");
    }
    raw.open(file, std::ios::binary);
    if (!raw) fail(AudioFileError::Reason::unreadable, file, std::strerror(errno));
    info.samplerate = kRecognitionSampleRate;
    info.channels = 1;
    info.frames = static_cast<sf_count_t>(size / sizeof(float));
  }

  void openDecoded() {
    sound = sf_open(file.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
      int code = sf_error(nullptr);
      std::string why = sf_error_number(code);
      switch (code) {
        case SF_ERR_SYSTEM:
          fail(AudioFileError::Reason::unreadable, file, why);
        case SF_ERR_MALFORMED_FILE:
          fail(AudioFileError::Reason::malformed, file, why);
        default:
          fail(AudioFileError::Reason::unsupported, file,
               "not an audio file this build can decode (" + why + ")");
      }
    }
    if (info.channels < 1 || info.samplerate < 1) {
      fail(AudioFileError::Reason::malformed, file, "the file declares no channels or no rate");
    }
    if (info.samplerate != kRecognitionSampleRate) {
      soxr_error_t error = nullptr;
      soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
      resampler =
          soxr_create(info.samplerate, kRecognitionSampleRate, 1, &error, &io, &quality, nullptr);
      if (error != nullptr) {
        fail(AudioFileError::Reason::unsupported, file,
             std::string("cannot resample from this rate (") + error + ")");
      }
    }
    interleaved.resize(kBlockFrames * static_cast<std::size_t>(info.channels));
    mono.resize(kBlockFrames);
  }

  // Replaces pending with the next converted block; sets finished at the end of the file.
  void refill() {
    pending.clear();
    pendingPos = 0;
    if (sound == nullptr) {
      refillRaw();
    } else {
      refillDecoded();
    }
  }

  void refillRaw() {
    pending.resize(kBlockFrames);
    raw.read(reinterpret_cast<char*>(pending.data()),
             static_cast<std::streamsize>(kBlockFrames * sizeof(float)));
    if (raw.bad()) fail(AudioFileError::Reason::unreadable, file, "read failed");
    std::size_t count = static_cast<std::size_t>(raw.gcount()) / sizeof(float);
    pending.resize(count);
    for (float& sample : pending) sample = fromLittleEndian(sample);
    if (count == 0) finished = true;
  }

  void refillDecoded() {
    std::size_t frames = 0;
    if (!inputDone) {
      sf_count_t got = sf_readf_float(sound, interleaved.data(), kBlockFrames);
      if (got < 0 || (got == 0 && sf_error(sound) != SF_ERR_NO_ERROR)) {
        fail(AudioFileError::Reason::malformed, file, sf_strerror(sound));
      }
      frames = static_cast<std::size_t>(got);
      downmix(frames);
      if (frames == 0) inputDone = true;
    }
    if (resampler == nullptr) {
      pending.assign(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(frames));
      if (inputDone) finished = true;
      return;
    }
    resample(frames);
  }

  void downmix(std::size_t frames) {
    auto channels = static_cast<std::size_t>(info.channels);
    if (channels == 1) {
      std::copy_n(interleaved.begin(), frames, mono.begin());
      return;
    }
    float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
      float sum = 0;
      for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
      mono[f] = sum * scale;
    }
  }

  // Feeds frames mono samples to the resampler (none means the input has ended and the resampler is
  // drained) and collects everything it gives back.
  void resample(std::size_t frames) {
    double ratio = static_cast<double>(kRecognitionSampleRate) / info.samplerate;
    std::size_t room = static_cast<std::size_t>(static_cast<double>(kBlockFrames) * ratio) + 256;
    const float* in = frames > 0 ? mono.data() : nullptr;
    std::size_t left = frames;
    while (true) {
      std::size_t used = 0;
      std::size_t made = 0;
      std::size_t start = pending.size();
      pending.resize(start + room);
      soxr_error_t error =
          soxr_process(resampler, in, left, &used, pending.data() + start, room, &made);
      pending.resize(start + made);
      if (error != nullptr) {
        fail(AudioFileError::Reason::malformed, file, std::string("resampling failed: ") + error);
      }
      if (in != nullptr) {
        in += used;
        left -= used;
        if (left == 0 && made < room) return;
      } else if (made == 0) {
        finished = true;
        return;
      }
    }
  }
};

AudioFileReader::AudioFileReader(const fs::path& file) : state_(std::make_unique<State>()) {
  state_->file = file;
  checkIsReadableFile(file);
  if (isRawFloat(file)) {
    state_->openRaw();
  } else {
    state_->openDecoded();
  }
}

AudioFileReader::~AudioFileReader() = default;
AudioFileReader::AudioFileReader(AudioFileReader&&) noexcept = default;
AudioFileReader& AudioFileReader::operator=(AudioFileReader&&) noexcept = default;

std::size_t AudioFileReader::read(std::span<float> out) {
  std::size_t written = 0;
  while (written < out.size()) {
    State& s = *state_;
    if (s.pendingPos < s.pending.size()) {
      std::size_t count = std::min(out.size() - written, s.pending.size() - s.pendingPos);
      std::copy_n(s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingPos), count,
                  out.begin() + static_cast<std::ptrdiff_t>(written));
      s.pendingPos += count;
      written += count;
      continue;
    }
    if (s.finished) break;
    s.refill();
  }
  return written;
}

bool AudioFileReader::finished() const {
  return state_->finished && state_->pendingPos >= state_->pending.size();
}

int AudioFileReader::sourceRate() const { return state_->info.samplerate; }
int AudioFileReader::sourceChannels() const { return state_->info.channels; }
std::int64_t AudioFileReader::sourceFrames() const { return state_->info.frames; }

std::vector<float> readAudioFile(const fs::path& file) {
  AudioFileReader reader(file);
  std::vector<float> samples;
  double expected = static_cast<double>(reader.sourceFrames()) * kRecognitionSampleRate /
                    std::max(reader.sourceRate(), 1);
  samples.reserve(static_cast<std::size_t>(std::max(expected, 0.0)) + kBlockFrames);
  std::vector<float> block(kBlockFrames * 4);
  while (std::size_t count = reader.read(block)) {
    samples.insert(samples.end(), block.begin(),
                   block.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return samples;
}

}  // namespace ruvelo::audio
