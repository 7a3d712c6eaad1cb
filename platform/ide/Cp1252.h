#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Visual Basic 6 source and project files are Windows-1252 text. The five bytes
// the code page leaves undefined map to the control characters of the same value,
// so every byte sequence decodes and encodes back unchanged.
namespace tracelet::ide::cp1252 {

QString decode(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
// The byte of one character; nullopt for a character outside the code page.
std::optional<char> encodeChar(char16_t c);

} // namespace tracelet::ide::cp1252
