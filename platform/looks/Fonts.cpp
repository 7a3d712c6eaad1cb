/*
 * Converts between the six stored font settings and Qt fonts. font() checks the size range,
 * installs the free-face substitutions once for the whole program, then builds a QFont whose
 * family is the stored name. storedFont() goes the other way, taking the size through pointSize().
 * readFont() and saveFont() move a StoredFont to and from the settings store, using the StoredText
 * conversions. twins() is the single table read by both the substitution and shownFamily().
 */
#include "platform/looks/Fonts.h"

#include "platform/base/RuntimeGuard.h"
#include "platform/looks/StoredText.h"
#include "platform/registry/SettingsStore.h"

#include <QList>

#include <mutex>
#include <utility>

namespace tracelet::looks {

namespace {

// font() accepts sizes up to and including this value: 2160 passes and 2160.5 is refused.
constexpr float kLargestSize = 2160;

// A function-local static built on first call, so useFreeTwins() and shownFamily() always read the
// same pairs; no Windows name appears twice on the left.
const QList<std::pair<QString, QString>>& twins()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
    };
    return list;
}

QString setting(const QString& application, const QString& section, const QString& key, const QString& fallback)
{
    return settings::get(application, section, key, fallback);
}

} // namespace

void useFreeTwins()
{
    // Qt draws a family through its substitutes when it has no face of that
    // name: the stored name stays the font's family.
    static std::once_flag once;
    // call_once inserts the substitutions one time even when several threads reach font()
    // together; later calls return without touching Qt's substitution table.
    std::call_once(once, [] {
        for (const auto& [windows, free] : twins())
            QFont::insertSubstitution(windows, free);
    });
}

QString shownFamily(const QString& name)
{
    // Case-insensitive, so "arial" and "ARIAL" both give "Liberation Sans"; a name not in the
    // table comes back unchanged.
    for (const auto& [windows, free] : twins()) {
        if (name.compare(windows, Qt::CaseInsensitive) == 0)
            return free;
    }
    return name;
}

QFont font(const StoredFont& stored)
{
    // Written as a negation so that NaN, for which both comparisons are false, is refused too: 0,
    // -1 and NaN throw, while 0.01 and 2160 pass.
    if (!(stored.size > 0 && stored.size <= kLargestSize))
        throw guard::RuntimeFailure(380, QStringLiteral("Invalid property value"));
    useFreeTwins();
    QFont result(stored.name);
    result.setPointSizeF(stored.size);
    result.setBold(stored.bold);
    result.setItalic(stored.italic);
    result.setStrikeOut(stored.strikethru);
    result.setUnderline(stored.underline);
    return result;
}

StoredFont storedFont(const QFont& font)
{
    // Fields in StoredFont's declaration order: name, size, bold, italic, strikethru, underline.
    return {font.family(), pointSize(font), font.bold(), font.italic(), font.strikeOut(), font.underline()};
}

float pointSize(const QFont& font)
{
    // pointSizeF() is not positive for a font sized in pixels; such a font is converted at 96
    // pixels to the inch, so 12 pixels gives 9 points.
    if (font.pointSizeF() > 0)
        return float(font.pointSizeF());
    return float(font.pixelSize()) * 72.0f / 96.0f;
}

StoredFont readFont(const QString& application, const QString& section, const StoredFont& defaults)
{
    // Each default is turned into "True" or "False" text, so an absent key goes through toBoolean
    // exactly as a stored value would.
    const auto flag = [&](const QString& key, bool fallback) {
        return toBoolean(setting(application, section, key, booleanText(fallback)));
    };
    StoredFont stored;
    stored.name = setting(application, section, QStringLiteral("FontName"), defaults.name);
    stored.bold = flag(QStringLiteral("FontBold"), defaults.bold);
    stored.italic = flag(QStringLiteral("FontItalic"), defaults.italic);
    // The default size makes the same round trip through singleText and toSingle: 8.25 reads back
    // as 8.25. Text that is not a number throws 13, and a number beyond float range throws 6.
    stored.size = toSingle(setting(application, section, QStringLiteral("FontSize"), singleText(defaults.size)));
    stored.strikethru = flag(QStringLiteral("FontStrikethru"), defaults.strikethru);
    stored.underline = flag(QStringLiteral("FontUnderline"), defaults.underline);
    return stored;
}

// Writes the same six keys readFont reads; the size is written unchecked, so a value font() would
// refuse can still be saved.
void saveFont(const QString& application, const QString& section, const StoredFont& stored)
{
    settings::save(application, section, QStringLiteral("FontName"), stored.name);
    settings::save(application, section, QStringLiteral("FontBold"), booleanText(stored.bold));
    settings::save(application, section, QStringLiteral("FontItalic"), booleanText(stored.italic));
    settings::save(application, section, QStringLiteral("FontSize"), singleText(stored.size));
    settings::save(application, section, QStringLiteral("FontStrikethru"), booleanText(stored.strikethru));
    settings::save(application, section, QStringLiteral("FontUnderline"), booleanText(stored.underline));
}

} // namespace tracelet::looks
