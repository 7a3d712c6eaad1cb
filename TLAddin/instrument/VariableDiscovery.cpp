/*
 * Collects the variables a logging line could record at a place: a component's module-level
 * declarations and, when asked, one procedure's parameters and its Dim and Static statements. Each
 * statement, continuation lines joined, is split at commas by GetAllVarsOnLine. GetVariableName
 * strips the keyword and any passing words to get the qualified name, and leaves the type text
 * behind for IsAllowed, which keeps scalar variables of the listed types. Every step runs as a
 * numbered statement inside procedure(). listed turns a kept variable into the key, name, scope
 * and type the variable list shows.
 */
#include "TLAddin/instrument/VariableDiscovery.h"

#include "TLAddin/host/AddinGuard.h"
#include "TLAddin/host/Globals.h"
#include "TLAddin/host/VbStrings.h"
#include "TLAddin/host/colVariables.h"
#include "TLAddin/instrument/EventLines.h"
#include "TLAddin/instrument/ProcedureText.h"
#include "platform/ide/RuntimeError.h"
#include "platform/ide/Vbe.h"

namespace tracelet::addin::variables {

namespace {

// Module name passed with each function's name to procedure().
const QString kModule = QStringLiteral("frmEventMaint");
// Scope values stored with each variable; listed treats any scope other than kGlobal and
// kModuleVar as local.
const QString kGlobal = QStringLiteral("GlobalVar");
const QString kModuleVar = QStringLiteral("ModuleVar");
const QString kLocal = QStringLiteral("LocalVar");

// Matched after toUpper, so "Long" and "long" both pass; any type not listed here is refused.
const QStringList kLoggableTypes{QStringLiteral("STRING"), QStringLiteral("LONG"),   QStringLiteral("INTEGER"),
                                 QStringLiteral("SINGLE"), QStringLiteral("DECIMAL"), QStringLiteral("DOUBLE"),
                                 QStringLiteral("BYTE"),   QStringLiteral("DATE"),   QStringLiteral("BOOLEAN")};

// Words that may stand before a parameter's name.
const QStringList kParameterWords{QStringLiteral("Optional"), QStringLiteral("ByVal"), QStringLiteral("ByRef"),
                                  QStringLiteral("ParamArray")};

QString firstWord(const QString& text)
{
    // e.g. "Dim x As Long" gives "Dim"; a one-word text comes back whole.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

// The text after its first word, trimmed; the text itself when it is one word.
QString afterFirstWord(const QString& text)
{
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : vbstr::trim(text.mid(blank + 1));
}

// The type word of "As <type> ...": up to a blank or a comment.
QString typeWord(const QString& text)
{
    // Stops at a blank, tab or apostrophe, so "String * 10" gives "String" and "Long'count" gives
    // "Long".
    qsizetype end = 0;
    while (end < text.size() && text[end] != u' ' && text[end] != u'\t' && text[end] != u'\'')
        ++end;
    return text.left(end);
}

// Whether the procedure exists only as a property (Get, Let or Set).
bool isProperty(const ide::CodeModule& module, const QString& name)
{
    // A body under any one of the three property kinds makes it a property; each kind that is
    // missing throws and is passed over.
    for (int kind : {ide::ProcKindGet, ide::ProcKindLet, ide::ProcKindSet}) {
        try {
            module.ProcBodyLine(name, kind);
            return true;
        } catch (const ide::RuntimeError&) {
        }
    }
    return false;
}

bool hasProcedure(const ide::CodeModule& module, const QString& name)
{
    try {
        module.ProcBodyLine(name, 0);
        return true;
    } catch (const ide::RuntimeError& e) {
        // False only when no plain procedure exists but a property does; any other error,
        // including a name found under no kind, is rethrown.
        if (e.number() == ide::ProcedureNotDefined && isProperty(module, name))
            return false;
        throw;
    }
}

} // namespace

std::shared_ptr<colVariables> GetAllVariables(const QString& project, const QString& component, const QString& procedure,
                                              const QString& secondComponent)
{
    std::shared_ptr<colVariables> found;
    addin::procedure(kModule, QStringLiteral("GetAllVariables"), [&](guard::Procedure& p) {
        auto variables = std::make_shared<colVariables>();
        ide::VBComponent* vbc = nullptr;
        p(1, [&] { vbc = &eventlines::componentOf(project, component); });
        // When statement 1 does not set vbc, nothing is collected and the caller receives no
        // collection.
        if (!vbc)
            return;
        ide::CodeModule& module = vbc->CodeModule();
        // The declarations section, a continued declaration read whole.
        p(2, [&] {
            const int count = module.CountOfDeclarationLines();
            for (int line = 1; line <= count;) {
                // statementEnd gives the last line of the statement that starts at line, so a
                // continued declaration is read whole and the loop resumes after it.
                const int last = proctext::statementEnd(module, line, count);
                GetModuleGlobal(vbstr::trim(proctext::statementText(module, line, last)), *variables, *vbc);
                line = last + 1;
            }
        });
        // The procedure: its parameters from its own declaration, then its
        // Dim and Static lines up to its End line. A property has no locals.
        if (p.test(3, [&] {
                // Locals are read only when the component names agree, a procedure is named and it
                // exists as a Sub or Function.
                return vbstr::same(component, secondComponent) && !procedure.isEmpty() && hasProcedure(module, procedure);
            })) {
            p(4, [&] {
                const int body = module.ProcBodyLine(procedure, 0);
                const int last = proctext::endLine(module, procedure);
                // The procedure's own declaration may run over several lines; its end is where the
                // body begins.
                const int declarationEnd = proctext::statementEnd(module, body, last);
                const QString parameters = proctext::parameterList(proctext::statementText(module, body, declarationEnd));
                if (!parameters.isEmpty()) {
                    // Prefixing "Dim " sends the parameters through the same splitter: "ByVal a As
                    // Long, b As Date" becomes "Dim ByVal a As Long, b As Date".
                    QString declaration = QStringLiteral("Dim ") + parameters;
                    GetAllVarsOnLine(declaration, *variables, kLocal, *vbc);
                }
                for (int line = declarationEnd + 1; line <= last;) {
                    const int statementLast = proctext::statementEnd(module, line, last);
                    QString text = proctext::statementText(module, line, statementLast);
                    const QString trimmed = vbstr::trim(text).toUpper();
                    // "DIM " needs its blank, so "Dimension = 1" does not match; STATIC must be
                    // the whole first word.
                    if (trimmed.startsWith(QLatin1String("DIM ")) || firstWord(trimmed) == QLatin1String("STATIC"))
                        GetAllVarsOnLine(text, *variables, kLocal, *vbc);
                    line = statementLast + 1;
                }
            });
        }
        // found is set last, so a failure in an earlier statement returns no collection.
        p(5, [&] { found = variables; });
    });
    return found;
}

void GetModuleGlobal(const QString& line, colVariables& collection, ide::VBComponent& component)
{
    procedure(kModule, QStringLiteral("GetModuleGlobal"), [&](guard::Procedure& p) {
        QString scope;
        qsizetype testFrom = 0;
        // A line without a blank cannot be a declaration.
        if (p.test(1, [&] { return !line.contains(u' '); }))
            return;
        p(2, [&] {
            const QString word = vbstr::trim(line.left(line.indexOf(u' ')));
            // testFrom is the keyword's length plus one, so line.mid(testFrom - 1) below starts at
            // the blank after it: for "Private x As Long" that is " x As Long".
            if (vbstr::same(word, QStringLiteral("Dim")))
                scope = kModuleVar, testFrom = 4;
            else if (vbstr::same(word, QStringLiteral("Private")))
                scope = kModuleVar, testFrom = 8;
            else if (vbstr::same(word, QStringLiteral("Public")) || vbstr::same(word, QStringLiteral("Global")))
                scope = kGlobal, testFrom = 7;
        });
        // Any other first word, such as Const, Type or Declare, adds nothing.
        if (scope.isEmpty())
            return;
        // Procedures and library declarations (and any line holding these letters).
        if (p.test(3, [&] {
                const QString rest = line.mid(testFrom - 1);
                return rest.contains(QLatin1String("Function"), Qt::CaseInsensitive)
                    || rest.contains(QLatin1String("Sub"), Qt::CaseInsensitive);
            }))
            return;
        p(4, [&] {
            QString declaration = line;
            GetAllVarsOnLine(declaration, collection, scope, component);
        });
    });
}

void GetAllVarsOnLine(QString& declaration, colVariables& collection, const QString& scope,
                      ide::VBComponent& component)
{
    procedure(kModule, QStringLiteral("GetAllVarsOnLine"), [&](guard::Procedure& p) {
        // part is a copy that GetVariableName turns into the type text IsAllowed checks.
        const auto take = [&](QString part) {
            const QString name = GetVariableName(part, component);
            if (IsAllowed(part, name))
                collection.Add(name, scope, name, part, name);
        };
        p(1, [&] {
            // Each pass takes the text before the first comma and restarts the rest with "Dim ",
            // so every part opens with a keyword to drop: "Dim a As Long, b As Date" takes "Dim a
            // As Long" here and "Dim b As Date" at statement 2.
            for (qsizetype comma = declaration.indexOf(u','); comma >= 0; comma = declaration.indexOf(u',')) {
                const QString part = declaration.left(comma);
                declaration = QStringLiteral("Dim ") + vbstr::trim(declaration.mid(comma + 1));
                take(part);
            }
        });
        p(2, [&] { take(declaration); });
    });
}

QString GetVariableName(QString& declaration, ide::VBComponent& component)
{
    QString qualified;
    procedure(kModule, QStringLiteral("GetVariableName"), [&](guard::Procedure& p) {
        QString rest;
        // The keyword (Dim, Private, ...) goes, and so do the words that
        // say how a parameter is passed: the name follows them.
        p(1, [&] {
            rest = afterFirstWord(vbstr::trim(declaration));
            // The loop stops at the last word, so a name is always left.
            while (rest.contains(u' ') && kParameterWords.contains(firstWord(rest), Qt::CaseInsensitive))
                rest = afterFirstWord(rest);
        });
        QString name;
        QString typePart;
        p(2, [&] {
            const qsizetype blank = rest.indexOf(u' ');
            name = blank < 0 ? rest : vbstr::trim(rest.left(blank));
            // With no blank both parts are the whole rest, so "Dim x" leaves "x" as its type text.
            typePart = blank < 0 ? rest : vbstr::trim(rest.mid(blank + 1));
        });
        p(3, [&] {
            // "As Integer = 5", an Optional default, gives "Integer"; text without "As " is kept
            // as it stands.
            if (typePart.startsWith(QLatin1String("As "), Qt::CaseInsensitive))
                declaration = typeWord(vbstr::trim(typePart.mid(3)));
            else
                declaration = typePart;
        });
        // e.g. component "Module1" and name "n" give "Module1.n".
        p(4, [&] { qualified = component.Name() + u'.' + vbstr::trim(name); });
    });
    return qualified;
}

bool IsAllowed(const QString& typeText, const QString& name)
{
    bool allowed = false;
    procedure(kModule, QStringLiteral("IsAllowed"), [&](guard::Procedure& p) {
        // A name ending in ")", such as "Module1.a()", is an array and is refused whatever its
        // type.
        p(1, [&] { allowed = kLoggableTypes.contains(typeText.toUpper()) && !name.endsWith(u')'); });
    });
    return allowed;
}

ListedVariable listed(const clsVariable& record, qint32 position)
{
    const QString qualified = record.Variable();
    // The bare name follows the first dot; with no dot indexOf gives -1 and the whole text is
    // kept.
    const QString bare = qualified.mid(qualified.indexOf(u'.') + 1);
    const QString scope = record.Scope();
    // e.g. at position 3 a global "Module1.total" is keyed "Global.Module1.total3", a module
    // variable "Module.total3" and a local "Local.total3".
    const QString prefix = scope == kGlobal ? QStringLiteral("Global.")
        : scope == kModuleVar               ? QStringLiteral("Module.")
                                            : QStringLiteral("Local.");
    return {prefix + (scope == kGlobal ? qualified : bare) + QString::number(position), bare, scope,
            record.VariableType()};
}

} // namespace tracelet::addin::variables
