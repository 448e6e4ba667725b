#pragma once
// The user's texts in the desktop's language, through GNU gettext (text domain "ruvelo"). The
// language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG as in every other program on the desktop;
// a language without a catalogue, or no catalogue at all, gives the English written in the sources.
//
// The catalogue (LANG/LC_MESSAGES/ruvelo.mo) is looked for in the running program's bundle,
// ROOT/Contents/Resources/locale, so that the build tree and a copy in the home folder find their
// own; a program whose bundle has none (the package's) uses the installed share/locale.
//
// Texts are marked for xgettext with `translated("...")` where they are shown, or with
// `N_("...")` (user_texts.h) where they are written but shown elsewhere.
//
// Thread-safety: call useDesktopLanguage once at start-up on the main thread, before any other
// thread runs; translated may then be called from any thread.

#include <filesystem>
#include <string>

#include "user_texts.h"

namespace ruvelo {

inline constexpr const char* kTextDomain = "ruvelo";

// Takes the message language from the environment and binds the catalogue folder of the running
// program (catalogueFolder of /proc/self/exe).
void useDesktopLanguage();
// The same with the given catalogue folder.
void useDesktopLanguage(const std::filesystem::path& localeFolder);

// Binds the text domain to the given catalogue folder and nothing else: for a library inside a
// host program (the fcitx5 addon), whose host has already chosen the locale and whose other
// threads must not see it change.
void bindCatalogue(const std::filesystem::path& localeFolder);

// Where the catalogue of the program at ROOT/Contents/MacOS/NAME is looked for:
// ROOT/Contents/Resources/locale when that folder exists, else the installed share/locale.
std::filesystem::path catalogueFolder(const std::filesystem::path& program);

// english in the desktop's language, as UTF-8; english itself when there is no translation.
std::string translated(const char* english);
inline std::string translated(const std::string& english) { return translated(english.c_str()); }

}  // namespace ruvelo
