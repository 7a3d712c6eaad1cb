#pragma once

#include "TLAddin/instrument/Notices.h"
#include "platform/ide/CodePage.h"
#include "platform/pictures/ImageList.h"

#include <QString>

#include <utility>

namespace tracelet::addin {

class clsEvent;

// An event record's logging line: written from the record, checked against
// it and read back into it. The record's picture is numbered by its place
// among the category pictures of `images`, which start at "Other". The
// captured names are read as the code page of the line's module makes them
// (logline::parse). Run-time errors go to the error report under module
// "frmEventMaint" and the procedure names given below.
class LogCall {
public:
    explicit LogCall(const pictures::ImageList& images, ide::CodePage codePage = ide::CodePage())
        : images_(images), codePage_(std::move(codePage))
    {
    }

    // CreateLogCall: the logging line, without indentation; an empty
    // comment becomes a single blank, in the record too.
    QString create(clsEvent& Event) const;
    // BuildLogLine: create() checked; the line must read back to the record
    // exactly, else run-time error 5 and an empty line.
    QString build(clsEvent& Event) const;

    // What read() made of a line.
    struct Reading {
        // The line reads strictly (one that does not may be shown, never rewritten).
        bool strict = false;
        // About numbers that did not read and were given their defaults.
        QList<Notice> notices;
    };
    // GetLogCallParameters: overwrites the record's fields from a logging line.
    Reading read(const QString& Line, clsEvent& Event) const;

    // GetParameter: cuts the next token off `Text`: mode 3 the status, 0 the
    // first word, 1 the next argument (a quoted one whole, its doubled quotes undone).
    static QString parameter(QString& Text, qint32 Mode);

private:
    // The number the line gives the picture of that key.
    qint32 iconNumber(const QString& iconKey) const;

    const pictures::ImageList& images_;
    ide::CodePage codePage_;
};

} // namespace tracelet::addin
