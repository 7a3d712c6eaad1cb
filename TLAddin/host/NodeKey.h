#pragma once

#include <QString>
#include <QStringList>

// The keys of the event tree's nodes. A key is a four-letter marker that
// tells the node's kind (readers dispatch on it), then its parts, each after
// a line feed: no name can hold one, since names come from single source
// lines and single-line fields, so "AB" + "C" and "A" + "BC" never meet.
namespace tracelet::addin::nodekey {

inline const QChar kSeparator = QChar(u'\n');

inline const QString kApplication = QStringLiteral("KApp");
inline const QString kCategory = QStringLiteral("KCat");
inline const QString kEvent = QStringLiteral("KNam");
inline const QString kLocation = QStringLiteral("KLoc");
inline const QString kProject = QStringLiteral("KPrj");
inline const QString kComponent = QStringLiteral("KMod");
inline const QString kProcedure = QStringLiteral("KFnc");
inline const QString kDescription = QStringLiteral("KDst");
inline const QString kSeverity = QStringLiteral("KSev");
inline const QString kComment = QStringLiteral("KDsc");
inline const QString kFlagged = QStringLiteral("KFlgFlag");
inline const QString kVariables = QStringLiteral("KVrsVariables");
inline const QString kVariable = QStringLiteral("KVrn");
inline const QString kSysInfo = QStringLiteral("KSlg");

// `marker` followed by each part after a separator.
inline QString make(const QString& marker, const QStringList& parts)
{
    QString key = marker;
    for (const QString& part : parts)
        key += kSeparator + part;
    return key;
}

inline QString application(const QString& app) { return make(kApplication, {app}); }
inline QString category(const QString& app, const QString& category) { return make(kCategory, {app, category}); }
inline QString event(const QString& app, const QString& name) { return make(kEvent, {app, name}); }
// A node below an event: `marker` + application + event name.
inline QString detail(const QString& marker, const QString& app, const QString& name) { return make(marker, {app, name}); }
inline QString variable(const QString& app, const QString& name, qint32 n)
{
    return make(kVariable, {app, name, QString::number(n)});
}
inline QString sysInfoFact(const QString& word, const QString& app, const QString& name)
{
    return make(kSysInfo, {word, app, name});
}

// The machine facts of the system-options mask as the tree shows them, in
// bit order: the bit, the word in the fact node's key, the node's text.
struct SysInfoFact {
    qint32 bit;
    const char* word;
    const char* text;
};

inline constexpr SysInfoFact kSysInfoFacts[13] = {
    {1, "OPSYSTEM", "Operating System"},
    {2, "OSVER", "OS Version"},
    {4, "PROCTYPE", "Processor Type"},
    {8, "NUMPROC", "Number of Processors"},
    {16, "CURRENTUSER", "Current User"},
    {32, "AVAILSPACE", "Available Space"},
    {64, "FSTYPE", "File System Type"},
    {128, "VMTOTAL", "Virtual Memory Total"},
    {256, "VMAVAIL", "Virtual Memory Available"},
    {512, "PMTOTAL", "Physical Memory Total"},
    {1024, "PMAVAIL", "Physical Memory Available"},
    {2048, "PFTOTAL", "Page File Total"},
    {4096, "PFAVAIL", "Page File Available"},
};

} // namespace tracelet::addin::nodekey
