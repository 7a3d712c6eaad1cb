/*
 * Turns what QtDBus leaves marshalled in a received variant into plain Qt values, and estimates
 * how much memory a value holds. plainValue unwraps nested QDBusVariants and hands each
 * QDBusArgument to plainArgument, which walks arrays, structures and maps and sends each element
 * back through plainValue. Arrays of fixed-size elements skip that walk: fixedArray copies them
 * whole. bytesHeld recurses through lists and maps in the same way, and uses fixedSize to count a
 * list of numbers by its length, without visiting its elements.
 */
#include "platform/com/PlainValue.h"

#include <QAssociativeIterable>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QSequentialIterable>

namespace tracelet::com {

namespace {

template <typename List>
QVariant copied(const QDBusArgument& arg)
{
    return QVariant::fromValue(qdbus_cast<List>(arg));
}

// Arrays of fixed-size elements are copied whole rather than element by element.
QVariant fixedArray(const QDBusArgument& arg)
{
    const QString signature = arg.currentSignature();
    // Only an array of a basic type, with a two-character signature such as "ai", is copied this
    // way; "aai" or "a(ii)" return invalid and are walked element by element.
    if (signature.size() != 2 || signature.front() != u'a')
        return {};
    switch (signature.back().unicode()) {
    // Bytes become a QByteArray rather than a list of numbers.
    case 'y': return copied<QByteArray>(arg);
    case 'b': return copied<QList<bool>>(arg);
    case 'n': return copied<QList<qint16>>(arg);
    case 'q': return copied<QList<quint16>>(arg);
    case 'i': return copied<QList<qint32>>(arg);
    case 'u': return copied<QList<quint32>>(arg);
    case 'x': return copied<QList<qint64>>(arg);
    case 't': return copied<QList<quint64>>(arg);
    case 'd': return copied<QList<double>>(arg);
    default: return {};
    }
}

bool fixedSize(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariant plainArgument(const QDBusArgument& arg)
{
    switch (arg.currentType()) {
    case QDBusArgument::ArrayType: {
        if (QVariant fixed = fixedArray(arg); fixed.isValid())
            return fixed;
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list.append(plainValue(arg.asVariant()));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        arg.beginStructure();
        while (!arg.atEnd())
            fields.append(plainValue(arg.asVariant()));
        arg.endStructure();
        return fields;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        // Keys become strings: an integer key 3 is stored as "3", and when two keys read the same,
        // only the later value stays.
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            const QString key = plainValue(arg.asVariant()).toString();
            map.insert(key, plainValue(arg.asVariant()));
            arg.endMapEntry();
        }
        arg.endMap();
        return map;
    }
    // Anything else, a basic value or a nested variant, is read as a variant and passed through
    // plainValue again.
    default:
        return plainValue(arg.asVariant());
    }
}

} // namespace

QVariant plainValue(const QVariant& received)
{
    // Unwraps as many times as the variants nest.
    if (received.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(received.value<QDBusVariant>().variant());
    if (received.metaType() == QMetaType::fromType<QDBusArgument>())
        return plainArgument(received.value<QDBusArgument>());
    return received;
}

qint64 bytesHeld(const QVariant& value)
{
    // Every value counts at least its QVariant, so an empty list or string still costs one small
    // value.
    constexpr qint64 kSmall = sizeof(QVariant);
    if (value.metaType() == QMetaType::fromType<QString>())
        return kSmall + value.toString().size() * qint64(sizeof(QChar));
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return kSmall + value.toByteArray().size();
    if (value.canConvert<QSequentialIterable>()) {
        const QSequentialIterable list = value.value<QSequentialIterable>();
        const QMetaType element = list.metaContainer().valueMetaType();
        qint64 size = kSmall;
        // A list of numbers is counted without visiting its elements: a QList<qint32> of 1000
        // holds kSmall plus 4000.
        if (fixedSize(element))
            return size + list.size() * qint64(element.sizeOf());
        for (const QVariant& item : list)
            size += bytesHeld(item);
        return size;
    }
    if (value.canConvert<QAssociativeIterable>()) {
        const QAssociativeIterable map = value.value<QAssociativeIterable>();
        qint64 size = kSmall;
        for (auto it = map.begin(); it != map.end(); ++it)
            size += bytesHeld(it.key()) + bytesHeld(it.value());
        return size;
    }
    return kSmall;
}

} // namespace tracelet::com
