#include "number_prompt.h"

#include <QInputDialog>
#include <QLineEdit>

QString AskNumberPrompt(QWidget* parent, const QString& objectName, const QString& title)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setLabelText(QStringLiteral("Nummer"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    dialog.setAccessibleName(title);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}
