#pragma once
// The setup window with its view over the fake installer platform, for the window tests: offscreen
// (setup_window_test.cpp) and under real window managers (window_manager_test.cpp).

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "fake_setup_platform.h"
#include "linux_texts.h"
#include "setup_view.h"
#include "setup_window.h"
#include "test_language.h"

namespace ruvelo::setup::testing {

// The texts of a GNOME desktop that switches with Super+Space.
inline UserTexts gnomeTexts() { return linuxTexts(LinuxDesktopFacts{true, {"Super+Space"}}); }

// A window with its view over a fake platform arranged by the caller, in GNOME's words unless the
// caller sets others.
class WindowFixture {
 public:
  explicit WindowFixture(const std::function<void(FakePlatform&)>& arrange,
                         ColorScheme colorScheme = ColorScheme::light)
      : scheme(std::make_shared<FixedColorScheme>(colorScheme)) {
    platform_.texts = gnomeTexts();
    if (arrange) arrange(platform_);
    installer_.emplace(platform_.installer());
    view_ =
        std::make_unique<SetupView>(*installer_, platform_.desktop, QUrl("https://ruvelo.org/"));
    window_ = createSetupWindow(engine_, *view_, this->scheme);
  }

  // The fake desktop's colour scheme.
  const std::shared_ptr<FixedColorScheme> scheme;

  QQuickWindow* window() const { return window_; }
  SetupView& view() { return *view_; }
  FakePlatform& platform() { return platform_; }

  QQuickItem* item(const char* name) const {
    return window_ ? window_->findChild<QQuickItem*>(name) : nullptr;
  }
  bool shown(const char* name) const {
    QQuickItem* found = item(name);
    return found != nullptr && found->isVisible();
  }
  // The item's text as read: without the line breaks laid into Burmese texts.
  QString text(const char* name) const {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString().remove(QLatin1Char('\n')) : QString();
  }
  QImage grab() {
    QTest::qWait(50);
    return window_->grabWindow();
  }
  // Saves the window as a screenshot named `name`.png.
  void save(const char* name) {
    QDir().mkpath(
        QString::fromStdString(::ruvelo::testing::screenshotFolder(RUVELO_SCREENSHOT_DIR)));
    grab().save(QString::fromStdString(::ruvelo::testing::screenshotFolder(RUVELO_SCREENSHOT_DIR)) +
                "/" + name + ".png");
  }
  // Scrolls the window's content, as a person would, until the item is wholly in view (the window
  // is shorter than its content on a short screen, such as the offscreen platform's 800 x 600).
  void scrollIntoView(QQuickItem& target) {
    QQuickItem* scroller = item("scroller");
    if (scroller == nullptr || !scroller->property("interactive").toBool()) return;
    const qreal top = target.mapToItem(item("content"), QPointF(0, 0)).y();
    const qreal visible = scroller->height();
    const qreal contentY = scroller->property("contentY").toReal();
    if (top < contentY) {
      scroller->setProperty("contentY", top);
    } else if (top + target.height() > contentY + visible) {
      scroller->setProperty("contentY", top + target.height() - visible);
    }
    QTest::qWait(20);
  }

  void click(const char* name) {
    QQuickItem* target = item(name);
    ASSERT_NE(target, nullptr) << name;
    scrollIntoView(*target);
    QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }

 private:
  FakePlatform platform_;
  std::optional<Installer> installer_;
  std::unique_ptr<SetupView> view_;
  QQmlApplicationEngine engine_;
  QQuickWindow* window_ = nullptr;
};

}  // namespace ruvelo::setup::testing
