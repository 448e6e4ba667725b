#include "ruvelo_engine.h"

#include <dlfcn.h>

#include <fcitx-utils/keysym.h>
#include <fcitx/action.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputpanel.h>
#include <fcitx/statusarea.h>
#include <fcitx/text.h>
#include <fcitx/userinterface.h>
#include <fcitx/userinterfacemanager.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "bundle.h"
#include "catalogue.h"
#include "fcitx_text_client.h"
#include "input_controller.h"
#include "input_method_settings.h"
#include "key_translation.h"
#include "menu_properties.h"

namespace ruvelo::fcitx5 {
namespace {

namespace fs = std::filesystem;
namespace StateBit = evdev::StateBit;

static_assert(StateBit::kShift == static_cast<std::uint32_t>(fcitx::KeyState::Shift) &&
              StateBit::kLock == static_cast<std::uint32_t>(fcitx::KeyState::CapsLock) &&
              StateBit::kControl == static_cast<std::uint32_t>(fcitx::KeyState::Ctrl) &&
              StateBit::kMod1 == static_cast<std::uint32_t>(fcitx::KeyState::Alt) &&
              StateBit::kMod2 == static_cast<std::uint32_t>(fcitx::KeyState::NumLock) &&
              StateBit::kMod4 == static_cast<std::uint32_t>(fcitx::KeyState::Super) &&
              StateBit::kMod5 == static_cast<std::uint32_t>(fcitx::KeyState::Mod5) &&
              StateBit::kSuper == static_cast<std::uint32_t>(fcitx::KeyState::Super2));

// X key codes are evdev codes plus 8.
constexpr int kXKeyCodeOffset = 8;
// The state bits the translation reads; fcitx5's own bits (repeat, handled, ignored) are dropped.
constexpr std::uint32_t kStateBits = StateBit::kShift | StateBit::kLock | StateBit::kControl |
                                     StateBit::kMod1 | StateBit::kMod2 | StateBit::kMod4 |
                                     StateBit::kMod5 | StateBit::kSuper;

KeyEvent translate(const fcitx::KeyEvent& event) {
  const fcitx::Key key = event.rawKey();
  std::uint32_t state = static_cast<std::uint32_t>(key.states()) & kStateBits;
  if (event.isRelease()) state |= StateBit::kRelease;
  // A client that sends no key code (a virtual keyboard's key) has no position: unmapped.
  const std::uint32_t code = key.code() >= kXKeyCodeOffset
                                 ? static_cast<std::uint32_t>(key.code() - kXKeyCodeOffset)
                                 : 0xFFFFFFFFu;
  return evdev::translateKeyEvent(code, state);
}

std::optional<DirectoryBundle> openBundle(const fs::path& root) {
  if (!DirectoryBundle::isBundle(root)) return std::nullopt;
  try {
    return DirectoryBundle(root);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "Ruvelo: ignoring the bundle's Info.plist: %s\n", failure.what());
    return std::nullopt;
  }
}

// The bundle this library lies in (BUNDLE/Contents/Fcitx5/ruvelo.so), or else, for a library
// installed into fcitx5's own addon folder, the installed bundle.
std::optional<DirectoryBundle> addonBundle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&addonBundle), &info) == 0 || info.dli_fname == nullptr) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path library = fs::canonical(info.dli_fname, error);
  if (error) return std::nullopt;
  if (auto bundle = openBundle(library.parent_path().parent_path().parent_path())) return bundle;
  return openBundle(RUVELO_INSTALLED_INPUT_BUNDLE);
}

}  // namespace

// What one input context holds: its client and controller.
class EngineSession final : public fcitx::InputContextProperty {
 public:
  EngineSession(fcitx::InputContext& context, RuveloEngine& engine, InputHost& host)
      : context_(context), engine_(engine), client_(context), controller_(&client_, &host) {
    engine_.attach(this);
  }
  ~EngineSession() override { engine_.detach(this); }

  fcitx::InputContext& context() { return context_; }
  InputController& controller() { return controller_; }
  FcitxTextClient& client() { return client_; }

  // Runs a controller operation that commits the syllable without letting it reach the client:
  // the client or fcitx5 has committed the preedit it showed already.
  template <typename Operation>
  void withoutClient(Operation operation) {
    controller_.setClient(nullptr);
    operation(controller_);
    controller_.setClient(&client_);
    client_.forgetPreedit();
  }

  void showAuxiliaryText(const std::string& text) {
    context_.inputPanel().setAuxUp(fcitx::Text(text));
    context_.updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
  }
  void hideAuxiliaryText() {
    context_.inputPanel().setAuxUp(fcitx::Text());
    context_.updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
  }

  bool active = false;

 private:
  fcitx::InputContext& context_;
  RuveloEngine& engine_;
  FcitxTextClient client_;
  InputController controller_;
};

// One menu item as a status-area action: its text is the item's title in the input context it is
// shown for (the voice item's changes with the phase), its tooltip the key equivalent.
class MenuItemAction final : public fcitx::Action {
 public:
  MenuItemAction(RuveloEngine& engine, MenuAction action) : engine_(engine), action_(action) {}

  MenuAction action() const { return action_; }

  std::string shortText(fcitx::InputContext* context) const override {
    const MenuItem* item = find(context);
    return item != nullptr ? translated(item->title) : std::string();
  }
  std::string longText(fcitx::InputContext* context) const override {
    const MenuItem* item = find(context);
    return item != nullptr ? menu::keyEquivalentHint(*item) : std::string();
  }
  std::string icon(fcitx::InputContext* /*context*/) const override { return {}; }
  void activate(fcitx::InputContext* context) override { engine_.perform(context, action_); }

 private:
  const MenuItem* find(fcitx::InputContext* context) const {
    if (context == nullptr) return nullptr;
    items_ = engine_.session(*context).controller().menu();
    for (const MenuItem& item : items_) {
      if (item.action == action_) return &item;
    }
    return nullptr;
  }

  RuveloEngine& engine_;
  MenuAction action_;
  mutable std::vector<MenuItem> items_;
};

RuveloEngine::RuveloEngine(fcitx::Instance* instance)
    : instance_(instance), glib_(instance->eventLoop()) {
  const std::optional<DirectoryBundle> bundle = addonBundle();
  // The menu and the notices in the user's language, from the bundle's own catalogue (a home
  // copy's or the build tree's), else the installed one; fcitx5 has chosen the locale.
  bindCatalogue(catalogueFolder(bundle ? bundle->root() / "Contents" / "MacOS" / "RuveloInput"
                                       : fs::path()));
  const app::InputMethodSettings settings =
      app::inputMethodSettings(bundle ? bundle->info() : PlistDict{});
  const fs::path companion =
      bundle ? bundle->root() / "Contents" / "MacOS" / "RuveloVoice" : fs::path("RuveloVoice");
  if (!glib_.running()) {
    std::fputs("Ruvelo: another main loop runs GLib's default context; voice typing is off.\n",
               stderr);
  }
  services_ = std::make_unique<app::EngineServices>(bundle ? &*bundle : nullptr, settings,
                                                    companion, "Ruvelo");
  factory_ = std::make_unique<fcitx::FactoryFor<EngineSession>>(
      [this](fcitx::InputContext& context) {
        return new EngineSession(context, *this, services_->host().input());
      });
  instance_->inputContextManager().registerProperty("ruveloSession", factory_.get());

  // The menu's items, in its order, each registered once under a name of its own ("ruvelo-" and
  // the item's property key). The status area is a row of actions, not a menu: no separators.
  InputController probe(nullptr, &services_->host().input());
  for (const MenuItem& item : probe.menu()) {
    if (item.separator) continue;
    auto action = std::make_unique<MenuItemAction>(*this, item.action);
    const std::string name = "ruvelo-" + menu::menuProperties({item})[0].key;
    instance_->userInterfaceManager().registerAction(name, action.get());
    actions_.push_back(std::move(action));
  }
  services_->setFrontEnd(app::EngineFrontEnd{
      .auxiliaryText = [this](const std::optional<std::string>& text) { setAuxiliaryText(text); },
      .phaseChanged = [this] { refreshMenus(); },
  });
}

RuveloEngine::~RuveloEngine() {
  services_->setFrontEnd({});
  // Every session goes with the factory, before the host they reach.
  factory_->unregister();
  factory_.reset();
  actions_.clear();
  services_.reset();
}

EngineSession& RuveloEngine::session(fcitx::InputContext& context) {
  return *context.propertyFor(factory_.get());
}

void RuveloEngine::attach(EngineSession* session) { live_.push_back(session); }

void RuveloEngine::detach(EngineSession* session) {
  std::erase(live_, session);
  if (auxiliaryShownOn_ == session) auxiliaryShownOn_ = nullptr;
}

void RuveloEngine::keyEvent(const fcitx::InputMethodEntry& /*entry*/, fcitx::KeyEvent& event) {
  EngineSession& current = session(*event.inputContext());
  const KeyEvent key = translate(event);
  const bool consumed = current.controller().handleEvent(key);
  // The Option-V chord may have changed the voice typing phase.
  if (key.type == EventType::keyDown) refreshMenus();
  if (consumed) event.filterAndAccept();
  // Otherwise the key stays unfiltered, also when it ended a syllable: fcitx5 delivers it to the
  // application after the commit (see ruvelo_engine.h).
}

void RuveloEngine::activate(const fcitx::InputMethodEntry& /*entry*/,
                            fcitx::InputContextEvent& event) {
  fcitx::InputContext& context = *event.inputContext();
  EngineSession& current = session(context);
  current.active = true;
  current.controller().activateServer();
  for (const auto& action : actions_) {
    context.statusArea().addAction(fcitx::StatusGroup::InputMethod, action.get());
  }
  // The voice session's text follows the user to the field that receives its words.
  if (auxiliaryText_) placeAuxiliaryText();
}

void RuveloEngine::deactivate(const fcitx::InputMethodEntry& /*entry*/,
                              fcitx::InputContextEvent& event) {
  EngineSession& current = session(*event.inputContext());
  current.active = false;
  // On focus out fcitx5 or the client has typed a syllable shown in the application.
  if (event.type() == fcitx::EventType::InputContextFocusOut && current.client().shownInClient()) {
    const bool clientCommits = event.inputContext()->capabilityFlags().test(
        fcitx::CapabilityFlag::ClientUnfocusCommit);
    // Taking the preedit down would take the client's copy with it.
    if (clientCommits) current.client().leavePreeditToClient();
    current.withoutClient([](InputController& controller) { controller.deactivateServer(); });
  } else {
    current.controller().deactivateServer();
  }
}

void RuveloEngine::reset(const fcitx::InputMethodEntry& /*entry*/,
                         fcitx::InputContextEvent& event) {
  fcitx::InputContext& context = *event.inputContext();
  EngineSession& current = session(context);
  const bool clientCommits =
      context.capabilityFlags().test(fcitx::CapabilityFlag::ClientUnfocusCommit);
  if (clientCommits && current.client().shownInClient()) {
    current.withoutClient([](InputController& controller) { controller.commitComposition(); });
  } else {
    // Nothing else commits the syllable in this client: it is typed where the client's caret is.
    current.controller().commitComposition();
  }
}

void RuveloEngine::perform(fcitx::InputContext* context, MenuAction action) {
  if (context == nullptr) return;
  session(*context).controller().perform(action);
  refreshMenus();
}

void RuveloEngine::refreshMenus() {
  for (EngineSession* live : live_) {
    if (!live->active) continue;
    for (const auto& action : actions_) action->update(&live->context());
  }
}

void RuveloEngine::setAuxiliaryText(const std::optional<std::string>& text) {
  auxiliaryText_ = text;
  placeAuxiliaryText();
}

// Shows the auxiliary text on the session being typed into, taking it off any other.
void RuveloEngine::placeAuxiliaryText() {
  EngineSession* target = nullptr;
  if (auxiliaryText_) {
    for (EngineSession* live : live_) {
      if (&live->controller() == services_->host().input().current()) target = live;
    }
  }
  if (auxiliaryShownOn_ != nullptr && auxiliaryShownOn_ != target) {
    auxiliaryShownOn_->hideAuxiliaryText();
  }
  if (target != nullptr) target->showAuxiliaryText(*auxiliaryText_);
  auxiliaryShownOn_ = target;
}

fcitx::AddonInstance* RuveloEngineFactory::create(fcitx::AddonManager* manager) {
  return new RuveloEngine(manager->instance());
}

}  // namespace ruvelo::fcitx5

FCITX_ADDON_FACTORY(ruvelo::fcitx5::RuveloEngineFactory)
