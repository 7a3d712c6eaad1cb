#pragma once

#include "platform/base/UniqueFd.h"
#include "platform/db/Recordset.h"

#include <QByteArray>

#include <vector>

namespace tracelet::db {

// An answer's pages in a memory file whose descriptor is passed instead of
// the rows: the bus daemon and both connections then move a few hundred
// bytes whatever the answer weighs. The writer seals the file against every
// change before it hands it over, and the reader takes no other, so nothing
// can change the file or cut it short while it is read.
//
// The layout, in the machine's byte order (both ends run on one machine):
// "TLRSET01"; the field count (u32), each field's type (u32) and name (u32
// byte count, UTF-8); then the pages to the end of the file. A page: its byte
// count after this number (u64), its row count (u32), each field's bytes of
// text (u64, 0 for numbers); then for each field its NULL rows (u32 count,
// u32 each) and its values: numbers 8 bytes each (a Double by its bits),
// texts packed as on the bus (u64 byte count of the lengths, the lengths,
// the texts; see PackedText).
class RecordsetFileWriter {
public:
    // Throws tracelet::Error when no memory file can be made.
    explicit RecordsetFileWriter(QList<Field> fields);

    // Appends a page of the writer's fields; throws otherwise, or when the
    // file cannot be written.
    void append(const Recordset& page);
    // Seals the file and hands it over.
    UniqueFd release();

private:
    QList<Field> fields_;
    UniqueFd fd_;
};

class RecordsetFileReader {
public:
    // Reads the file behind `fd` through a descriptor of its own. Throws
    // InvalidArgument when `fd` is no memory file sealed against writing,
    // growing and shrinking, or when the file's layout is unsound.
    explicit RecordsetFileReader(int fd);

    const QList<Field>& fields() const { return fields_; }
    // The rows of the pages not yet read.
    qsizetype rowCount() const { return rows_; }
    bool atEnd() const { return next_ == pages_.size(); }
    // The next page; throws InvalidArgument when it is unsound.
    Recordset nextPage();
    // `head` (a recordset of the file's fields) followed by every page left,
    // room made for all of them at once.
    Recordset appendedTo(const Recordset& head);

private:
    struct Page {
        qint64 offset = 0; // of its row count
        qint64 bytes = 0;
        quint32 rows = 0;
        std::vector<qint64> textBytes; // each field's
    };
    struct Part {
        qint64 offset = 0;
        qint64 bytes = 0;
    };

    void readLayout();
    // Where each column's values lie in a page.
    std::vector<Part> columnParts(const Page& page) const;
    // Decodes the next `count` pages into `into`, each column on a thread of its own.
    void decodePages(std::vector<Column>& into, size_t count);

    UniqueFd fd_;
    QList<Field> fields_;
    std::vector<Page> pages_;
    std::vector<qint64> textBytes_; // each field's, in the pages left
    size_t next_ = 0;
    qsizetype rows_ = 0;
};

} // namespace tracelet::db
