#include "layout_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "catalogue.h"

namespace ruvelo::layout {
namespace {

// The gap between the window and the bottom of the screen's available area.
constexpr int kBottomGap = 48;
// How long the window stays put before its new place is written.
constexpr int kRememberDelayMs = 500;

std::optional<QPoint> readPlace(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  std::ifstream in(file);
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parseLayoutPlace(text);
}

}  // namespace

std::filesystem::path defaultLayoutPlaceFile() {
  std::filesystem::path state;
  if (const char* value = std::getenv("XDG_STATE_HOME"); value != nullptr && *value == '/') {
    state = value;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return state / "ruvelo" / "layout-window-place";
}

std::optional<QPoint> parseLayoutPlace(const std::string& text) {
  std::istringstream in(text);
  long x = 0;
  long y = 0;
  if (!(in >> x >> y)) return std::nullopt;
  std::string rest;
  if (in >> rest) return std::nullopt;
  constexpr long kLimit = 1 << 20;
  if (x < -kLimit || x > kLimit || y < -kLimit || y > kLimit) return std::nullopt;
  return QPoint(static_cast<int>(x), static_cast<int>(y));
}

QPoint bottomCentre(const QRect& available, const QSize& size) {
  const int x = available.x() + (available.width() - size.width()) / 2;
  const int y = available.y() + std::max(0, available.height() - size.height() - kBottomGap);
  return {std::max(available.x(), x), y};
}

LayoutWindow::LayoutWindow(std::shared_ptr<ColorSchemeSource> colorScheme,
                           std::filesystem::path placeFile)
    : colorScheme_(std::move(colorScheme)),
      placeFile_(std::move(placeFile)),
      model_(std::make_unique<LayoutViewModel>(buildKeyboardLayout())),
      view_(std::make_unique<QQuickView>()) {
  model_->setDark(colorScheme_->current() == ColorScheme::dark);
  colorScheme_->watch([this] { model_->setDark(colorScheme_->current() == ColorScheme::dark); });
  // Like the voice panel: a tool window without a frame that stays on top and never takes the
  // keyboard from the application being typed into; its buttons still get clicks.
  view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus);
  view_->setTitle(QString::fromStdString(translated("Ruvelo keyboard layout")));
  view_->setResizeMode(QQuickView::SizeViewToRootObject);
  view_->setInitialProperties({{QStringLiteral("layout"), QVariant::fromValue(model_.get())}});
  view_->setSource(QUrl(QStringLiteral("qrc:/ruvelo/layout/qml/KeyboardLayoutView.qml")));
  QObject::connect(model_.get(), &LayoutViewModel::closeRequested, view_.get(), &QWindow::hide);
  // The user drags the window through the window manager: its new place is written once it stays.
  rememberSoon_.setSingleShot(true);
  rememberSoon_.setInterval(kRememberDelayMs);
  QObject::connect(&rememberSoon_, &QTimer::timeout, [this] { rememberPlace(); });
  for (auto changed : {&QWindow::xChanged, &QWindow::yChanged}) {
    QObject::connect(view_.get(), changed, &rememberSoon_, [this] {
      if (view_->isVisible()) rememberSoon_.start();
    });
  }
}

QPoint LayoutWindow::openingPlace() const {
  const QSize size = view_->size();
  if (std::optional<QPoint> remembered = readPlace(placeFile_)) {
    // Kept only while enough of the window lies on a screen to drag it back.
    const QRect place(*remembered, size);
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect overlap = screen->availableGeometry().intersected(place);
      if (overlap.width() >= size.width() / 2 && overlap.height() >= size.height() / 2) {
        return *remembered;
      }
    }
  }
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? bottomCentre(screen->availableGeometry(), size) : QPoint();
}

void LayoutWindow::rememberPlace() {
  const QPoint place = view_->position();
  if (placeFile_.empty() || placedAt_ == place) return;
  std::error_code error;
  std::filesystem::create_directories(placeFile_.parent_path(), error);
  std::ofstream out(placeFile_, std::ios::trunc);
  out << place.x() << ' ' << place.y() << '\n';
  placedAt_ = place;
}

LayoutWindow::~LayoutWindow() {
  colorScheme_->watch({});
  // The view's items bind to the model: let them go first.
  view_.reset();
}

void LayoutWindow::show() {
  model_->setDark(colorScheme_->current() == ColorScheme::dark);
  // show() without requestActivate(): the window appears without taking focus.
  if (view_->isVisible()) {
    view_->raise();
  } else {
    placedAt_ = openingPlace();
    view_->setPosition(*placedAt_);
    view_->show();
  }
}

void LayoutWindow::hide() { view_->hide(); }

bool LayoutWindow::isVisible() const { return view_->isVisible(); }

QImage renderLayoutImage(bool shifted, bool dark) {
  LayoutWindow window(
      std::make_shared<FixedColorScheme>(dark ? ColorScheme::dark : ColorScheme::light), {});
  window.model().setShiftLocked(shifted);
  window.window().show();
  return window.window().grabWindow();
}

}  // namespace ruvelo::layout
