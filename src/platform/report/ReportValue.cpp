/*
 * Builds report values of each type through the static makers, turns the text a caller declares
 * into a value of the declared kind, and renders a value for print. A value keeps text in one
 * field and a number, date or Boolean in one shared double, so equality compares type, text and
 * number together.
 */
#include "ReportValue.h"

#include "SysUtils.h"

ReportValue ReportValue::text(QString s)
{
    ReportValue v;
    // The type stays the default Text, and the number stays 0.
    v.m_text = std::move(s);
    return v;
}

ReportValue ReportValue::number(double n)
{
    ReportValue v;
    v.m_type = Type::Number;
    v.m_number = n;
    return v;
}

ReportValue ReportValue::date(TDateTime d)
{
    ReportValue v;
    v.m_type = Type::Date;
    v.m_number = d;
    return v;
}

ReportValue ReportValue::boolean(bool b)
{
    ReportValue v;
    v.m_type = Type::Boolean;
    // Stored as 1.0 or 0.0 so that asBool, which tests for nonzero, reads it back.
    v.m_number = b ? 1.0 : 0.0;
    return v;
}

bool ReportValue::fromDeclared(ReportValueKind kind, const QString& text, ReportValue& out)
{
    double n = 0.0;
    switch (kind) {
    case ReportValueKind::Text:
        out = ReportValue::text(text);
        return true;
    case ReportValueKind::Integer: {
        bool ok = false;
        // Surrounding blanks are trimmed, so " 42 " gives 42, while "4.5" does not parse and the
        // call returns false.
        const qlonglong i = text.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        out = ReportValue::number(static_cast<double>(i));
        return true;
    }
    case ReportValueKind::Numeric:
        if (!TryStrToFloat(text, n))
            return false;
        out = ReportValue::number(n);
        return true;
    case ReportValueKind::Date:
        if (!TryStrToFloat(text, n))
            return false;
        out = ReportValue::date(n);
        return true;
    case ReportValueKind::Boolean:
        // Only the exact texts "1" and "0" are taken; " 1" or "true" fail.
        if (text != QLatin1String("1") && text != QLatin1String("0"))
            return false;
        out = ReportValue::boolean(text == QLatin1String("1"));
        return true;
    }
    return false;
}

QString ReportValue::toDisplay() const
{
    switch (m_type) {
    case Type::Text:
        return m_text;
    case Type::Number:
        return FloatToStr(m_number);
    case Type::Date:
        // Day number 0 prints as an empty text rather than as a date.
        if (m_number == 0.0)
            return {};
        // A value below one day, e.g. 0.5, has no date part and prints as a time only.
        if (Trunc(m_number) == 0)  // a time of day alone
            return TimeToStr(m_number);
        return DateTimeToStr(m_number);
    case Type::Boolean:
        return asBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    }
    return {};
}

bool ReportValue::operator==(const ReportValue& other) const
{
    // A Number 0 and a Boolean false are unequal, since the types differ even though both hold
    // 0.0.
    return m_type == other.m_type && m_text == other.m_text && m_number == other.m_number;
}
