#pragma once
// GettextTranslator: a QTranslator that answers from the gettext catalogue (catalogue.h), so that
// qsTr("...") in the QML files reads the same translations as the C++ texts. The QML files' texts
// are extracted with xgettext (po/update-pot), whatever the context Qt passes.
//
// Thread-safety: as QTranslator; translate may be called from any thread.

#include <QTranslator>

namespace ruvelo {

class GettextTranslator final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return false; }
};

// Installs a GettextTranslator on the application (which owns it).
void useGettextForQt();

}  // namespace ruvelo
