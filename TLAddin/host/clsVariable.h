#pragma once

#include <QString>

namespace tracelet::addin {

// One variable of an event definition (or one entry of a scope list): plain
// texts kept and returned as given.
class clsVariable {
public:
    // The key the collection's Add was given.
    QString Key;

    QString Value() const { return value_; }
    void setValue(const QString& value) { value_ = value; }
    // The declared type, or empty.
    QString VariableType() const { return variableType_; }
    void setVariableType(const QString& type) { variableType_ = type; }
    // The name a logging line captures.
    QString Variable() const { return variable_; }
    void setVariable(const QString& variable) { variable_ = variable; }
    // "GlobalVar", "ModuleVar" or "LocalVar"; also the key of its picture.
    QString Scope() const { return scope_; }
    void setScope(const QString& scope) { scope_ = scope; }

private:
    QString value_;
    QString variableType_;
    QString variable_;
    QString scope_;
};

} // namespace tracelet::addin
