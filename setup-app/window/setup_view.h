#pragma once
// SetupView: the setup window's state (installed, upToDate, enabled, running, message, busy) and
// its actions (install, uninstall, refresh), with the installer behind every decision. QML binds to
// its properties; the layout lives in qml/SetupView.qml. Thread-safety: main thread only (a QObject
// of the GUI thread).

#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>
#include <tuple>

#include "installer.h"
#include "model_choice.h"

namespace ruvelo::setup {

// sRGB (47, 91, 234) / 255, opacity 1: the accent colour of the setup window.
inline constexpr int kKeycapBlueRed = 47;
inline constexpr int kKeycapBlueGreen = 91;
inline constexpr int kKeycapBlueBlue = 234;

class SetupView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool installed READ installed NOTIFY statusChanged)
  Q_PROPERTY(bool upToDate READ upToDate NOTIFY statusChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY statusChanged)
  Q_PROPERTY(bool running READ running NOTIFY statusChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
  Q_PROPERTY(QString problem READ problem NOTIFY statusChanged)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY statusChanged)
  // The system (a package) provides Ruvelo: what the window says of it.
  Q_PROPERTY(bool systemProvided READ systemProvided NOTIFY statusChanged)
  Q_PROPERTY(QString packageNote READ packageNote CONSTANT)
  // The footer's remove action: "Uninstall" for the user's copy, "Turn Off" for the system's.
  Q_PROPERTY(bool canRemove READ canRemove NOTIFY statusChanged)
  Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY statusChanged)
  // A copy of the user's own beside the system's, offered for removal.
  Q_PROPERTY(bool leftoverCopy READ leftoverCopy NOTIFY statusChanged)
  Q_PROPERTY(QString leftoverNote READ leftoverNote CONSTANT)
  Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString productHost READ productHost CONSTANT)
  Q_PROPERTY(QUrl productPage READ productPage CONSTANT)
  // The texts that name the desktop's keys and menus, from the installer's texts.
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString switchHowTo READ switchHowTo CONSTANT)
  Q_PROPERTY(QString layoutHowTo READ layoutHowTo CONSTANT)
  Q_PROPERTY(QString voiceHowTo READ voiceHowTo CONSTANT)
  // Which input method framework serves Ruvelo (IBus or fcitx5).
  Q_PROPERTY(QString frameworkNote READ frameworkNote CONSTANT)
  // Which voice model the input method uses, and for the demonstration model what it can do.
  Q_PROPERTY(QString voiceModel READ voiceModel NOTIFY voiceModelChanged)

 public:
  // Reads the status from the installer at creation. productPage: the setup app's web page.
  SetupView(const Installer& installer, Desktop& desktop, QUrl productPage,
            QObject* parent = nullptr);
  ~SetupView() override;
  SetupView(const SetupView&) = delete;
  SetupView& operator=(const SetupView&) = delete;

  bool installed() const { return installed_; }
  bool upToDate() const { return upToDate_; }
  bool enabled() const { return enabled_; }
  bool running() const { return running_; }
  // Ruvelo is on: installed, up to date, enabled, and the input system serves it now.
  bool ready() const { return installed_ && upToDate_ && enabled_ && running_; }
  // What keeps an installed, enabled Ruvelo from typing and what to do; empty otherwise.
  QString problem() const { return problem_; }
  // "Turn On Ruvelo" when the system provides it, "Update Ruvelo" when installed and out of date,
  // "Install Ruvelo" otherwise.
  QString primaryTitle() const;
  bool systemProvided() const { return systemProvided_; }
  QString packageNote() const { return text(&UserTexts::providedBySystem); }
  // Whether there is something to remove or turn off: the system's copy while it is on, the
  // user's copy whenever it is there.
  bool canRemove() const { return systemProvided_ ? enabled_ : installed_; }
  QString removeTitle() const;
  bool leftoverCopy() const { return systemProvided_ && homeCopy_; }
  QString leftoverNote() const { return text(&UserTexts::leftoverCopy); }
  bool hasMessage() const { return message_.has_value(); }
  QString message() const { return message_.value_or(QString()); }
  bool busy() const { return busy_; }
  QString productHost() const { return productPage_.host(); }
  QUrl productPage() const { return productPage_; }
  QString subtitle() const { return text(&UserTexts::setupSubtitle); }
  QString switchHowTo() const { return text(&UserTexts::switchHowTo); }
  QString layoutHowTo() const { return text(&UserTexts::layoutHowTo); }
  QString voiceHowTo() const { return text(&UserTexts::voiceHowTo); }
  QString frameworkNote() const { return text(&UserTexts::frameworkNote); }
  QString voiceModel() const { return voiceModel_; }

  // Reads the status again whenever the watch tells of a change made by another program (an
  // install or removal elsewhere). Either may go first.
  void follow(StateWatch& watch);

  // Shows the model chosen from folders (chooseModelFolder: from the files, without loading it).
  void setVoiceModel(const ModelChoice& choice, const ModelFolders& folders);
  // What the window says of that model, in the texts' words; folders are written as people read
  // them (folderForPeople).
  static QString voiceModelText(const ModelChoice& choice, const ModelFolders& folders,
                                const UserTexts& texts, const EnvironmentLookup& environment);

  Q_INVOKABLE void install();
  Q_INVOKABLE void uninstall();
  Q_INVOKABLE void removeLeftoverCopy();
  // Reads the state again after a change made elsewhere; a message of this window's last action
  // goes when the state it was about has changed.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openInputSettings();
  Q_INVOKABLE void openProductPage();
  // text broken into lines that keep Burmese syllables whole (panel::burmeseLines), for the
  // window's wrapping texts.
  Q_INVOKABLE QString inLines(const QString& text, const QFont& font, double width) const;
  // Asks for the keyboard layout window, which the application shows.
  Q_INVOKABLE void showKeyboardLayout() { emit keyboardLayoutRequested(); }

  // The web page named by the setup app's "RVProductPage", or the default one.
  static QUrl productPageFrom(const PlistDict& appInfo);

 signals:
  void statusChanged();
  void messageChanged();
  void busyChanged();
  void keyboardLayoutRequested();
  void voiceModelChanged();

 private:
  void setMessage(const std::string& text);
  QString text(std::string UserTexts::*member) const {
    return QString::fromStdString(installer_.texts().*member);
  }
  void setBusy(bool busy);
  void readRunning();
  // Reads every part of the state from the installer and tells QML.
  void readState();
  // What a message is about: installed, up to date, enabled, provided by the system, home copy.
  std::tuple<bool, bool, bool, bool, bool> shownState() const;

  const Installer& installer_;
  Desktop& desktop_;
  QUrl productPage_;
  bool installed_;
  bool upToDate_;
  bool enabled_;
  bool running_;
  bool systemProvided_;
  bool homeCopy_;
  QString problem_;
  std::optional<QString> message_;
  QString voiceModel_;
  bool busy_ = false;
};

}  // namespace ruvelo::setup
