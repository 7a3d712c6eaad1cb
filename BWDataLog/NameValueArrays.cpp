/*
 * Builds a record's parallel Names and Values lists: first the machine-fact rows, including the
 * empty column 0, then the caller's variables, taken as alternating name and value. Any element
 * that has no plain-text form, or an odd element count, is refused with InvalidArgument before
 * anything is returned. The message names the element's index, role and type.
 */
#include "BWDataLog/NameValueArrays.h"

#include "BWDataLog/Conversions.h"
#include "BWDataLog/client/DirectFrames.h"
#include "platform/base/Error.h"

#include <QDBusArgument>

namespace tracelet::bwdatalog {

namespace {

QString typeOf(const QVariant& value)
{
    // A NotPlain value carries the type name recorded for a value that could not be unpacked. A
    // QDBusArgument is a structured bus value, described by its signature.
    if (value.metaType() == QMetaType::fromType<direct::NotPlain>())
        return QStringLiteral("a %1").arg(value.value<direct::NotPlain>().typeName);
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return QStringLiteral("a value of bus type '%1'").arg(value.value<QDBusArgument>().currentSignature());
    return QStringLiteral("a %1").arg(QString::fromLatin1(value.metaType().name()));
}

QString elementText(const QVariantList& variables, qsizetype i)
{
    const std::optional<QString> text = conversions::plainText(variables.at(i));
    if (!text) {
        // Even indexes are names and odd ones are values. Element 3, for example, is reported as
        // the value of the second pair.
        const QString role = i % 2 == 0 ? QStringLiteral("a variable name") : QStringLiteral("a variable value");
        throw invalidArgument(QStringLiteral("EventVariables element %1 (%2) is not a plain value: "
                                             "only text, numbers and Booleans can be logged, not %3")
                                  .arg(i)
                                  .arg(role, typeOf(variables.at(i))));
    }
    return *text;
}

} // namespace

NameValueArrays MergeNameValueArrays(const FactsTable& facts, const QVariantList& EventVariables)
{
    // Checked before any element is converted, so a missing value never shifts names into value
    // positions.
    if (EventVariables.size() % 2 != 0)
        throw invalidArgument(QStringLiteral("EventVariables holds %1 elements: variable names and values must come in pairs")
                                  .arg(EventVariables.size()));
    // Starts from copies of the fact rows, so the variables follow them. Facts with 3 rows and 4
    // variables give 5 names.
    NameValueArrays arrays{facts.names, facts.values};
    arrays.Names.reserve(facts.names.size() + EventVariables.size() / 2);
    arrays.Values.reserve(facts.values.size() + EventVariables.size() / 2);
    for (qsizetype i = 0; i < EventVariables.size(); i += 2) {
        arrays.Names.append(elementText(EventVariables, i));
        arrays.Values.append(elementText(EventVariables, i + 1));
    }
    return arrays;
}

} // namespace tracelet::bwdatalog
