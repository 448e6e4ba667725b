// ruvelo-panel-preview [--resources DIR] [--speed X] [--screenshots DIR] [AUDIO]
//
// Runs one voice typing session whose microphone is an audio file (played at real time, or X
// times faster) and shows the voice panel for it, as the input method would: the panel appears
// listening, previews grow in it, Done or the end of the file finishes, and the panel closes when
// the final text is ready (the text itself goes nowhere). The close button cancels. The program
// ends a second after the panel closes.
//
// Defaults: the tone test model (tests/fixtures/acoustic/tone) and its recording. With
// --screenshots, the panel is saved as DIR/preview-<phase>.png a moment after each change, so the
// files hold the last look of each phase.
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string_view>

#include "bundle.h"
#include "desktop_linux.h"
#include "file_capture.h"
#include "linux_texts.h"
#include "myanmar_asr_recogniser.h"
#include "qt_dispatcher.h"
#include "qt_panel_window.h"
#include "runtime_loader.h"
#include "voice_typing.h"

namespace {

// The permission is always granted here, so there is never a settings page to open.
class NoUrls final : public ruvelo::UrlOpener {
 public:
  void open(std::string_view) override {}
};

const char* phaseName(const ruvelo::Phase& phase) {
  switch (phase.kind()) {
    case ruvelo::Phase::Kind::message:
      return "message";
    case ruvelo::Phase::Kind::listening:
      return "listening";
    case ruvelo::Phase::Kind::writing:
      return "writing";
    case ruvelo::Phase::Kind::idle:
      break;
  }
  return "idle";
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("ruvelo-panel-preview"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Shows the voice panel for a voice session that listens to an audio file."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("resources"),
                    QStringLiteral("Folder with MyanmarASR.mlmodelc, vocab.json and "
                                   "syllable_pairs.tsv (default: the tone test model)."),
                    QStringLiteral("dir"), QStringLiteral(RUVELO_PREVIEW_RESOURCES)});
  parser.addOption({QStringLiteral("speed"),
                    QStringLiteral("Playback speed, 1 for real time (default 1)."),
                    QStringLiteral("x"), QStringLiteral("1")});
  parser.addOption({QStringLiteral("screenshots"),
                    QStringLiteral("Save the panel as preview-<phase>.png in this folder."),
                    QStringLiteral("dir")});
  parser.addPositionalArgument(QStringLiteral("audio"),
                               QStringLiteral("An audio file (default: the tone recording)."));
  parser.process(app);

  bool speedOk = false;
  const double speed = parser.value(QStringLiteral("speed")).toDouble(&speedOk);
  if (!speedOk || speed <= 0) {
    std::fprintf(stderr, "ruvelo-panel-preview: --speed takes a number above zero\n");
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  const QString audio =
      positional.isEmpty() ? QStringLiteral(RUVELO_PREVIEW_AUDIO) : positional.constFirst();
  const QString shots = parser.value(QStringLiteral("screenshots"));
  if (!shots.isEmpty()) QDir().mkpath(shots);

  ruvelo::QtDispatcher dispatch;
  ruvelo::VoiceTyping* session = nullptr;  // set below; lives until main returns
  ruvelo::FileCaptureBackend capture({
      .file = audio.toStdString(),
      .speed = speed,
      .framesPerBuffer = 4096,
      // The end of the file is the end of speaking: finish, as the Done button would.
      .onEnd =
          [&dispatch, &session] {
            dispatch.postMain([&session] {
              if (session) session->finish();
            });
          },
  });
  ruvelo::AlwaysAuthorizedMicrophone permission;
  NoUrls urls;
  auto bundle = std::make_shared<ruvelo::FolderBundle>(
      parser.value(QStringLiteral("resources")).toStdString());
  ruvelo::panel::QtPanelWindow* panel = nullptr;
  const ruvelo::UserTexts texts = ruvelo::linuxUserTexts();
  auto makePanel = ruvelo::panel::qtPanelWindowFactory(texts);

  ruvelo::VoiceTyping typing(ruvelo::VoiceServices{
      .dispatch = dispatch,
      .capture = capture,
      .permission = permission,
      .urls = urls,
      .recogniser = ruvelo::myanmarAsrFactory(bundle, [] { return ruvelo::createTorchRuntime(); }),
      .phraseCut = ruvelo::myanmarAsrPhraseCut(),
      .panel =
          [&panel, &makePanel](std::shared_ptr<ruvelo::VoiceState> state,
                               ruvelo::PanelActions actions) {
            auto window = makePanel(std::move(state), std::move(actions));
            panel = dynamic_cast<ruvelo::panel::QtPanelWindow*>(window.get());
            return window;
          },
      .texts = texts,
      .type = {},
      .recogniserReleased = {},
  });
  session = &typing;

  auto snapshot = [&] {
    if (shots.isEmpty() || panel == nullptr || !panel->window().isVisible()) return;
    const char* name = phaseName(typing.state().phase());
    QImage image = panel->window().grabWindow();
    image.save(QDir(shots).filePath(QStringLiteral("preview-%1.png").arg(QLatin1String(name))));
  };
  bool started = false;
  typing.state().observe([&](ruvelo::VoiceState::Property property) {
    if (property == ruvelo::VoiceState::Property::level) return;
    const ruvelo::Phase& phase = typing.state().phase();
    if (property == ruvelo::VoiceState::Property::phase) {
      std::fprintf(stderr, "panel: %s\n", phaseName(phase));
      if (phase.isListening()) started = true;
      if (phase.isIdle() && started)
        QTimer::singleShot(1000, &app, [] { QGuiApplication::quit(); });
    }
    QTimer::singleShot(200, &app, snapshot);
  });

  typing.start();
  if (typing.state().phase().isMessage()) {
    std::fprintf(stderr, "ruvelo-panel-preview: %s\n", typing.state().phase().text().c_str());
    QTimer::singleShot(3000, &app, [] { QGuiApplication::exit(1); });
  }
  const int code = QGuiApplication::exec();
  session = nullptr;
  return code;
}
