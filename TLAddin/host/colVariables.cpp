/*
 * Fills a new variable by copying the five texts into it, unchanged, inside addNew's callback. The
 * record's Key and the collection key sKey are separate values.
 */
#include "TLAddin/host/colVariables.h"

namespace tracelet::addin {

std::shared_ptr<clsVariable> colVariables::Add(const QString& Key, const QString& Scope, const QString& Variable,
                                               const QString& VariableType, const QString& Value, const QString& sKey)
{
    return addNew(sKey, [&](clsVariable& variable) {
        variable.Key = Key;
        variable.setScope(Scope);
        variable.setVariable(Variable);
        variable.setVariableType(VariableType);
        variable.setValue(Value);
    });
}

} // namespace tracelet::addin
