#include "gettext_translator.h"

#include <QCoreApplication>
#include <cstring>

#include "catalogue.h"

namespace ruvelo {

QString GettextTranslator::translate(const char* /*context*/, const char* sourceText,
                                     const char* /*disambiguation*/, int /*n*/) const {
  if (sourceText == nullptr || *sourceText == '\0') return QString();
  const std::string text = translated(sourceText);
  // A null string tells Qt there is no translation, and it shows the source text.
  if (text == sourceText) return QString();
  return QString::fromStdString(text);
}

void useGettextForQt() {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QCoreApplication::installTranslator(new GettextTranslator(app));
}

}  // namespace ruvelo
