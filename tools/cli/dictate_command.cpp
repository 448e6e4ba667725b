// ruvelo-cli dictate: an audio file (or the microphone) through the real voice typing session:
// the file-backed or PulseAudio capture, the recorder, the session with its work queue, preview
// timer and recogniser, and an input controller whose client receives the final text. Prints each
// preview the session applies and then the final text as JSON lines with the time since the
// recording started.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "audio_file.h"
#include "bundle.h"
#include "command_model.h"
#include "commands.h"
#include "default_resources.h"
#include "desktop_linux.h"
#include "file_capture.h"
#include "input_controller.h"
#include "linux_texts.h"
#include "main_loop.h"
#include "myanmar_asr.h"
#include "myanmar_asr_recogniser.h"
#include "pulse_capture.h"
#include "runtime_loader.h"
#include "voice_typing.h"

namespace ruvelo::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelp =
    "Usage: ruvelo-cli dictate [--resources DIR] [--speed X] AUDIO\n"
    "       ruvelo-cli dictate [--resources DIR] --mic\n"
    "Plays AUDIO (as for transcribe) through the voice typing session as if the microphone had\n"
    "captured it, or records the microphone until Return is pressed, and prints one JSON line per\n"
    "preview shown, {\"t\": seconds, \"preview\": text}, then {\"t\": seconds, \"final\": text}.\n"
    "  --resources DIR  folder holding MyanmarASR.mlmodelc, vocab.json and syllable_pairs.tsv\n"
    "                   (default: as for transcribe)\n"
    "  --speed X        play the file X times faster than real time (default 1)\n"
    "  --mic            record from the default microphone; the level and the preview are shown\n"
    "                   on the terminal\n";

struct Options {
  std::optional<fs::path> resources;
  std::optional<fs::path> audio;
  double speed = 1.0;
  bool mic = false;
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "ruvelo-cli dictate: %s\n\n%.*s", problem.c_str(),
               static_cast<int>(kHelp.size()), kHelp.data());
  return kExitUsage;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The JSON string literal of text (UTF-8 kept as it is).
std::string jsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The client of the command's input controller: keeps what the session types.
class CollectingClient final : public TextClient {
 public:
  void setMarkedText(std::u32string_view, TextRange, TextRange) override {}
  void insertText(std::u32string_view text, TextRange) override { inserted += utf8(text); }
  std::string inserted;
};

class NoUrlOpener final : public UrlOpener {
 public:
  void open(std::string_view) override {}
};

// What the terminal shows while recording from the microphone: a level meter and the end of the
// preview, redrawn on one line of standard error.
class TerminalMeter {
 public:
  void show(float level, const std::string& preview) {
    constexpr int kWidth = 20;
    int filled = static_cast<int>(level * kWidth + 0.5f);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, ' ');
    std::fprintf(stderr, "\r\033[K[%s] %s", bar.c_str(), tail(preview, 60).c_str());
    std::fflush(stderr);
  }
  void end() { std::fprintf(stderr, "\r\033[K"); }

 private:
  // The last `count` code points of UTF-8 text.
  static std::string tail(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    while (start > 0 && count > 0) {
      --start;
      if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) --count;
    }
    return (start > 0 ? "…" : "") + text.substr(start);
  }
};

// Posts finish to the main loop when a line (Return) arrives on standard input.
class ReturnWatcher {
 public:
  explicit ReturnWatcher(std::function<void()> onReturn)
      : thread_([this, onReturn = std::move(onReturn)] {
          while (!stopping_) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 100) <= 0) continue;
            char c = 0;
            ssize_t n = read(STDIN_FILENO, &c, 1);
            if (n <= 0 || c == '\n') {
              onReturn();
              return;
            }
          }
        }) {}
  ~ReturnWatcher() {
    stopping_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

int dictate(const Options& options) {
  // The recogniser is built before recording, so that a missing model is an error here rather
  // than an empty text; the session is then handed that one recogniser. A passed-over user model
  // is reported here, so the session is given no notice to show.
  std::shared_ptr<Recogniser> recogniser;
  try {
    recogniser = asrRecogniser(
        loadCommandModel("dictate", options.resources, true, createTorchRuntime).asr, {});
  } catch (const MyanmarAsr::LoadError& error) {
    std::fprintf(stderr, "ruvelo-cli dictate: %s (looked in %s)\n", error.what(),
                 options.resources.value_or(defaultResources()).c_str());
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ruvelo-cli dictate: The voice model could not be loaded: %s\n",
                 error.what());
    return kExitFailure;
  }

  MainLoop loop;
  // Return, or the end of the file: set once the session exists; always run on the main loop.
  std::function<void()> pressReturn = [] {};
  std::unique_ptr<CaptureBackend> capture;
  if (options.mic) {
    capture = std::make_unique<PulseCaptureBackend>();
  } else {
    capture = std::make_unique<FileCaptureBackend>(FileCaptureBackend::Options{
        .file = *options.audio, .speed = options.speed, .onEnd = [&loop, &pressReturn] {
          loop.postMain([&pressReturn] { pressReturn(); });
        }});
  }
  AlwaysAuthorizedMicrophone permission;
  NoUrlOpener urls;
  CollectingClient client;
  InputHost input;
  InputController controller(&client, &input);
  controller.activateServer();

  VoiceTyping session(VoiceServices{
      .dispatch = loop,
      .capture = *capture,
      .permission = permission,
      .urls = urls,
      .recogniser = [recogniser] { return recogniser; },
      .phraseCut = myanmarAsrPhraseCut(),
      .panel = {},
      .texts = linuxUserTexts(),
      .type = [&input](std::string_view text) { input.typeIntoCurrent(text); },
      .recogniserReleased = {},
  });
  pressReturn = [&session] { session.finish(); };

  const auto begin = std::chrono::steady_clock::now();
  auto seconds = [begin] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  TerminalMeter meter;
  const bool showMeter = options.mic && isatty(STDERR_FILENO);
  session.setPreviewObserver([&](const std::string& text) {
    std::printf("{\"t\": %.3f, \"preview\": %s}\n", seconds(), jsonString(text).c_str());
    std::fflush(stdout);
  });
  // A failure (the microphone, the sound server, the model) is told on standard error and ends the
  // command with a failure status, after the final text of what was recorded, if any, is printed.
  bool failed = false;
  session.setDeliveryObserver([&] {
    if (showMeter) meter.end();
    std::printf("{\"t\": %.3f, \"final\": %s}\n", seconds(), jsonString(client.inserted).c_str());
    std::fflush(stdout);
    loop.quit(failed ? kExitFailure : kExitOk);
  });
  session.state().observe([&](VoiceState::Property property) {
    const Phase& phase = session.state().phase();
    if (showMeter && phase.isListening())
      meter.show(session.state().level(), session.state().text());
    if (property != VoiceState::Property::phase || !phase.isMessage()) return;
    if (showMeter) meter.end();
    std::fprintf(stderr, "ruvelo-cli dictate: %s\n", phase.text().c_str());
    failed = true;
    if (!session.finalTextPending()) loop.quit(kExitFailure);
  });

  std::optional<ReturnWatcher> watcher;
  if (options.mic) {
    std::fprintf(stderr, "Recording. Press Return to type it.\n");
    watcher.emplace([&loop, &pressReturn] { loop.postMain([&pressReturn] { pressReturn(); }); });
  }
  loop.postMain([&session] { session.start(); });
  int status = loop.run();
  watcher.reset();
  return status;
}

}  // namespace

int runDictate(const Arguments& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      return kExitOk;
    } else if (arg == "--mic") {
      options.mic = true;
    } else if (arg == "--resources") {
      if (i + 1 == args.size()) return usage("--resources needs a folder");
      options.resources = args[++i];
    } else if (arg == "--speed") {
      if (i + 1 == args.size()) return usage("--speed needs a number");
      const std::string& value = args[++i];
      std::size_t used = 0;
      try {
        options.speed = std::stod(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != value.size() || !(options.speed > 0.0) || options.speed > 1000.0) {
        return usage("--speed needs a number above 0 and at most 1000, not " + value);
      }
    } else if (arg.starts_with("--")) {
      return usage("unknown option " + arg);
    } else if (options.audio) {
      return usage("give one audio file");
    } else {
      options.audio = arg;
    }
  }
  if (options.mic == options.audio.has_value()) return usage("give an audio file or --mic");

  std::error_code error;
  if (options.resources && !fs::is_directory(*options.resources, error)) {
    return usage("the resources folder " + options.resources->string() + " does not exist");
  }
  if (options.audio) {
    try {
      audio::AudioFileReader check(*options.audio);
    } catch (const audio::AudioFileError& e) {
      std::fprintf(stderr, "ruvelo-cli dictate: %s\n", e.what());
      return kExitUsage;
    }
  }
  return dictate(options);
}

}  // namespace ruvelo::cli
