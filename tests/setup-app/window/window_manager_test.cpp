// The setup window under a real window manager (openbox under Xvfb; GNOME Shell through Xwayland
// when run by window_manager_session.sh --gnome-shell): after every change of state the X window
// is exactly as large as its content, its WM_NORMAL_HINTS say the same, the screen shows there what
// Qt drew (GNOME Shell's own screenshot under GNOME Shell), and a click where each control is drawn
// runs its action.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtMath>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "setup_window_fixture.h"
#include "x11_window_facts.h"

// Sizes in failures as 460x618.
void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << 'x' << size.height();
}

namespace ruvelo::setup {
namespace {

using testing::FakePlatform;
using testing::WindowFixture;

// Share of pixels whose channels differ by more than a small rounding.
double differingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1.0;
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int y = 0; y < left.height(); ++y) {
    const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
    const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
    for (int x = 0; x < left.width(); ++x) {
      if (std::abs(qRed(l[x]) - qRed(r[x])) > 24 || std::abs(qGreen(l[x]) - qGreen(r[x])) > 24 ||
          std::abs(qBlue(l[x]) - qBlue(r[x])) > 24) {
        ++differing;
      }
    }
  }
  return static_cast<double>(differing) / (left.width() * left.height());
}

// Runs the event loop until done() holds or 5 seconds have passed (a busy machine delivers the
// click late); returns done().
bool eventually(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QTest::qWait(20);
  return done();
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs an X display with a window manager (window_manager_session.sh)";
    }
  }

  // Waits until the X window, its size hints and its pixels agree with the content, then checks
  // them; `state` names the state in failures and in the saved screenshot.
  void expectFitsItsContent(WindowFixture& fixture, const char* state) {
    SCOPED_TRACE(state);
    QQuickWindow& window = *fixture.window();
    QQuickItem& content = *fixture.item("content");
    std::optional<testing::X11WindowFacts> facts;
    QSize wanted;
    QElapsedTimer clock;
    clock.start();
    double difference = 1.0;
    do {
      QTest::qWait(50);
      wanted = QSize(kSetupWindowWidth, setupWindowHeight(window, content.implicitHeight()));
      facts = testing::x11Facts(window);
      if (!facts || facts->geometry.size() != wanted || facts->minimum != wanted ||
          facts->maximum != wanted) {
        continue;
      }
      difference = differingShare(testing::screenPixels(facts->geometry), window.grabWindow());
    } while (difference > 0.01 && clock.elapsed() < 5000);
    ASSERT_TRUE(facts) << "no X window";
    EXPECT_EQ(facts->geometry.size(), wanted);
    EXPECT_EQ(facts->minimum, wanted);
    EXPECT_EQ(facts->maximum, wanted);
    EXPECT_EQ(window.size(), wanted);
    // The whole window is on the screen, so every control can be reached.
    EXPECT_TRUE(window.screen()->geometry().contains(facts->geometry)) << "off the screen";
    EXPECT_LT(difference, 0.01) << "the screen shows other pixels there than Qt drew";
    if (const char* folder = std::getenv("RUVELO_WM_SCREENSHOTS")) {
      testing::screenPixels(facts->geometry).save(QString(folder) + "/" + state + ".png");
    }
  }

  // Clicks the centre of the named item through the X server, where the window manager put it.
  void clickDrawn(WindowFixture& fixture, const char* name) {
    QQuickItem* item = fixture.item(name);
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isVisible()) << name << " is not shown";
    fixture.scrollIntoView(*item);
    std::optional<testing::X11WindowFacts> facts = testing::x11Facts(*fixture.window());
    ASSERT_TRUE(facts);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    ASSERT_TRUE(testing::clickAt(facts->geometry.topLeft() + centre.toPoint())) << name;
  }
};

TEST_F(WindowManagerTest, EveryStateFitsAndEveryControlWorks) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    const std::string suffix = scheme == ColorScheme::dark ? "-dark" : "";
    SCOPED_TRACE(suffix);
    WindowFixture fixture(nullptr, scheme);
    ASSERT_NE(fixture.window(), nullptr);
    expectFitsItsContent(fixture, ("not-installed" + suffix).c_str());

    ASSERT_NO_FATAL_FAILURE(clickDrawn(fixture, "primaryButton"));
    ASSERT_TRUE(eventually([&] { return fixture.view().ready(); }))
        << "the click on Install did not install";
    expectFitsItsContent(fixture, ("installed" + suffix).c_str());

    ASSERT_NO_FATAL_FAILURE(clickDrawn(fixture, "openSettingsButton"));
    EXPECT_TRUE(eventually([&] { return fixture.platform().log.back() == "open input settings"; }));

    QSignalSpy layoutRequests(&fixture.view(), &SetupView::keyboardLayoutRequested);
    clickDrawn(fixture, "keyboardLayoutLink");
    EXPECT_TRUE(eventually([&] { return layoutRequests.count() == 1; }));

    clickDrawn(fixture, "uninstallButton");
    EXPECT_TRUE(eventually([&] { return !fixture.view().installed(); }))
        << "the click on Uninstall did not remove it";
    expectFitsItsContent(fixture, ("removed" + suffix).c_str());

    // The desktop changes its scheme while the window is open.
    fixture.scheme->set(scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark);
    expectFitsItsContent(fixture, ("removed-scheme-changed" + suffix).c_str());
  }
}

TEST_F(WindowManagerTest, PackageStatesFitAndTheirControlsWork) {
  WindowFixture fixture([](FakePlatform& p) {
    p.registry.systemWide = true;
    p.registry.entries = {{"ruvelo", false}};
    p.files.addBundle(FakePlatform::kInstalled, "11");
  });
  ASSERT_NE(fixture.window(), nullptr);
  EXPECT_EQ(fixture.text("primaryButton"), "Turn On Ruvelo");
  expectFitsItsContent(fixture, "package-with-leftover-copy");

  clickDrawn(fixture, "removeLeftoverButton");
  EXPECT_TRUE(eventually([&] { return !fixture.view().leftoverCopy(); }))
      << "the click did not remove the copy";
  expectFitsItsContent(fixture, "package-copy-removed");

  clickDrawn(fixture, "primaryButton");
  EXPECT_TRUE(eventually([&] { return fixture.view().ready(); }))
      << "the click on Turn On did not turn it on";
  expectFitsItsContent(fixture, "package-on");

  ASSERT_EQ(fixture.text("uninstallButton"), "Turn Off");
  clickDrawn(fixture, "uninstallButton");
  EXPECT_TRUE(eventually([&] { return !fixture.view().enabled(); }))
      << "the click on Turn Off did not turn it off";
  EXPECT_TRUE(fixture.view().installed()) << "the package stays";
  expectFitsItsContent(fixture, "package-off");
}

// The tallest state (the package's Ruvelo just turned on, its message, a home copy beside it
// offered for removal): on a short screen the window takes the screen's free height, and Tab
// brings the footer into view.
TEST_F(WindowManagerTest, TheTallestStateStaysOnTheScreenAndTheKeyboardReachesTheFooter) {
  WindowFixture fixture([](FakePlatform& p) {
    p.registry.systemWide = true;
    p.registry.entries = {{"ruvelo", false}};
    p.files.addBundle(FakePlatform::kInstalled, "11");
  });
  ASSERT_NE(fixture.window(), nullptr);
  expectFitsItsContent(fixture, "package-off-with-leftover-copy");
  clickDrawn(fixture, "primaryButton");
  ASSERT_TRUE(eventually([&] { return fixture.view().ready() && fixture.view().hasMessage(); }));
  ASSERT_TRUE(fixture.view().leftoverCopy());
  expectFitsItsContent(fixture, "tallest");
  QQuickWindow& window = *fixture.window();
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(window.screen()->availableGeometry().contains(frame))
      << "the window and its title bar leave the screen's free area";

  window.requestActivate();
  const QRect area = testing::x11Facts(window)->geometry;
  ASSERT_TRUE(testing::clickAt(area.topLeft() + QPoint(area.width() / 2, 8)));
  QQuickItem* link = fixture.item("keyboardLayoutLink");
  for (int presses = 0; presses < 12 && !link->hasActiveFocus(); ++presses) {
    ASSERT_TRUE(testing::pressKey("Tab"));
    eventually([&] { return window.activeFocusItem() != nullptr; });
    QTest::qWait(100);
  }
  ASSERT_TRUE(link->hasActiveFocus()) << "Tab never reached Show Keyboard Layout";
  const QRectF drawn = link->mapRectToScene(QRectF(0, 0, link->width(), link->height()));
  EXPECT_TRUE(QRectF(0, 0, window.width(), window.height()).contains(drawn))
      << "the focused link is out of view";
  QSignalSpy layoutRequests(&fixture.view(), &SetupView::keyboardLayoutRequested);
  ASSERT_TRUE(testing::pressKey("Return"));
  EXPECT_TRUE(eventually([&] { return layoutRequests.count() == 1; }));
}

TEST_F(WindowManagerTest, TheKeyboardReachesTheButtonsAndShowsWhere) {
  WindowFixture fixture(nullptr);
  ASSERT_NE(fixture.window(), nullptr);
  expectFitsItsContent(fixture, "keyboard-start");
  const QRect area = testing::x11Facts(*fixture.window())->geometry;
  // The window has the keyboard (as after a person's click on it).
  fixture.window()->requestActivate();
  ASSERT_TRUE(testing::clickAt(area.topLeft() + QPoint(8, 8)));
  QTest::qWait(300);
  // The window opens with the keyboard focus on Install; the ring shows once the keyboard
  // moves the focus: Tab to the next control and Shift+Tab back.
  QQuickItem* primary = fixture.item("primaryButton");
  ASSERT_TRUE(eventually([&] { return primary->hasActiveFocus(); }))
      << "the window did not open with the focus on Install";
  const QImage before = testing::screenPixels(area);
  ASSERT_TRUE(testing::pressKey("Tab"));
  ASSERT_TRUE(eventually([&] { return !primary->hasActiveFocus(); })) << "Tab did not move on";
  ASSERT_TRUE(testing::pressKey("shift+Tab"));
  ASSERT_TRUE(eventually([&] { return primary->hasActiveFocus(); }))
      << "Shift+Tab did not come back to Install";
  // The focus ring is drawn around the button.
  EXPECT_TRUE(eventually(
      [&] { return differingShare(before, testing::screenPixels(area)) > 0.001; }))
      << "no focus ring on the screen";
  ASSERT_TRUE(testing::pressKey("Return"));
  EXPECT_TRUE(eventually([&] { return fixture.view().ready(); }))
      << "Return on the focused button did not install";
}

}  // namespace
}  // namespace ruvelo::setup

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
