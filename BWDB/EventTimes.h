#pragma once

#include <QString>

#include <optional>

namespace tracelet::bwdb::eventtimes {

// Time stamps are stored as local-time text "yyyy-MM-ddTHH:mm:ss.zzz", so
// comparing that text compares the moments. These turn what callers send into
// that text, or nullopt when the text is not one of the accepted forms.

// ISO-8601: a date ("2024-03-05", the start of that day) or a date and time
// ("2024-03-05T10:04", seconds and fractions optional), local time unless it
// carries "Z" or an offset, which are converted to local time.
std::optional<QString> fromIso(const QString& text);

// A cut-off day as the viewer writes it ("#3/5/2024#": month, day, year; the
// start of that day) or any form fromIso() takes.
std::optional<QString> fromCutDate(const QString& text);

} // namespace tracelet::bwdb::eventtimes
