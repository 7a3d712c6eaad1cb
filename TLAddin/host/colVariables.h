#pragma once

#include "TLAddin/host/KeyedCollection.h"
#include "TLAddin/host/clsVariable.h"

namespace tracelet::addin {

// The captured variables of an event, in order.
class colVariables : public KeyedCollection<clsVariable> {
public:
    colVariables() : KeyedCollection(QStringLiteral("colVariables")) {}

    // A new variable holding the five texts, appended under `sKey` when that
    // is not empty. After Ignore on a failure it is returned unstored; after
    // an answer that leaves, nothing is returned.
    std::shared_ptr<clsVariable> Add(const QString& Key, const QString& Scope, const QString& Variable,
                                     const QString& VariableType, const QString& Value,
                                     const QString& sKey = QString());
};

} // namespace tracelet::addin
