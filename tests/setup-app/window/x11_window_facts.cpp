/*
 * Reads from the X server what it holds about a window, takes pixels off the screen, and sends
 * clicks and keys through xdotool. Geometry, pixels and clicks share root window coordinates, so a
 * rectangle from x11Facts can go straight to screenPixels or serve as the base for clickAt. Xcb
 * queries go over Qt's own connection; input and an external grabber run as child processes that
 * block the caller until they exit.
 */
#include "x11_window_facts.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ruvelo::setup::testing {
namespace {

// Null on a platform other than xcb. Qt owns the connection, so callers must not close it.
xcb_connection_t* connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Xcb allocates replies with malloc and leaves freeing them to the caller.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// WM_SIZE_HINTS: 18 CARD32 values; flags bit 4 is the minimum size (values 5, 6), bit 5 the
// maximum (values 7, 8).
void readSizeHints(xcb_connection_t* c, xcb_window_t window, X11WindowFacts& facts) {
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c,
                             xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                              XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                             nullptr),
      &std::free);
  // A window without the property still gets a reply, with format 0, so the format check keeps
  // absent hints from being read.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 18 * 4) return;
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const auto size = [&](int at) {
    return QSize(static_cast<int>(values[at]), static_cast<int>(values[at + 1]));
  };
  // Flags of 48 (16 + 32) set both sizes; without its bit a field keeps its default.
  if (values[0] & 16) facts.minimum = size(5);
  if (values[0] & 32) facts.maximum = size(7);
}

void readClass(xcb_connection_t* c, xcb_window_t window, X11WindowFacts& facts) {
  ReplyPtr<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
      &std::free);
  if (!reply) return;
  // The property holds two null-terminated strings: "a\0b\0" loses its last null first, then
  // becomes "a,b" with no trailing comma.
  std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  while (!value.empty() && value.back() == '\0') value.pop_back();
  for (char& ch : value) {
    if (ch == '\0') ch = ',';
  }
  facts.wmClass = value;
}

bool runXdotool(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

}  // namespace

std::optional<X11WindowFacts> x11Facts(const QWindow& window) {
  xcb_connection_t* c = connection();
  // The handle is checked first because winId() would otherwise create the native window.
  if (c == nullptr || window.handle() == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  ReplyPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
  if (!geometry) return std::nullopt;
  // The geometry reply's own x and y are relative to the parent, which may be the window manager's
  // frame, so the window's origin is translated to the root.
  ReplyPtr<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0),
                                      nullptr),
      &std::free);
  if (!origin) return std::nullopt;
  X11WindowFacts facts;
  facts.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  readSizeHints(c, id, facts);
  readClass(c, id, facts);
  return facts;
}

QImage screenPixels(const QRect& area) {
  const QString grabber = qEnvironmentVariable("RUVELO_SCREEN_GRABBER");
  if (grabber.isEmpty()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  }
  QTemporaryDir folder;
  // The grabber gets this path as its only argument and must save the whole screen there, since
  // the crop uses root coordinates.
  const QString file = folder.filePath(QStringLiteral("screen.png"));
  if (!folder.isValid() || QProcess::execute(grabber, {file}) != 0) return {};
  return QImage(file).copy(area);
}

// True means xdotool succeeded, not that the window has handled the click, so callers must still
// wait for its effect.
bool clickAt(const QPoint& rootPosition) {
  const QString x = QString::number(rootPosition.x());
  const QString y = QString::number(rootPosition.y());
  // No --sync: it waits for a motion that never comes when the pointer is already there (the
  // same control clicked twice). The X server handles the move before the click all the same.
  return runXdotool({"mousemove", x, y, "click", "1"});
}

bool pressKey(const char* name) {
  return runXdotool({"key", QString::fromLatin1(name)});
}

}  // namespace ruvelo::setup::testing
