// Figures of the voice session on a long dictation: a 60 s recording of tone phrases (the "tone"
// test model) played at 8× real time through the file-backed capture into the real session (real
// work queue, real preview timer, the real recogniser). For each run it prints how long the text
// took to arrive after Return (finish) and how much audio the final transcription had to process,
// next to the length of the whole recording.
//
// Usage: voice_dictate_figures [RUNS]   (default 3)

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bundle.h"
#include "desktop_linux.h"
#include "file_capture.h"
#include "input_controller.h"
#include "main_loop.h"
#include "myanmar_asr_recogniser.h"
#include "runtime_loader.h"
#include "tone_audio.h"
#include "voice_typing.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace ruvelo;

constexpr double kSeconds = 60.0;
constexpr double kSpeed = 8.0;

// Counts the samples of every transcription that starts after `finishedAt` is set.
class MeteredRecogniser final : public Recogniser {
 public:
  explicit MeteredRecogniser(std::shared_ptr<Recogniser> inner) : inner_(std::move(inner)) {}
  std::string transcribe(std::span<const float> samples) override {
    if (finished.load()) afterFinish += static_cast<std::int64_t>(samples.size());
    return inner_->transcribe(samples);
  }
  std::atomic<bool> finished{false};
  std::atomic<std::int64_t> afterFinish{0};

 private:
  std::shared_ptr<Recogniser> inner_;
};

class NoUrls final : public UrlOpener {
 public:
  void open(std::string_view) override {}
};

class Client final : public TextClient {
 public:
  void setMarkedText(std::u32string_view, TextRange, TextRange) override {}
  void insertText(std::u32string_view text, TextRange) override { scalars += text.size(); }
  std::size_t scalars = 0;
};

fs::path writeRecording(const fs::path& folder) {
  std::vector<float> samples;
  unsigned phrase = 0;
  while (static_cast<double>(samples.size()) < kSeconds * tone::kRate) {
    auto tones = tone::toneSequence(tone::randomClasses(2.5, phrase++));
    samples.insert(samples.end(), tones.begin(), tones.end());
    samples.insert(samples.end(), 12000, 0.0f);  // a 0.75 s pause between phrases
  }
  samples.resize(static_cast<std::size_t>(kSeconds * tone::kRate));
  fs::path file = folder / "dictation-60s.f32";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return file;
}

struct Figures {
  double returnToTextMs;
  double finalAudioSeconds;
  int previews;
};

Figures runOnce(const fs::path& audio, const std::shared_ptr<Recogniser>& asr) {
  auto metered = std::make_shared<MeteredRecogniser>(asr);
  MainLoop loop;
  std::function<void()> pressReturn;
  // Return is pressed as soon as the whole file has been captured.
  FileCaptureBackend capture(
      {.file = audio, .speed = kSpeed, .onEnd = [&] { loop.postMain([&] { pressReturn(); }); }});
  AlwaysAuthorizedMicrophone permission;
  NoUrls urls;
  Client client;
  InputHost input;
  InputController controller(&client, &input);
  controller.activateServer();
  VoiceTyping session(
      VoiceServices{.dispatch = loop,
                    .capture = capture,
                    .permission = permission,
                    .urls = urls,
                    .recogniser = [metered] { return metered; },
                    .phraseCut = myanmarAsrPhraseCut(),
                    .panel = {},
                    .texts = {},
                    .type = [&input](std::string_view text) { input.typeIntoCurrent(text); },
                    .recogniserReleased = {}});
  Figures figures{};
  Clock::time_point finishedAt;
  session.setPreviewObserver([&](const std::string&) { ++figures.previews; });
  session.state().observe([&](VoiceState::Property property) {
    if (property != VoiceState::Property::phase || !session.state().phase().isIdle()) return;
    loop.postMain([&] {
      figures.returnToTextMs =
          std::chrono::duration<double, std::milli>(Clock::now() - finishedAt).count();
      loop.quit();
    });
  });
  pressReturn = [&] {
    metered->finished = true;
    finishedAt = Clock::now();
    session.finish();
  };
  loop.postMain([&] { session.start(); });
  loop.run();
  figures.finalAudioSeconds = static_cast<double>(metered->afterFinish.load()) / tone::kRate;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  fs::path folder =
      fs::temp_directory_path() / ("ruvelo-dictate-figures-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path audio = writeRecording(folder);
  auto bundle = std::make_shared<FolderBundle>(fs::path(RUVELO_TONE_BUNDLE));
  std::shared_ptr<Recogniser> asr = myanmarAsrFactory(bundle, createTorchRuntime)();

  std::printf("60 s of tone phrases at %.0fx real time, tone model, %d runs\n", kSpeed, runs);
  std::printf("%-5s %22s %30s %10s\n", "run", "Return to text (ms)",
              "final transcription audio (s)", "previews");
  std::vector<double> latencies;
  for (int run = 1; run <= runs; ++run) {
    Figures f = runOnce(audio, asr);
    latencies.push_back(f.returnToTextMs);
    std::printf("%-5d %22.1f %24.2f of 60 %10d\n", run, f.returnToTextMs, f.finalAudioSeconds,
                f.previews);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("median Return to text: %.1f ms\n", latencies[latencies.size() / 2]);
  fs::remove_all(folder);
  return 0;
}
