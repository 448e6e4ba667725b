// A Qt Widgets window with two line edits for the client tests: typing goes through Qt's IBus
// input context (QT_IM_MODULE=ibus). Whenever either field changes, the contents of both are
// written to the file given as the only argument, one line each (written whole, then renamed into
// place). The window is 400 x 120 pixels, field 1 in its top half and field 2 in its bottom half.
// Test data only: nothing here is a person's typing.
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qt_two_fields OUTPUT_FILE\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  QWidget window;
  window.setWindowTitle("ruvelo-qt-fields");
  window.setFixedSize(400, 120);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QLineEdit* fields[2];
  const auto writeFields = [&] {
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (QLineEdit* field : fields) file.write(field->text().toUtf8() + '\n');
    file.commit();
  };
  for (QLineEdit*& field : fields) {
    field = new QLineEdit(&window);
    field->setFixedHeight(60);
    layout->addWidget(field);
    QObject::connect(field, &QLineEdit::textChanged, writeFields);
  }
  window.show();
  writeFields();
  return app.exec();
}
