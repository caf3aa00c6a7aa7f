#include "CapitalsValidator.h"

QString ToCapitals(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = c.toUpper();
    return result;
}

QValidator::State TCapitalsValidator::validate(QString& input, int& pos) const
{
    input = ToCapitals(input);
    return Acceptable;
}

void TCapitalsValidator::fixup(QString& input) const
{
    input = ToCapitals(input);
}
