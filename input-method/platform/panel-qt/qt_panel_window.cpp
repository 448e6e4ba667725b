#include "qt_panel_window.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>
#include <QUrl>
#include <QVariantMap>
#include <cmath>

namespace ruvelo::panel {
namespace {

PanelRect toPanelRect(const QRect& rect) {
  return PanelRect{static_cast<double>(rect.x()), static_cast<double>(rect.y()),
                   static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

ScreenSource ScreenSource::desktop() {
  return ScreenSource{
      [] {
        std::optional<PanelRect> area;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
          area = toPanelRect(screen->availableGeometry());
        }
        return area;
      },
      [] {
        std::vector<PanelRect> areas;
        for (QScreen* screen : QGuiApplication::screens()) {
          areas.push_back(toPanelRect(screen->availableGeometry()));
        }
        return areas;
      },
  };
}

QtPanelWindow::QtPanelWindow(std::shared_ptr<VoiceState> state, PanelActions actions,
                             const UserTexts& texts, ScreenSource screens)
    : screens_(std::move(screens)),
      model_(std::make_unique<VoicePanelModel>(std::move(state), std::move(actions), texts)),
      view_(std::make_unique<QQuickView>()) {
  // A tool window without a frame that stays on top and never takes the keyboard from the
  // application being typed into; its buttons still get clicks.
  view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus);
  QSurfaceFormat format = view_->format();
  format.setAlphaBufferSize(8);
  view_->setFormat(format);
  view_->setColor(Qt::transparent);
  view_->setTitle(QStringLiteral("Voice typing"));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(model_.get())},
                               {QStringLiteral("margin"), kShadowMargin}});
  view_->setSource(QUrl(QStringLiteral("qrc:/ruvelo/panel/qml/VoicePanel.qml")));
  PanelSize size = fittingSize();
  view_->resize(rounded(size.width + 2 * kShadowMargin), rounded(size.height + 2 * kShadowMargin));
}

QtPanelWindow::~QtPanelWindow() {
  // The view's items bind to the model: let them go first.
  view_.reset();
}

PanelSize QtPanelWindow::fittingSize() {
  QQuickItem* root = view_->rootObject();
  if (root == nullptr) return PanelSize{kPanelWidth, kHeaderHeight};
  return PanelSize{root->property("fittingWidth").toDouble(),
                   root->property("fittingHeight").toDouble()};
}

std::optional<PanelRect> QtPanelWindow::mainScreenArea() {
  return screens_.main ? screens_.main() : std::nullopt;
}

std::vector<PanelRect> QtPanelWindow::screenAreas() {
  return screens_.all ? screens_.all() : std::vector<PanelRect>{};
}

void QtPanelWindow::setFrame(const PanelRect& frame) {
  view_->setGeometry(rounded(frame.x - kShadowMargin), rounded(frame.y - kShadowMargin),
                     rounded(frame.width + 2 * kShadowMargin),
                     rounded(frame.height + 2 * kShadowMargin));
  view_->update();
}

void QtPanelWindow::orderFront() {
  // show() without requestActivate(): the window appears without taking focus. A window that
  // is already shown may be under others: raise it.
  if (view_->isVisible()) {
    view_->raise();
  } else {
    view_->show();
  }
}

void QtPanelWindow::orderOut() { view_->hide(); }

PanelRect QtPanelWindow::cardFrame() const {
  QRect geometry = view_->geometry();
  return PanelRect{geometry.x() + kShadowMargin, geometry.y() + kShadowMargin,
                   geometry.width() - 2 * kShadowMargin, geometry.height() - 2 * kShadowMargin};
}

PanelWindowFactory qtPanelWindowFactory(UserTexts texts, ScreenSource screens) {
  return [texts = std::move(texts), screens = std::move(screens)](std::shared_ptr<VoiceState> state,
                                                                  PanelActions actions) {
    return std::make_unique<QtPanelWindow>(std::move(state), std::move(actions), texts, screens);
  };
}

}  // namespace ruvelo::panel
