/*
 * Cuts texts to the width of one box for one font, keeping the longest start made of whole
 * user-visible characters. fit() answers repeated texts from a hash and measures only unseen ones
 * through cut().
 */
#include "TLViewer/reports/FittedText.h"

#include <QTextBoundaryFinder>

namespace tracelet::viewer {

namespace {

constexpr qsizetype kCacheLimit = 50000;

} // namespace

FittedText::FittedText(const QFont& font, qreal width) : font_(font), metrics_(font), width_(width) {}

QString FittedText::fit(const QString& text)
{
    if (const auto known = fitted_.constFind(text); known != fitted_.cend())
        return *known;
    // The cache is dropped whole, not trimmed, once it holds kCacheLimit texts, so a long report
    // cannot grow it without bound.
    if (fitted_.size() >= kCacheLimit)
        fitted_.clear();
    return *fitted_.insert(text, cut(text));
}

QString FittedText::cut(const QString& text) const
{
    // Most values fit, so a single measurement settles them.
    if (metrics_.horizontalAdvance(text) <= width_)
        return text;
    // Cut between characters as the user sees them, never inside one.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    // Each boundary measures the whole start again, since shaped widths need not add up. The loop
    // stops at the first start too wide; if even the first character is too wide, fits stays 0 and
    // the result is empty.
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (metrics_.horizontalAdvance(text.left(end)) > width_)
            break;
        fits = end;
    }
    return text.left(fits);
}

} // namespace tracelet::viewer
