#pragma once
// One value inside the report engine: what a variable, a field or an expression holds.
#include "DateTime.h"

#include <QString>

// The kinds a caller declares a variable or field with.
enum class ReportValueKind { Text, Integer, Numeric, Date, Boolean };

class ReportValue {
public:
    enum class Type { Text, Number, Date, Boolean };

    ReportValue() = default;
    static ReportValue text(QString s);
    static ReportValue number(double n);
    static ReportValue date(TDateTime d);
    static ReportValue boolean(bool b);

    // Builds a value from the text form a caller declares (the integer and number
    // texts of FloatToStr/IntToStr, a date as its day number, a Boolean as "1" or "0").
    // False when the text does not fit the kind.
    static bool fromDeclared(ReportValueKind kind, const QString& text, ReportValue& out);

    Type type() const { return m_type; }
    const QString& asText() const { return m_text; }
    double asNumber() const { return m_number; }
    bool asBool() const { return m_number != 0.0; }

    // The printed form: numbers as FloatToStr, dates as "dd.mm.yyyy" (with the time
    // when there is one; the empty date 0 prints empty), Booleans as "Ja"/"Nein".
    QString toDisplay() const;

    bool operator==(const ReportValue& other) const;

private:
    Type m_type = Type::Text;
    QString m_text;
    double m_number = 0.0;
};
