/*
 * Converts dates to and from the stored text form with hand-written digit loops, passing any date
 * or text outside that form to Qt's own formatting and ISO parsing. One parser template serves
 * UTF-16 strings and UTF-8 bytes alike through the two unit overloads, and checks the numbers with
 * QDate and QTime before anything is built.
 */
#include "platform/db/DateText.h"

namespace tracelet::db {

namespace {

char16_t unit(QStringView text, qsizetype i) { return text[i].unicode(); }
char16_t unit(QByteArrayView text, qsizetype i) { return uchar(text[i]); }

// Digits of a fixed-width number at `at`, or -1 when any is not a digit.
template <typename Text>
int digits(Text text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = unit(text, i);
        // Each unit is checked, so a sign or a space inside a field fails it.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

struct Parts {
    // -1 in every field makes a default Parts invalid, which is what a text of the wrong shape
    // returns.
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1, msec = -1;
    bool isValid() const { return QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second, msec); }
};

// The numbers of the stored form "yyyy-MM-ddTHH:mm:ss.zzz"; invalid parts
// when the text has another form.
template <typename Text>
Parts storedParts(Text t)
{
    auto at = [&](qsizetype i) { return unit(t, i); };
    if (t.size() != 23 || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':'
        || at(19) != u'.')
        return {};
    // A field that is not all digits gives -1, which isValid then rejects.
    return {digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2), digits(t, 11, 2), digits(t, 14, 2), digits(t, 17, 2),
            digits(t, 20, 3)};
}

template <typename Text>
QDateTime fromStoredForm(Text t)
{
    const Parts p = storedParts(t);
    if (!p.isValid())
        return {};
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

void putDigits(char16_t* out, int value, int count)
{
    // Fills from the right, so 7 with count 3 gives "007".
    for (int i = count - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
}

} // namespace

// Both directions have a fast path for the one form the database stores,
// since large results carry a date in every row.
QString toIsoText(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // A year outside 0 to 9999 does not fit four digits, so Qt's formatter takes it, as it does an
    // invalid date or time.
    if (!date.isValid() || !time.isValid() || date.year() < 0 || date.year() > 9999)
        return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QString text(23, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    putDigits(out, date.year(), 4);
    out[4] = u'-';
    putDigits(out + 5, date.month(), 2);
    out[7] = u'-';
    putDigits(out + 8, date.day(), 2);
    out[10] = u'T';
    putDigits(out + 11, time.hour(), 2);
    out[13] = u':';
    putDigits(out + 14, time.minute(), 2);
    out[16] = u':';
    putDigits(out + 17, time.second(), 2);
    out[19] = u'.';
    putDigits(out + 20, time.msec(), 3);
    return text;
}

QDateTime fromIsoText(const QString& text)
{
    const QDateTime stored = fromStoredForm(QStringView(text));
    // Any other ISO-8601 text goes to Qt's slower parser.
    return stored.isValid() ? stored : QDateTime::fromString(text, Qt::ISODateWithMs);
}

QDateTime fromIsoText(QByteArrayView text)
{
    const QDateTime stored = fromStoredForm(text);
    return stored.isValid() ? stored : QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
}

bool isStoredForm(QByteArrayView text)
{
    return storedParts(text).isValid();
}

std::pair<QDate, int> storedDayAndTime(QByteArrayView text)
{
    const Parts p = storedParts(text);
    if (!p.isValid())
        return {};
    // For 01:02:03.004 this is ((1*60+2)*60+3)*1000+4 = 3723004 milliseconds.
    return {QDate(p.year, p.month, p.day), ((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.msec};
}

} // namespace tracelet::db
