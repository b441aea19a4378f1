// Shared command-line options of the window and the command line.
#include "app/program_options.h"

#include "loader/loader_client.h"
#include "sim/fault_plan.h"

namespace qrt {

namespace {
const char* kSimulate = "simulate";
const char* kSimulatePlan = "simulate-plan";
const char* kTrace = "trace";
}  // namespace

QStringList NormaliseArguments(const QStringList& arguments) {
    QStringList out;
    for (const QString& argument : arguments) {
        if (argument.startsWith("--simulate=")) {
            out << "--simulate" << "--simulate-plan=" + argument.mid(int(sizeof("--simulate=")) - 1);
        } else {
            out << argument;
        }
    }
    return out;
}

void AddLinkOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        kSimulate,
        "Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a "
        "fault plan, e.g. --simulate=noreply-block:100 (see below)."));
    QCommandLineOption plan(kSimulatePlan, "The simulated device's fault plan.", "PLAN");
    plan.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(plan);
    parser.addOption(QCommandLineOption(
        kTrace, "Write every frame sent and received to FILE, one line each.", "FILE"));
}

LinkOptions ReadLinkOptions(const QCommandLineParser& parser) {
    LinkOptions options;
    options.simulate = parser.isSet(kSimulate) || parser.isSet(kSimulatePlan);
    options.simPlan = parser.value(kSimulatePlan).toStdString();
    options.traceFile = parser.value(kTrace).toStdString();
    return options;
}

QString VersionLine(const QString& program) {
    return QString("%1 %2, carrying firmware %3")
        .arg(program, QStringLiteral(QRT_PROGRAM_VERSION),
             QString::fromStdString(
                 VersionText(LoaderClient::ImageVerMajor, LoaderClient::ImageVerMinor)));
}

}  // namespace qrt
