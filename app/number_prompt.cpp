#include "number_prompt.h"

#include "ClientRoutines.h"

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

NumberChoice ChooseByNumber(const QString& answer, int count)
{
    if (answer.isEmpty())
        return {};
    if (!IsNumber(answer))
        return {-1, QStringLiteral("Die Eingabe ist keine Zahl, Sie haben %1 eingegeben. Abbruch!").arg(answer)};
    bool fits = false;
    const int n = answer.toInt(&fits, 10);  // digits beyond 32 bits count as too large
    if (!fits || n >= count)
        return {-1, QStringLiteral("Die eingegebene Zahl ist zu groß, Sie haben %1 eingegeben. Abbruch!").arg(answer)};
    return {n, QString()};
}
