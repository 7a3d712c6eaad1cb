#pragma once

#include "TLAddin/host/KeyedCollection.h"
#include "TLAddin/host/clsEvent.h"

namespace tracelet::addin {

// A keyed collection of event records, built like colVariables.
class colEvents : public KeyedCollection<clsEvent> {
public:
    colEvents() : KeyedCollection(QStringLiteral("colEvents")) {}

    // A new record with its key, its variables and thirteen of its fields,
    // appended under `sKey` when that is not empty.
    std::shared_ptr<clsEvent> Add(const QString& Key, std::shared_ptr<addin::colVariables> colVariables,
                                  const QString& Application, const QString& Category, const QString& Comment,
                                  const QString& ComponentName, const QString& ComputerName,
                                  const QString& EventName, const QString& Flag, qint32 Icon,
                                  const QString& MethodName, const QString& ProjectName, const QString& Severity,
                                  const QString& Status, const QString& UserName, const QString& sKey = QString());
};

} // namespace tracelet::addin
