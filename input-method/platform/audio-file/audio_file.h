#pragma once
// Reading audio files as the samples the recogniser takes: 32-bit float, one channel, 16,000
// samples per second. Any file libsndfile can decode (WAV, FLAC, OGG/Vorbis, AIFF, ...) at any rate
// and channel count is downmixed (mean of the channels) and resampled with libsoxr. A file whose
// name ends in ".f32" is raw little-endian float32 that is already 16 kHz mono and is read as it
// is. Thread-safety: readAudioFile is a pure function. An AudioFileReader belongs to one thread at
// a time (it may be created on one thread and read on another, but not read from two at once).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruvelo::audio {

inline constexpr int kRecognitionSampleRate = 16000;
// Files at other rates, or longer, are refused before anything is allocated for them: the rates
// cover every real recording, and an hour is twelve times the longest recording the microphone
// recorder keeps.
inline constexpr int kMinAudioFileRate = 1000;
inline constexpr int kMaxAudioFileRate = 384000;
inline constexpr int kMaxAudioFileSeconds = 60 * 60;

// Why a file could not be read. The message names the file and says what is wrong with it.
class AudioFileError : public std::runtime_error {
 public:
  enum class Reason {
    unreadable,   // missing, a folder, no permission, or an I/O error while reading
    unsupported,  // not an audio format this build can decode (or not audio at all)
    malformed,    // a recognised format whose content is broken (for example a cut-off .f32)
  };
  AudioFileError(Reason reason, const std::string& message)
      : std::runtime_error(message), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// The whole file as 16 kHz mono float samples. Throws AudioFileError.
std::vector<float> readAudioFile(const std::filesystem::path& file);

// Reads a file piece by piece, converting as it goes, so a long file need not be held in memory and
// a caller can hand the samples on in capture-sized chunks.
class AudioFileReader {
 public:
  // Opens the file and checks its format. Throws AudioFileError, also for anything but a regular
  // file (a device or a FIFO might never end or never answer).
  explicit AudioFileReader(const std::filesystem::path& file);
  // Reads audio held in memory as if it were a file called name (which only picks the raw
  // ".f32" form and is named in messages). Throws AudioFileError.
  AudioFileReader(std::string bytes, const std::filesystem::path& name);
  ~AudioFileReader();
  AudioFileReader(AudioFileReader&&) noexcept;
  AudioFileReader& operator=(AudioFileReader&&) noexcept;

  // Fills out with the next converted samples and returns how many were written. Fewer than
  // out.size() only at the end of the file; 0 once everything has been read. Throws AudioFileError
  // when the file cannot be read further.
  std::size_t read(std::span<float> out);

  // True once read has returned every sample of the file.
  bool finished() const;

  // The file's own format, before conversion.
  int sourceRate() const;
  int sourceChannels() const;
  // Number of frames in the file at its own rate (samples per channel).
  std::int64_t sourceFrames() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ruvelo::audio
