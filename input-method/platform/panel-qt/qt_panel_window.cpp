#include "qt_panel_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>
#include <QUrl>
#include <QVariantMap>
#include <cmath>

#include "catalogue.h"
#include "compositor_check.h"
#include "desktop_color_scheme.h"
#include "qml_palette.h"

namespace ruvelo::panel {
namespace {

PanelRect toPanelRect(const QRect& rect) {
  return PanelRect{static_cast<double>(rect.x()), static_cast<double>(rect.y()),
                   static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

PanelSurface panelSurface(bool compositing) {
  if (compositing) return PanelSurface{kShadowMargin, false};
  return PanelSurface{0, true};
}

CompositingCheck desktopCompositing() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return [] { return true; };
  auto check =
      std::make_shared<display::X11CompositorCheck>(qEnvironmentVariable("DISPLAY").toStdString());
  return [check] { return check->compositing(); };
}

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
                             const UserTexts& texts, ScreenSource screens,
                             CompositingCheck compositing,
                             std::shared_ptr<ColorSchemeSource> colorScheme)
    : screens_(std::move(screens)),
      compositing_(std::move(compositing)),
      colorScheme_(std::move(colorScheme)),
      model_(std::make_unique<VoicePanelModel>(std::move(state), std::move(actions), texts)),
      view_(std::make_unique<QQuickView>()) {
  // A tool window without a frame that stays on top and never takes the keyboard from the
  // application being typed into; its buttons still get clicks. It bypasses the window manager
  // (override-redirect on X11), like an input method's candidate window: managers such as
  // weston's for Xwayland otherwise choose its position themselves, and none can give it focus.
  view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
  QSurfaceFormat format = view_->format();
  format.setAlphaBufferSize(8);
  view_->setFormat(format);
  view_->setColor(Qt::transparent);
  view_->setTitle(QString::fromStdString(translated("Voice typing")));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  scheme_ = colorScheme_ ? colorScheme_->current() : ColorScheme::light;
  view_->setInitialProperties(
      {{QStringLiteral("panel"), QVariant::fromValue(model_.get())},
       {QStringLiteral("margin"), kShadowMargin},
       {QStringLiteral("theme"), appearance::qmlPalette(appearance::Window::panel, scheme_)}});
  view_->setSource(QUrl(QStringLiteral("qrc:/ruvelo/panel/qml/VoicePanel.qml")));
  PanelSize size = fittingSize();
  view_->resize(rounded(size.width + 2 * kShadowMargin), rounded(size.height + 2 * kShadowMargin));
  // A change of scheme while the panel shows recolours it at once.
  if (colorScheme_) {
    colorScheme_->watch([this] {
      if (view_->isVisible()) useColorScheme(colorScheme_->current());
    });
  }
}

void QtPanelWindow::useColorScheme(ColorScheme scheme) {
  if (scheme == scheme_) return;
  scheme_ = scheme;
  if (QQuickItem* root = view_->rootObject()) {
    root->setProperty("theme", appearance::qmlPalette(appearance::Window::panel, scheme));
    view_->setColor(root->property("windowColor").value<QColor>());
  }
}

void QtPanelWindow::useSurface(const PanelSurface& surface) {
  if (surface == surface_) return;
  surface_ = surface;
  if (QQuickItem* root = view_->rootObject()) {
    root->setProperty("margin", surface.margin);
    root->setProperty("opaque", surface.opaque);
    view_->setColor(root->property("windowColor").value<QColor>());
  }
  placeWindow();
}

void QtPanelWindow::placeWindow() {
  const double margin = surface_.margin;
  if (card_) {
    view_->setGeometry(rounded(card_->x - margin), rounded(card_->y - margin),
                       rounded(card_->width + 2 * margin), rounded(card_->height + 2 * margin));
  } else {
    const PanelSize size = fittingSize();
    view_->resize(rounded(size.width + 2 * margin), rounded(size.height + 2 * margin));
  }
  view_->update();
}

QtPanelWindow::~QtPanelWindow() {
  if (colorScheme_) colorScheme_->watch({});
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
  card_ = frame;
  placeWindow();
}

void QtPanelWindow::orderFront() {
  // Asked at every showing: a compositing manager may have started or stopped since the last.
  useSurface(panelSurface(compositing_ ? compositing_() : true));
  if (colorScheme_) useColorScheme(colorScheme_->current());
  // show() without requestActivate(): the window appears without taking focus. A window that
  // is already shown may be under others: raise it.
  if (view_->isVisible()) {
    view_->raise();
  } else {
    view_->show();
  }
}

void QtPanelWindow::orderOut() { view_->hide(); }

void QtPanelWindow::warmUp() {
  // The native window exists from now on (unmapped): the first showing only maps it, and does
  // not load the platform's window code while the recogniser's libraries load on another thread.
  view_->create();
  view_->grabWindow();
}

PanelRect QtPanelWindow::cardFrame() const {
  const QRect geometry = view_->geometry();
  const double margin = surface_.margin;
  return PanelRect{geometry.x() + margin, geometry.y() + margin, geometry.width() - 2 * margin,
                   geometry.height() - 2 * margin};
}

PanelWindowFactory qtPanelWindowFactory(UserTexts texts, ScreenSource screens,
                                        CompositingCheck compositing,
                                        std::shared_ptr<ColorSchemeSource> colorScheme) {
  return [texts = std::move(texts), screens = std::move(screens),
          compositing = std::move(compositing), colorScheme = std::move(colorScheme)](
             std::shared_ptr<VoiceState> state, PanelActions actions) {
    return std::make_unique<QtPanelWindow>(std::move(state), std::move(actions), texts, screens,
                                           compositing,
                                           colorScheme ? colorScheme : desktopColorScheme());
  };
}

}  // namespace ruvelo::panel
