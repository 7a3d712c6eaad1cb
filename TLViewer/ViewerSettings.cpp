/*
 * Reads and writes the viewer's preferences in the settings store under kViewerApp, turning stored
 * text into typed values with defaults. Config keys are read straight from the store, with a
 * default passed along. Filter, FilterValues and Column keys go through a new Registry for each
 * read, so an absent key reads as empty text. The conversions trim the text and refuse non-finite
 * numbers, so a bad value falls back to the caller's default.
 */
#include "TLViewer/ViewerSettings.h"

#include "TLViewer/Registry.h"
#include "platform/registry/SettingsStore.h"

#include <cmath>
#include <limits>
#include <optional>

namespace tracelet::viewer {

namespace {

// "True"/"False" in any case, or a number (non-zero is true).
std::optional<bool> toTruth(const QString& text)
{
    // Surrounding blanks are ignored: " true " and "2" read as true, "0.0" as false, and "yes"
    // gives no value.
    const QString trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    // Infinity and NaN are refused, so "inf" gives no value rather than true.
    if (ok && std::isfinite(number))
        return number != 0;
    return std::nullopt;
}

std::optional<double> toNumber(const QString& text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A new Registry for each read, so every call sees the store's current value; an absent key gives
// empty text.
QString readThroughRegistry(const QString& section, const QString& key)
{
    Registry registry;
    registry.setAppname(kViewerApp);
    registry.setSection(section);
    registry.setKey(key);
    registry.RegGet();
    return registry.Setting();
}

// Sizes beyond this are no font the grid can draw.
constexpr double kLargestFontSize = 2160;

QString truthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

looks::StoredFont defaultViewerFont()
{
    looks::StoredFont font;
    font.name = config::kDefaultFontName;
    font.size = float(config::kDefaultFontSize);
    return font;
}

QFont viewerQFont(const looks::StoredFont& font) { return looks::font(font); }

QString readConfig(const QString& key, const QString& defaultValue)
{
    return settings::get(kViewerApp, section::Config, key, defaultValue);
}

void writeConfig(const QString& key, const QString& value) { settings::save(kViewerApp, section::Config, key, value); }

bool readConfigFlag(const QString& key, bool defaultValue)
{
    // The default goes to the store as text too, so an absent key and an unconvertible one both
    // end as `defaultValue`.
    return toTruth(readConfig(key, truthText(defaultValue))).value_or(defaultValue);
}

void writeConfigFlag(const QString& key, bool value) { writeConfig(key, truthText(value)); }

looks::StoredFont readViewerFont()
{
    looks::StoredFont font = defaultViewerFont();
    font.name = readConfig(config::FontName, font.name);
    font.bold = readConfigFlag(config::FontBold, false);
    font.italic = readConfigFlag(config::FontItalic, false);
    // The empty default makes an absent size fail to convert and keeps the 10-point default.
    const std::optional<double> size = toNumber(readConfig(config::FontSize, QString()));
    // Only sizes above 0 and up to 2160 are taken; "0", "-3" or "5000" leave the default.
    if (size && *size > 0 && *size <= kLargestFontSize)
        font.size = float(*size);
    font.strikethru = readConfigFlag(config::FontStrikethru, false);
    font.underline = readConfigFlag(config::FontUnderline, false);
    return font;
}

void writeViewerFont(const looks::StoredFont& font) { looks::saveFont(kViewerApp, section::Config, font); }

bool readAutoSize() { return readConfigFlag(config::AutoSize, true); }

bool readColumnDividers() { return readConfigFlag(config::ColumnDividers, true); }

bool filterIsOn(const QString& key) { return readThroughRegistry(section::Filter, key) == kFilterOn; }

QString filterValue(const QString& key)
{
    // The value is read only while the switch is on; otherwise any stored value is ignored.
    if (!filterIsOn(key))
        return {};
    return readThroughRegistry(section::FilterValues, key);
}

qint32 maxEventsFromText(const QString& text)
{
    const std::optional<double> number = toNumber(text);
    // Empty, absent or non-numeric text gives 100.
    if (!number)
        return kDefaultMaxEvents;
    // For example, 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(*number); // the default rounding mode: halves to even
    // For example, 1e12 becomes 2,147,483,647.
    if (rounded > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    // Anything below the 32-bit range gives 0, meaning every event; a negative number within
    // range, such as -5, is returned as it is.
    if (rounded < std::numeric_limits<qint32>::min())
        return 0;
    return qint32(rounded);
}

qint32 readMaxEvents() { return maxEventsFromText(readThroughRegistry(section::Filter, filter::MaxEvents)); }

// The comparison is exact, so "Show" or "show " hides the columns.
bool columnIsShown(const QString& key) { return readThroughRegistry(section::Column, key) == kShow; }

} // namespace tracelet::viewer
