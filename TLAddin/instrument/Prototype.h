#pragma once

#include <QString>

#include <functional>

namespace tracelet::ide {
class VBComponent;
}

// The logging object's declaration and the reference to the data marshal
// that every instrumented project needs, and the statement that releases
// the object. Run-time errors go to the error report under module
// "frmEventMaint" and the procedures' names.
namespace tracelet::addin::prototype {

// Gives every open project the logging object's declaration (in a standard
// module, "modTracelet" when none has it) and the reference to the data
// marshal in the system directory; a missing reference file is passed over
// quietly.
void SetPrototype();
// Sets `found` when a declaration line of the component declares the
// logging object (a commented line does not); never clears it.
void CheckForPrototype(ide::VBComponent& component, bool& found);
void InsertPrototype(ide::VBComponent& component, bool found);

// Asks the user for the procedure of the component that releases the object.
using ProcedureChooser = std::function<QString(ide::VBComponent& component)>;
// Inserts the statement that releases the logging object at the top of the
// form's Form_Unload (made when missing) or of the procedure `choose`
// answers; "Success".
QString DestroyMarshallClass(ide::VBComponent& component, const ProcedureChooser& choose);

} // namespace tracelet::addin::prototype
