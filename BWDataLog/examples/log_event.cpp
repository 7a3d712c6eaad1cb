// Logs one event through the data marshal on the session bus, which starts
// it when it is not running: project "PayCalc", the sample project that
// ./scripts/run opens, so the event shows in its tool window.
#include <BWDataLog/client/LogDataProxy.h>

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv); // the proxy's bus connection needs one
    try {
        tracelet::bwdatalog::LogDataProxy log; // creates the LogData object
        // Machine facts 1 + 16 (operating system, user), then name/value pairs of variables.
        const QString comment = log.LogEvent("17", "Payroll", "PayCalc", "Files", "Saved", "cmdSave_Click", "",
                                             "Low", "1", "NoFlag", {"FileName", "april.csv", "Rows", 42});
        std::printf("logged; comment written back as '%s'\n", qPrintable(comment));
    } catch (const tracelet::Error& e) { // the bus's or the marshal's refusal
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0; // the proxy released its object on the way out: the marshal hands the event over
}
