#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

namespace tracelet::viewer {

// Texts of one font cut to the width of one box: the longest start of each
// text that fits, so a long value never runs into the next column. Texts met
// before come from a cache, since report values repeat a lot.
class FittedText {
public:
    FittedText(const QFont& font, qreal width);

    const QFont& font() const { return font_; }
    qreal width() const { return width_; }
    qreal ascent() const { return metrics_.ascent(); }
    qreal advance(const QString& text) const { return metrics_.horizontalAdvance(text); }
    QString fit(const QString& text);

private:
    QString cut(const QString& text) const;

    QFont font_;
    QFontMetricsF metrics_;
    qreal width_;
    QHash<QString, QString> fitted_;
};

} // namespace tracelet::viewer
