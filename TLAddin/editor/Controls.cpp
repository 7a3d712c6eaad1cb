/*
 * Draws the editor's pages on the shared tab strip's picture pages. For each page index, labels
 * and frames give the texts and boxes that page's picture shows, at fixed positions. setPicture
 * applies them together with the gray state each time the shown picture key changes. The strip of
 * four captions is built once and shared by every page.
 */
#include "TLAddin/editor/Controls.h"

namespace tracelet::addin {

namespace {

using widgets::PageFrame;
using widgets::PageLabel;

// The gray pictures are the same drawings, dimmed.
QList<PageLabel> labels(int page)
{
    switch (page) {
    case 0:
        return {{{10, 42}, QStringLiteral("Application")},
                {{10, 70}, QStringLiteral("Name")},
                {{10, 102}, QStringLiteral("Category")},
                {{10, 162}, QStringLiteral("Severity")},
                {{10, 190}, QStringLiteral("Comment")}};
    case 1:
        return {{{10, 42}, QStringLiteral("Project")},
                {{10, 77}, QStringLiteral("Component")},
                {{10, 111}, QStringLiteral("Function")},
                {{40, 170}, QStringLiteral("Top - Insert after any 'DIM' or Comment block.")},
                {{40, 188}, QStringLiteral("Middle - Insert between first and last line of function.")},
                {{40, 205}, QStringLiteral("End - Insert before 'End' statement.")}};
    case 3:
        return {{{40, 67}, QStringLiteral("Operating System")},
                {{181, 66}, QStringLiteral("OS Version")},
                {{40, 86}, QStringLiteral("Processor Type")},
                {{181, 86}, QStringLiteral("Number of Processors")},
                {{40, 105}, QStringLiteral("Filesystem Type")},
                {{40, 124}, QStringLiteral("Available Space On Application Drive")},
                {{98, 168}, QStringLiteral("Total")}, // clear above their boxes
                {{163, 168}, QStringLiteral("Available")},
                {{22, 185}, QStringLiteral("Virtual")},
                {{22, 204}, QStringLiteral("Physical")},
                {{22, 222}, QStringLiteral("Page File")},
                {{39, 254}, QStringLiteral("Current User")}};
    // Page 2, Variables, draws no labels and gets the empty list.
    default:
        return {};
    }
}

QList<PageFrame> frames(int page)
{
    switch (page) {
    case 0:
        // The empty second member leaves the frame without a title, as on page 2.
        return {{{82, 92, 237, 59}, {}}};
    case 1:
        return {{{8, 152, 312, 74}, QStringLiteral("Insert Location")}};
    case 2:
        return {{{10, 29, 309, 239}, {}}};
    case 3:
        return {{{8, 48, 312, 96}, QStringLiteral("Computer Resources")},
                {{8, 166, 312, 76}, QStringLiteral("Memory")}};
    default:
        return {};
    }
}

} // namespace

EventPage::EventPage(int index, QWidget* parent) : widgets::PicturePage(tabStrip(), index, parent)
{
    // The fixed 331 by 281 size keeps the hard-coded label and frame positions where the pictures
    // expect them.
    setFixedSize(331, 281);
    setBorder(2);
}

const widgets::TabStrip& EventPage::tabStrip()
{
    // It is static, so every page shares one strip; the three values are the dividing points
    // between the four captions.
    static const widgets::TabStrip strip{
        {QStringLiteral("Description"), QStringLiteral("Location"), QStringLiteral("Variables"), QStringLiteral("System")},
        {81.75, 163.5, 245.25},
        20};
    return strip;
}

void EventPage::setPicture(const QString& key)
{
    picture_ = key;
    // Any key ending in "Gray", such as "SystemGray", dims the page. The labels and frames depend
    // only on the page's index, not on the key.
    setGray(key.endsWith(QLatin1String("Gray")));
    const QList<PageLabel> drawn = labels(index());
    // Labels() is refilled on each call with just the texts of the drawn labels, never appended
    // to.
    labels_.clear();
    for (const PageLabel& label : drawn)
        labels_ << label.text;
    setLabels(drawn);
    setFrames(frames(index()));
}

} // namespace tracelet::addin
